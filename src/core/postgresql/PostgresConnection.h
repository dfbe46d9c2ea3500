#pragma once

#include "core/Connection.h"
#include "core/DatabaseSettings.h"

namespace conn::postgresql {

// A connection to the server the settings name; throws DbError when none can be made.
std::unique_ptr<Connection> connect(const DatabaseSettings::Server& server);

} // namespace conn::postgresql
