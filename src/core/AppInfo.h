#pragma once

#include <QString>

// The product's title (main window and dialog captions, the about box) and version.
QString appTitle();
QString appVersion();
