#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The statements of start-up, login and the main window.
namespace CoreDb {

QStringList operatorNames();
// The company name, or "公司信息未知" when there is no company row.
QString companyName();
// The operator's rights string, empty when the operator is not found.
QString operatorRights(const QString& czy);
// The operator's stored (hashed) password; nothing when the operator is not found.
std::optional<QString> storedPassword(const QString& czy);
// True when the operator exists and the password matches.
bool checkPassword(const QString& czy, const QString& typed);

} // namespace CoreDb
