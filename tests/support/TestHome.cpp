/*
 * Sets up and tears down a throwaway program home for each test, and offers helpers that look at
 * what the home holds. The home holds either an embedded database file or its own database on the
 * PostgreSQL test server. The constructor points ProgramHome at a temporary folder, then either
 * creates the database file there or creates a uniquely named server database and writes settings
 * that point at it. The destructor drops that server database. The other helpers open sessions on
 * the current home, so a TestHome must be alive and set up before they are called.
 */
#include "support/TestHome.h"

#include "core/Connection.h"
#include "core/DatabaseCopy.h"
#include "core/Passwords.h"
#include "core/ProgramHome.h"
#include "core/Schema.h"
#include "core/audit/AuditLog.h"
#include "core/postgresql/PostgresConnection.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QUuid>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace TestServer {

bool available()
{
    return !qEnvironmentVariable("HRPAY_TEST_PGHOST").isEmpty();
}

bool chosen()
{
    return qEnvironmentVariable("HRPAY_TEST_ENGINE") == u"postgresql"_s;
}

// A run against the server without one is skipped as a whole (ctest's SKIP_RETURN_CODE).
[[maybe_unused]] const bool g_serverRunPossible = [] {
    // This runs during static initialisation, before any test starts, so a server run with no
    // server exits the whole file with 77 instead of failing test by test.
    if (chosen() && !available()) {
        std::fprintf(stderr, "no PostgreSQL test server (HRPAY_TEST_PGHOST unset): ./hrpay.sh test starts one\n");
        std::exit(77);
    }
    return true;
}();

DatabaseSettings::Server settings(const QString& dbname)
{
    DatabaseSettings::Server server;
    server.host = qEnvironmentVariable("HRPAY_TEST_PGHOST");
    server.user = qEnvironmentVariable("HRPAY_TEST_PGUSER");
    server.dbname = dbname;
    return server;
}

} // namespace TestServer

void addEngineRows(const QString& name, const std::function<void(QTestData&)>& more)
{
    for (const auto& [engine, label] : {std::pair{TestEngine::SqlCipher, "sqlcipher"},
                                        std::pair{TestEngine::PostgreSql, "postgresql"}}) {
        // With the name "x" the rows are "sqlcipher: x" and "postgresql: x"; with no name they are
        // just the engine labels.
        const QByteArray row = name.isEmpty() ? QByteArray(label) : QByteArray(label) + ": " + name.toUtf8();
        QTestData& data = QTest::newRow(row.constData()) << engine;
        if (more)
            more(data);
    }
}

TestHome::TestHome(Kind kind)
{
    Q_ASSERT(m_dir.isValid());
    ProgramHome::setPath(m_dir.path());
    const Schema::FirstOperator first{u"测试公司"_s, u"admin"_s, u"secret1"_s};
    // A run chosen for the server turns the default kind into OnServer, so tests written for the
    // embedded file also run there; Empty stays a bare folder with nothing created in it.
    if (kind == WithDatabase && TestServer::chosen())
        kind = OnServer;
    if (kind == WithDatabase) {
        ProgramHome::ensureFolders();
        Schema::createDatabase(ProgramHome::dataFile(), ProgramHome::databasePassword(), first);
    } else if (kind == OnServer || kind == EmptyOnServer) {
        if (!TestServer::available())
            qFatal("no PostgreSQL test server (HRPAY_TEST_PGHOST unset): ./hrpay.sh test starts one");
        ProgramHome::ensureFolders();
        // The random 128-bit id in the name keeps the server databases of different homes apart.
        m_serverDatabase = u"hrpay_test_"_s + QUuid::createUuid().toString(QUuid::Id128);
        // The new database is created through the maintenance database, since the test's own
        // database does not exist yet to connect to.
        conn::postgresql::connect(TestServer::settings(u"postgres"_s))
            ->execute(u"CREATE DATABASE \"%1\""_s.arg(m_serverDatabase));
        const DatabaseSettings::Server server = TestServer::settings(m_serverDatabase);
        {
            QSettings settings(ProgramHome::settingsFile(), QSettings::IniFormat);
            settings.setValue(u"database/engine"_s, u"postgresql"_s);
            settings.setValue(u"database/host"_s, server.host);
            settings.setValue(u"database/dbname"_s, server.dbname);
            settings.setValue(u"database/user"_s, server.user);
        }
        if (kind == OnServer) {
            conn::Session cn;
            // Only OnServer fills the new database with the schema, the company and the first
            // operator; EmptyOnServer leaves it without tables.
            Schema::initialiseServer(*cn, first);
        }
    }
}

