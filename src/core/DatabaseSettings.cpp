/*
 * Reads the [database] group of the program home's settings file and turns it into an engine
 * choice or a server description, throwing conn::DbError through refuse() when a value cannot be
 * used. Every read trims the value, and a missing key reads as empty. engine() and server() each
 * open the settings file again, so each call sees the file as it is at that moment.
 */
#include "core/DatabaseSettings.h"

#include "core/Connection.h"
#include "core/ProgramHome.h"

#include <QRegularExpression>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace DatabaseSettings {
namespace {

// Looks the key up under the "database/" group; a missing key yields an empty string.
QString value(const QSettings& settings, const QString& key)
{
    return settings.value(u"database/"_s + key).toString().trimmed();
}

[[noreturn]] void refuse(const QString& problem)
{
    throw conn::DbError(u"设置文件 hrpay.ini 的 [database] 部分有误：%1"_s.arg(problem));
}

} // namespace

// Case is ignored ("SQLCipher" is accepted), and an empty or absent setting falls back to the
// embedded engine.
Engine engine()
{
    const QSettings settings(ProgramHome::settingsFile(), QSettings::IniFormat);
    const QString name = value(settings, u"engine"_s).toLower();
    if (name.isEmpty() || name == u"sqlcipher"_s)
        return Engine::SqlCipher;
    if (name == u"postgresql"_s)
        return Engine::PostgreSql;
    refuse(u"数据库类型 engine=%1 无法识别，应为 sqlcipher 或 postgresql。"_s.arg(name));
}

bool isLocalHost(const QString& host)
{
    static const QRegularExpression loopback(uR"(^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$)"_s);
    return host.isEmpty() || host.startsWith(u'/') || host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0 ||
           host == u"::1"_s || loopback.match(host).hasMatch();
}

Server server()
{
    const QSettings settings(ProgramHome::settingsFile(), QSettings::IniFormat);
    Server server;
    server.host = value(settings, u"host"_s);
    server.dbname = value(settings, u"dbname"_s);
    server.user = value(settings, u"user"_s);
    server.sslmode = value(settings, u"sslmode"_s).toLower();

    // An empty port keeps the 5432 default; "80x" fails toInt, and "0" fails the range check.
    const QString port = value(settings, u"port"_s);
    if (!port.isEmpty()) {
        bool ok = false;
        server.port = port.toInt(&ok);
        if (!ok || server.port < 1 || server.port > 65535)
            refuse(u"端口 port=%1 不是 1 到 65535 之间的数。"_s.arg(port));
    }
    if (server.dbname.isEmpty())
        refuse(u"没有填写数据库名称（dbname）。"_s);
    static const QStringList sslModes{u"disable"_s, u"allow"_s, u"prefer"_s,
                                      u"require"_s, u"verify-ca"_s, u"verify-full"_s};
    if (!server.sslmode.isEmpty() && !sslModes.contains(server.sslmode))
        refuse(u"加密方式 sslmode=%1 无法识别，应为 %2 之一。"_s.arg(server.sslmode, sslModes.join(u", "_s)));
    // Personal data crosses the network only encrypted, unless the administrator chose otherwise.
    if (server.sslmode.isEmpty() && !isLocalHost(server.host))
        refuse(u"数据库服务器 %1 不在本机，连接必须加密：请填写 sslmode（建议 verify-full）。"_s.arg(server.host));
    return server;
}

} // namespace DatabaseSettings
