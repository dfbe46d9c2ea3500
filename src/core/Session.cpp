/*
 * Opens the program database for the first live Session and closes it when the last one ends,
 * counting live sessions in g_sessions, so nested sessions share one connection and
 * currentConnection() returns null when none is live. It also refuses an empty configured
 * password, and can start key derivation on a worker thread before the first open.
 */
#include "core/Connection.h"

#include "core/DatabaseSettings.h"
#include "core/ProgramHome.h"
#include "core/postgresql/PostgresConnection.h"
#include "core/sqlcipher/SqlCipherKeys.h"

#include <QFile>

using namespace Qt::StringLiterals;

// The process's one connection to the program home's database, shared by the sessions of one
// action of the operator.
namespace conn {
namespace {

std::unique_ptr<Connection> g_connection;
int g_sessions = 0;

// The engine the home's settings choose: its encrypted file, or its server.
std::unique_ptr<Connection> openProgramDatabase()
{
    if (DatabaseSettings::engine() == DatabaseSettings::Engine::PostgreSql)
        return postgresql::connect(DatabaseSettings::server());
    return Connection::open(ProgramHome::dataFile(), programPassword());
}

} // namespace

QString programPassword()
{
    const QString password = ProgramHome::databasePassword();
    if (password.isEmpty())
        throw DbError(u"设置文件 hrpay.ini 中的数据库密码（[database] password）为空。为保护数据，程序不使用空密码，"
                      u"请填写密码后再启动。"_s);
    return password;
}

std::future<void> deriveKeyAhead()
{
    QFile raw(ProgramHome::dataFile());
    const QString password = ProgramHome::databasePassword();
    if (password.isEmpty() || !raw.open(QIODevice::ReadOnly))
        return {};
    const QByteArray salt = raw.read(sqlcipher::kSaltSize);
    if (salt.size() < sqlcipher::kSaltSize)
        return {};
    // The worker gets copies of the password and the file's first kSaltSize bytes; a default,
    // invalid future comes back when the password is empty, the file can't be opened or it is
    // shorter than the salt.
    return std::async(std::launch::async, [password, salt] { sqlcipher::deriveKey(password, salt); });
}

void forgetKeys()
{
    sqlcipher::forgetKeys();
}

Session::Session()
{
    if (!g_connection) {
        Q_ASSERT(g_sessions == 0);
        g_connection = openProgramDatabase();
    }
    ++g_sessions;
    m_connection = g_connection.get();
}

Session::~Session()
{
    // A session ending inside another leaves the count above 0, so the shared connection survives
    // until the outermost session ends.
    if (--g_sessions == 0)
        g_connection.reset();
}

Connection* currentConnection()
{
    return g_connection.get();
}

} // namespace conn