TestHome::~TestHome()
{
    if (m_serverDatabase.isEmpty())
        return;
    try {
        // The drop goes through the maintenance database, since PostgreSQL will not drop the
        // database a connection is using. FORCE ends any connections to it that are still open. A
        // failure only gives a warning, so the destructor never throws.
        conn::postgresql::connect(TestServer::settings(u"postgres"_s))
            ->execute(u"DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)"_s.arg(m_serverDatabase));
    } catch (const conn::DbError& e) {
        qWarning("could not drop the test database %s: %s", qPrintable(m_serverDatabase), e.what());
    }
}

void TestHome::addOperator(const QString& name, const QString& password, const QString& rights) const
{
    conn::Session cn;
    // An empty password is stored as null rather than hashed.
    cn->execute(u"INSERT INTO 系统用户表 (czy, pass, czyqx) VALUES (?, ?, ?)"_s,
                {name, password.isEmpty() ? QString() : Passwords::hash(password), rights});
}

QString writeLines(const TestHome& home, const QString& name, const QStringList& lines)
{
    const QString path = home.file(name);
    QFile file(path);
    // When the file cannot be opened, nothing is written, yet the path is still returned.
    if (file.open(QIODevice::WriteOnly))
        file.write((lines.join(u'\n') + u'\n').toUtf8());
    return path;
}

bool ownerOnly(const QString& path)
{
    const QFile::Permissions permissions = QFile::permissions(path);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    return (permissions & QFile::ReadOwner) && (permissions & QFile::WriteOwner) && !(permissions & others);
}

QStringList halfMadeFiles()
{
    QStringList found;
    // Hidden is needed for entryList to list dot-files at all. Only plain files are counted, not
    // folders, and names come without their folder.
    for (const QString& dir : {ProgramHome::dataDir(), ProgramHome::backupDir()})
        for (const QString& name : QDir(dir).entryList({u".*"_s}, QDir::Files | QDir::Hidden))
            found << name;
    return found;
}

QByteArray TestHome::databaseBytes() const
{
    QFile f(ProgramHome::dataFile());
    // A missing or unreadable file gives empty bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString TestHome::differenceFromRestored(const QString& backup) const
{
    auto file = conn::Connection::open(backup, ProgramHome::databasePassword(), conn::Connection::Access::ReadOnly);
    conn::Session cn;
    // The audit log is left out of the table comparison because the restore adds its own entry to
    // it; the log is checked separately below.
    if (const std::optional<QString> difference = DatabaseCopy::differences(*file, *cn, {AuditLog::tableName()}))
        return *difference;
    const QString log = u"SELECT 动作 || ' ' || 内容 FROM 审计日志 ORDER BY rzid"_s;
    // A backup without an audit table counts as having an empty log.
    const QStringList before = file->hasTable(AuditLog::tableName()) ? file->texts(log) : QStringList();
    const QStringList after = cn->texts(log);
    // For a backup log of 3 entries, the restored log must hold 4: the same 3 first, then one
    // starting with "还原 ". Otherwise the whole restored log is returned, joined by " | ".
    if (after.size() != before.size() + 1 || after.mid(0, before.size()) != before || !after.last().startsWith(u"还原 "_s))
        return u"审计日志：%1"_s.arg(after.join(u" | "_s));
    return {};
}

qint64 TestHome::addEmployee(const QString& number, const QString& name, const QString& type, const QString& unit,
                             const QString& department, const QString& sex) const
{
    conn::Session cn;
    // The creator column is always set to 录入员.
    cn->execute(u"INSERT INTO 基础档案表 (编号, 姓名, 职工类型, 单位, 部门, 性别, 建档人) VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                {number, name, type, unit, department, sex, u"录入员"_s});
    return cn->lastInsertId();
}

TableRows rowsOf(conn::Connection& cn, const QString& sql, const QVariantList& params)
{
    TableRows result;
    cn.stream(sql, params, [&](const conn::StreamRow& row) {
        // Column names come from the first row streamed, so a statement that returns no rows
        // leaves columns empty, and every lookup by column name then gives an invalid value.
        if (result.columns.isEmpty())
            for (int c = 0; c < row.columnCount(); ++c)
                result.columns << row.columnName(c);
        QVariantList values;
        for (int c = 0; c < row.columnCount(); ++c)
            values << row.value(c);
        result.rows << values;
    });
    return result;
}
