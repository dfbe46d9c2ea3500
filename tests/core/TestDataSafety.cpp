// What keeps data whole when processes race, crash or are given the wrong files.
#include "core/Backup.h"
#include "core/Connection.h"
#include "core/DataLock.h"
#include "core/DatabaseCopy.h"
#include "core/DatabaseSettings.h"
#include "core/DemoCompany.h"
#include "core/HomeLock.h"
#include "core/Leftovers.h"
#include "core/Passwords.h"
#include "core/ProgramHome.h"
#include "core/Schema.h"
#include "core/audit/AuditLog.h"
#include "core/payroll/PayrollDb.h"
#include "core/users/LoginThrottle.h"
#include "core/users/OperatorsDb.h"
#include "core/postgresql/PostgresConnection.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSysInfo>
#include <QtTest>

#include <atomic>
#include <sodium.h>
#include <sys/stat.h>
#include <csignal>
#include <future>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

qint64 count(conn::Connection& cn, const QString& table)
{
    return cn.integer(u"SELECT count(*) FROM \"%1\""_s.arg(table));
}

std::unique_ptr<conn::Connection> openFile(const QString& file)
{
    return conn::Connection::open(file, ProgramHome::databasePassword());
}

void killChild(pid_t child)
{
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
}

// A child process that holds the home's data lock until it is killed.
pid_t holdInChild(DataLock::Mode mode)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        char answer = 'y';
        try {
            DataLock::Hold held(mode, std::chrono::milliseconds(0));
            (void)!write(ready[1], &answer, 1);
            for (;;)
                pause();
        } catch (const DataLock::Busy&) {
            answer = 'n';
            (void)!write(ready[1], &answer, 1);
        }
        _exit(1);
    }
    char answer = 0;
    (void)!read(ready[0], &answer, 1);
    close(ready[0]);
    close(ready[1]);
    if (answer == 'y')
        return child;
    waitpid(child, nullptr, 0);
    return -1;
}

// What a killed process can leave: half-made files, an interrupted write's journal, the lock file.
QStringList leftBehind()
{
    QStringList found = halfMadeFiles();
    for (const QString& file : {QString(ProgramHome::dataFile() + u"-journal"_s), ProgramHome::lockFile()})
        if (QFile::exists(file))
            found << QFileInfo(file).fileName();
    return found;
}

// Runs `work` over and over in a child process and kills it the moment `left` says it has left
// something behind; false when that never happened.
bool killWhileWorking(const std::function<void()>& work, const std::function<bool()>& left)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const pid_t child = fork();
        if (child == 0) {
            try {
                for (;;)
                    work();
            } catch (...) {
            }
            _exit(0);
        }
        QDeadlineTimer deadline(30000);
        while (!left() && !deadline.hasExpired() && waitpid(child, nullptr, WNOHANG) == 0)
            usleep(200);
        killChild(child);
        if (left())
            return true;
    }
    return false;
}

} // namespace

class TestDataSafety : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pageLayouts_data();
    void pageLayouts();
    void backupsAreConsistentWhileAnotherProcessWrites();
    void restoreSettlesAnInterruptedWriteFirst();
    void restoredDatabaseKeepsItsKeys();
    void serverBackupRestoresIntoADeskHome();
    void deskBackupLoadsOntoAnEmptyServer();
    void serverRestoreKeepsAWaitingClerksChange();
    void interruptedCreationLeavesNoDatabase();
    void creationNeverReplacesADatabase();
    void emptyDatabasePasswordRefused();
    void foldersAndFilesAreTheOwners();
    void staleLocks_data();
    void staleLocks();
    void restoreProofAcceptsTheProgramsOwn();
    void backupIsProvedBeforeItIsReported();
    void dataLockBetweenProcesses_data();
    void dataLockBetweenProcesses();
    void leftoversOfKilledProcesses_data();
    void leftoversOfKilledProcesses();
    void loginDelays_data();
    void loginDelays();
    void loginCountSharedBetweenProcesses();
    void unknownNamesCostOneVerification();
    void homePrivateWhateverTheUmask();
};

void TestDataSafety::backupsAreConsistentWhileAnotherProcessWrites()
{
    TestHome home;
    constexpr int kBatch = 50;
    std::atomic<bool> stop = false;
    std::atomic<int> batches = 0;
    const qint64 seeded = count(*openFile(ProgramHome::dataFile()), u"银行设置"_s);
    // A writer of its own, adding banks in transactions of kBatch rows, as another program would.
    std::thread writer([&] {
        auto cn = conn::Connection::open(ProgramHome::dataFile(), ProgramHome::databasePassword());
        while (!stop) {
            try {
                cn->inTransaction([&] {
                    for (int i = 0; i < kBatch; ++i)
                        cn->execute(u"INSERT INTO 银行设置 (银行名称) VALUES ('新银行')"_s);
                });
                ++batches;
            } catch (const conn::DbError&) {
                // Kept waiting by a backup for too long: that batch is undone whole, as in a program.
            }
            // Another program pauses between its writes; one that never did would keep every reader
            // waiting, and the backup would then say so rather than copy.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Stops the writer on every way out of the test, failed checks included.
    const auto stopWriter = qScopeGuard([&] {
        stop = true;
        writer.join();
    });
    for (int day = 1; day <= 12; ++day) {
        QString backup;
        try {
            backup = Backup::makeBackup(QDate(2026, 5, day));
        } catch (const AppError& e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(Backup::whyNotRestorable(backup).value_or(QString()), QString());
        const qint64 added = count(*openFile(backup), u"银行设置"_s) - seeded;
        QVERIFY2(added % kBatch == 0, qPrintable(u"a torn copy: %1 rows"_s.arg(added)));
    }
    QVERIFY(batches > 0);
}

void TestDataSafety::restoreSettlesAnInterruptedWriteFirst()
{
    TestHome home;
    home.addEmployee(u"0001"_s, u"甲"_s, u"正式职工"_s);
    const QString backup = Backup::makeBackup(QDate(2026, 1, 1));
    QVERIFY(!conn::currentConnection()); // nothing stays open between actions
    // A process dies in the middle of a large write: its changes have reached the file, and the
    // journal that undoes them lies beside it.
    const pid_t child = fork();
    if (child == 0) {
        auto cn = conn::Connection::open(ProgramHome::dataFile(), ProgramHome::databasePassword());
        cn->execute(u"PRAGMA cache_size = 2"_s);
        cn->execute(u"BEGIN"_s);
        for (int i = 0; i < 3000; ++i)
            cn->execute(u"INSERT INTO 基础档案表 (编号, 姓名, 备注) VALUES ('x', '乙', ?)"_s, {QString(200, u'备')});
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    QVERIFY(QFile::exists(ProgramHome::dataFile() + u"-journal"_s));

    const QString safety = Backup::restore(backup, QDateTime(QDate(2026, 1, 2), QTime(9, 0)));
    QVERIFY(!QFile::exists(ProgramHome::dataFile() + u"-journal"_s));
    QCOMPARE(Backup::whyNotRestorable(safety).value_or(QString()), QString()); // the state before the dead write
    QCOMPARE(count(*openFile(safety), u"基础档案表"_s), 1);
    QCOMPARE(count(*openFile(ProgramHome::dataFile()), u"基础档案表"_s), 1);
}

// A new database has 4 KiB pages; a file of the engine's older 1 KiB pages opens, takes changes,
// backs up into a copy of the same layout and restores from it.
void TestDataSafety::pageLayouts_data()
{
    QTest::addColumn<int>("pageSize");
    QTest::newRow("new database") << 4096;
    QTest::newRow("older file") << 1024;
}

void TestDataSafety::pageLayouts()
{
    QFETCH(int, pageSize);
    TestHome home;
    const QString data = ProgramHome::dataFile();
    if (pageSize != 4096) {
        // Written as the engine wrote files before.
        const QString older = home.file(u"older.mdb"_s);
        QVERIFY(QFile(older).open(QIODevice::WriteOnly));
        {
            auto cn = openFile(data);
            cn->execute(u"ATTACH DATABASE ? AS older KEY ?"_s, {older, ProgramHome::databasePassword()});
            cn->execute(u"PRAGMA older.cipher_page_size = %1"_s.arg(pageSize));
            cn->execute(u"SELECT sqlcipher_export('older')"_s);
            cn->execute(u"DETACH DATABASE older"_s);
        }
        QVERIFY(QFile::remove(data) && QFile::rename(older, data));
    }
    auto pageSizeOf = [](const QString& file) { return openFile(file)->integer(u"PRAGMA cipher_page_size"_s); };
    QCOMPARE(pageSizeOf(data), pageSize);
    QCOMPARE(QFileInfo(data).size() % pageSize, 0);

    home.addEmployee(u"0001"_s, u"甲"_s, u"正式职工"_s);
    const QString backup = Backup::makeBackup(QDate(2026, 5, 1));
    QCOMPARE(pageSizeOf(backup), pageSize);
    home.addEmployee(u"0002"_s, u"乙"_s, u"正式职工"_s);
    Backup::restore(backup, QDateTime(QDate(2026, 5, 2), QTime(8, 0)));
    QCOMPARE(pageSizeOf(data), pageSize);
    conn::Session cn;
    QCOMPARE(cn->texts(u"SELECT 姓名 FROM 基础档案表"_s), QStringList{u"甲"_s});
}

void TestDataSafety::restoredDatabaseKeepsItsKeys()
{
    TestHome home;
    const qint64 first = home.addEmployee(u"0001"_s, u"甲"_s, u"正式职工"_s);
    const qint64 second = home.addEmployee(u"0002"_s, u"乙"_s, u"正式职工"_s);
    {
        conn::Session cn;
        cn->execute(u"DELETE FROM 基础档案表 WHERE zgid = ?"_s, {second});
    }
    const QString backup = Backup::makeBackup(QDate(2026, 2, 1));
    Backup::restore(backup, QDateTime(QDate(2026, 2, 2), QTime(8, 0)));
    // A key once given is never given again, also after a backup and a restore.
    const qint64 third = home.addEmployee(u"0003"_s, u"丙"_s, u"正式职工"_s);
    QVERIFY(third > second);
    QVERIFY(first < second);
}

// A server home's backup is the embedded engine's file: a desk home restores it with the same rows,
// keys and order of adding, and a key once given stays given.
void TestDataSafety::serverBackupRestoresIntoADeskHome()
{
    SKIP_WITHOUT_SERVER(TestEngine::PostgreSql);
    TestHome server(TestHome::EmptyOnServer);
    qint64 deleted = 0;
    {
        conn::Session cn;
        DemoCompany::createOnServer(*cn, {12, 2, QDate(2026, 12, 13)});
        deleted = cn->integer(u"SELECT max(zgid) FROM 基础档案表"_s);
        cn->execute(u"DELETE FROM 基础档案表 WHERE zgid = ?"_s, {deleted});
        cn->execute(u"DELETE FROM 银行设置 WHERE 银行名称 = '中国银行'"_s);
        cn->execute(u"INSERT INTO 银行设置 (银行名称) VALUES ('中国银行')"_s); // now the last added
    }
    const QString backup = Backup::makeBackup(QDate(2026, 12, 13));
    QCOMPARE(Backup::whyNotRestorable(backup).value_or(QString()), QString());
    QVERIFY(ownerOnly(backup));
    QVERIFY(halfMadeFiles().isEmpty());
    const auto onServer = conn::postgresql::connect(DatabaseSettings::server());

    TestHome desk;
    Backup::restore(backup, QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    const auto onDesk = openFile(ProgramHome::dataFile());
    // The audit log also has the restore's own entry.
    QCOMPARE(DatabaseCopy::differences(*onServer, *onDesk, {AuditLog::tableName()}).value_or(QString()), QString());
    const QString log = u"SELECT 动作 FROM 审计日志 ORDER BY rzid"_s;
    QCOMPARE(onDesk->texts(log), onServer->texts(log) << u"还原"_s);
    const QString banks = u"SELECT 银行名称 FROM 银行设置 ORDER BY rowid"_s;
    QCOMPARE(onDesk->texts(banks), onServer->texts(banks));
    QCOMPARE(onDesk->texts(banks).last(), u"中国银行"_s);
    QVERIFY(desk.addEmployee(u"9999"_s, u"新人"_s, u"正式职工"_s) > deleted);
}

// Moving a desk home to a server: its backup loads into an empty server database after the proof
// of the file, with the same rows and keys, and only once.
void TestDataSafety::deskBackupLoadsOntoAnEmptyServer()
{
    SKIP_WITHOUT_SERVER(TestEngine::PostgreSql);
    TestHome desk(TestHome::Empty);
    ProgramHome::ensureFolders();
    DemoCompany::create(ProgramHome::dataFile(), ProgramHome::databasePassword(), {12, 2, QDate(2026, 12, 13)});
    qint64 deleted = 0;
    {
        conn::Session cn;
        deleted = cn->integer(u"SELECT max(zgid) FROM 基础档案表"_s);
        cn->execute(u"DELETE FROM 基础档案表 WHERE zgid = ?"_s, {deleted});
    }
    const QString backup = Backup::makeBackup(QDate(2026, 12, 13));

    TestHome server(TestHome::EmptyOnServer);
    const QString broken = server.file(u"broken.bak"_s);
    {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    try {
        Backup::loadOntoServer(broken);
        QFAIL("a file that is no backup was loaded");
    } catch (const Backup::Failed& e) {
        QVERIFY2(e.message().startsWith(u"所选文件无法作为本程序的数据库打开："_s), qPrintable(e.message()));
    }
    QVERIFY(!conn::Session()->hasTable(u"系统用户表"_s)); // nothing made

    const Backup::LoadSummary loaded = Backup::loadOntoServer(backup);
    const auto file = conn::Connection::open(backup, ProgramHome::databasePassword(), conn::Connection::Access::ReadOnly);
    qint64 rows = 0;
    int tables = 0;
    for (const QString& table : DatabaseCopy::tables()) {
        if (file->hasTable(table)) {
            ++tables;
            rows += count(*file, table);
        }
    }
    QCOMPARE(loaded.tables, tables);
    QCOMPARE(loaded.rows, rows);
    {
        conn::Session cn;
        QCOMPARE(DatabaseCopy::differences(*file, *cn).value_or(QString()), QString());
        QCOMPARE(Schema::missingParts(*cn).value_or(QString()), QString());
    }
    QVERIFY(OperatorsDb::checkPassword(QString::fromLatin1(DemoCompany::kOperator),
                                       QString::fromLatin1(DemoCompany::kPassword)));
    QVERIFY(server.addEmployee(u"9999"_s, u"新人"_s, u"正式职工"_s) > deleted);
    QVERIFY_THROWS_EXCEPTION(Schema::NotEmpty, Backup::loadOntoServer(backup));
    QCOMPARE(count(*conn::Session(), u"基础档案表"_s), 12);
}

// A restore on a server waits for another clerk's write and keeps it in the safety copy, then puts
// the backup's rows in place of all others.
void TestDataSafety::serverRestoreKeepsAWaitingClerksChange()
{
    SKIP_WITHOUT_SERVER(TestEngine::PostgreSql);
    TestHome home(TestHome::OnServer);
    const qint64 first = home.addEmployee(u"0001"_s, u"甲"_s, u"正式职工"_s);
    const QString backup = Backup::makeBackup(QDate(2026, 12, 13));
    home.addEmployee(u"0002"_s, u"后来的人"_s, u"正式职工"_s);
    const auto other = conn::postgresql::connect(DatabaseSettings::server());
    std::promise<void> changed;
    std::thread clerk([&] {
        try {
            other->inTransaction([&] {
                other->execute(u"UPDATE 基础档案表 SET 住址 = '新地址' WHERE zgid = ?"_s, {first});
                changed.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            });
        } catch (const conn::DbError& e) {
            qWarning("the other clerk's change failed: %s", e.what());
        }
    });
    changed.get_future().wait();
    const QString safety = Backup::restore(backup, QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    clerk.join();
    QVERIFY2(safety.endsWith(u"/2026-12-14 090000 还原前自动保存.bak"_s), qPrintable(safety));
    QCOMPARE(Backup::whyNotRestorable(safety).value_or(QString()), QString());
    const auto kept = conn::Connection::open(safety, ProgramHome::databasePassword(), conn::Connection::Access::ReadOnly);
    QCOMPARE(kept->texts(u"SELECT 姓名 || ':' || 住址 FROM 基础档案表 ORDER BY zgid"_s),
             (QStringList{u"甲:新地址"_s, u"后来的人:"_s}));
    conn::Session cn;
    QCOMPARE(cn->texts(u"SELECT 姓名 || ':' || 住址 FROM 基础档案表 ORDER BY zgid"_s), QStringList{u"甲:"_s});
    const auto file = conn::Connection::open(backup, ProgramHome::databasePassword(), conn::Connection::Access::ReadOnly);
    // Every table is the backup's but the audit log, which keeps its entries and gains the restore's.
    QCOMPARE(DatabaseCopy::differences(*file, *cn, {AuditLog::tableName()}).value_or(QString()), QString());
    QCOMPARE(cn->texts(u"SELECT 动作 FROM 审计日志"_s), QStringList{u"还原"_s});
}

void TestDataSafety::interruptedCreationLeavesNoDatabase()
{
    TestHome home(TestHome::Empty);
    ProgramHome::ensureFolders();
    const pid_t child = fork();
    if (child == 0) {
        DemoCompany::create(ProgramHome::dataFile(), ProgramHome::databasePassword(),
                            {60000, 2, QDate(2026, 6, 30)});
        _exit(0);
    }
    QTest::qWait(300);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Either the creation finished whole, or there is no database and the home is free.
    if (QFile::exists(ProgramHome::dataFile())) {
        QCOMPARE(Backup::whyNotRestorable(ProgramHome::dataFile()).value_or(QString()), QString());
    } else {
        DemoCompany::create(ProgramHome::dataFile(), ProgramHome::databasePassword(), {5, 1, QDate(2026, 6, 30)});
        QCOMPARE(Backup::whyNotRestorable(ProgramHome::dataFile()).value_or(QString()), QString());
    }
}

void TestDataSafety::creationNeverReplacesADatabase()
{
    TestHome home;
    home.addEmployee(u"0001"_s, u"甲"_s, u"正式职工"_s);
    QVERIFY(!conn::currentConnection()); // nothing stays open between actions
    const QByteArray before = home.databaseBytes();
    QVERIFY_THROWS_EXCEPTION(conn::DbError, DemoCompany::create(ProgramHome::dataFile(),
                                                                ProgramHome::databasePassword(), {5, 1, QDate(2026, 1, 1)}));
    QCOMPARE(home.databaseBytes(), before);
    const QStringList left = QDir(ProgramHome::dataDir()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList{u"data.mdb"_s}); // nothing half-made stays behind
}

void TestDataSafety::emptyDatabasePasswordRefused()
{
    TestHome home(TestHome::Empty);
    {
        QFile settings(ProgramHome::settingsFile());
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[database]\npassword=\n");
    }
    QVERIFY_THROWS_EXCEPTION(conn::DbError, conn::programPassword());
    try {
        Schema::createDatabase(ProgramHome::dataFile(), conn::programPassword(), {u"甲厂"_s, u"admin"_s, u"x"_s});
    } catch (const conn::DbError& e) {
        QVERIFY(e.message().contains(u"密码"_s));
    }
    QVERIFY(!QFile::exists(ProgramHome::dataFile()));
}

void TestDataSafety::foldersAndFilesAreTheOwners()
{
    TestHome home;
    for (const QString& dir : {ProgramHome::dataDir(), ProgramHome::backupDir(), ProgramHome::photosDir(),
                               ProgramHome::exportsDir()})
        QVERIFY2(ownerOnly(dir), qPrintable(dir));
    QVERIFY(ownerOnly(ProgramHome::dataFile()));
    QVERIFY(ownerOnly(Backup::makeBackup(QDate(2026, 3, 3))));
    const QString safety = Backup::restore(Backup::backupFileName(QDate(2026, 3, 3)), QDateTime(QDate(2026, 3, 4), {}));
    QVERIFY(ownerOnly(safety));
    QVERIFY(ownerOnly(ProgramHome::dataFile()));
}

void TestDataSafety::staleLocks_data()
{
    QTest::addColumn<QByteArray>("content"); // of a lock file left behind
    QTest::addColumn<bool>("taken");
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("unreadable") << QByteArray("\xff\xfe garbage") << true;
    QTest::newRow("another host") << QByteArray("1\nhrpay\nsome-other-host.example\n") << true;
    QTest::newRow("a dead process here") << ("999999\nhrpay\n" + QSysInfo::machineHostName().toUtf8() + "\n") << true;
}

void TestDataSafety::staleLocks()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, taken);
    TestHome home;
    {
        QFile lock(ProgramHome::lockFile());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(content);
    }
    const auto lock = HomeLock::acquire();
    QCOMPARE(bool(lock), taken);
    // A lock that is really held is never taken over.
    QVERIFY(!HomeLock::acquire());
}

void TestDataSafety::restoreProofAcceptsTheProgramsOwn()
{
    TestHome home;
    // The tables made when first used, and an administrator of the empty password.
    PayrollDb::setSpecialDeduction(home.addEmployee(u"0001"_s, u"甲"_s, u"正式职工"_s), Money::fromCents(100000));
    PayrollDb::setTaxByDefault(true);
    home.addOperator(u"主任"_s, QString(), u"000001"_s);
    {
        conn::Session cn;
        cn->execute(u"DELETE FROM 系统用户表 WHERE czy = 'admin'"_s);
    }
    const QString backup = Backup::makeBackup(QDate(2026, 4, 1));
    QCOMPARE(Backup::whyNotRestorable(backup).value_or(QString()), QString());
    QCOMPARE(Backup::whyNotRestorable(ProgramHome::dataFile()).value_or(QString()), QString());
    Backup::restore(backup, QDateTime(QDate(2026, 4, 2), QTime(8, 0)));
    QCOMPARE(PayrollDb::specialDeduction(1), Money::fromCents(100000));
}

void TestDataSafety::backupIsProvedBeforeItIsReported()
{
    TestHome home;
    const QString earlier = Backup::makeBackup(QDate(2026, 4, 1));
    const QByteArray earlierBytes = [&] {
        QFile f(earlier);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    {
        conn::Session cn;
        cn->execute(u"CREATE TRIGGER 清空 AFTER INSERT ON 工资发放表 BEGIN DELETE FROM 工资管理表; END"_s);
    }
    try {
        Backup::makeBackup(QDate(2026, 4, 1));
        QFAIL("a database with a trigger was backed up");
    } catch (const Backup::Failed& e) {
        QVERIFY2(e.message().contains(u"触发器“清空”"_s), qPrintable(e.message()));
    }
    QFile kept(earlier);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), earlierBytes); // the day's earlier backup stays
    QCOMPARE(halfMadeFiles(), QStringList());
}

void TestDataSafety::dataLockBetweenProcesses_data()
{
    QTest::addColumn<DataLock::Mode>("held");   // by another process
    QTest::addColumn<DataLock::Mode>("wanted"); // here
    QTest::addColumn<bool>("granted");
    QTest::newRow("commands side by side") << DataLock::Mode::Shared << DataLock::Mode::Shared << true;
    QTest::newRow("a restore waits for a command") << DataLock::Mode::Shared << DataLock::Mode::Alone << false;
    QTest::newRow("a command waits for a restore") << DataLock::Mode::Alone << DataLock::Mode::Shared << false;
    QTest::newRow("one restore at a time") << DataLock::Mode::Alone << DataLock::Mode::Alone << false;
}

void TestDataSafety::dataLockBetweenProcesses()
{
    QFETCH(DataLock::Mode, held);
    QFETCH(DataLock::Mode, wanted);
    QFETCH(bool, granted);
    TestHome home;
    const pid_t other = holdInChild(held);
    QVERIFY(other > 0);
    auto killOther = qScopeGuard([&] { killChild(other); });
    try {
        DataLock::Hold hold(wanted, std::chrono::milliseconds(200));
        QVERIFY(granted);
    } catch (const DataLock::Busy& e) {
        QVERIFY(!granted);
        QVERIFY(!e.message().isEmpty());
    }
    // Within one process the holds nest: shared, then alone for a restore, then shared again.
    if (held == DataLock::Mode::Shared && granted) {
        DataLock::Hold shared(DataLock::Mode::Shared);
        QVERIFY_THROWS_EXCEPTION(DataLock::Busy, DataLock::Hold(DataLock::Mode::Alone, std::chrono::milliseconds(100)));
    }
    // A process that is killed lets go of it.
    killOther.dismiss();
    killChild(other);
    DataLock::Hold shared(DataLock::Mode::Shared, std::chrono::milliseconds(0));
    auto heldElsewhere = [](DataLock::Mode mode) {
        const pid_t child = holdInChild(mode);
        if (child > 0)
            killChild(child);
        return child > 0;
    };
    {
        DataLock::Hold alone(DataLock::Mode::Alone, std::chrono::milliseconds(0));
        QVERIFY(!heldElsewhere(DataLock::Mode::Shared));
    }
    QVERIFY(!heldElsewhere(DataLock::Mode::Alone)); // held shared again
    QVERIFY(heldElsewhere(DataLock::Mode::Shared));
}

void TestDataSafety::leftoversOfKilledProcesses_data()
{
    QTest::addColumn<QString>("killed");
    QTest::addColumn<QString>("said"); // a part of the line that says what was cleared
    QTest::newRow("a creation") << u"creation"_s << u"data/.creating-"_s;
    QTest::newRow("a backup") << u"backup"_s << u"backup/."_s;
    QTest::newRow("a restore") << u"restore"_s << u".part"_s;
    QTest::newRow("a write") << u"write"_s << u"data.mdb-journal"_s;
    QTest::newRow("the program") << u"lock"_s << u"hrpay.lock"_s;
}

void TestDataSafety::leftoversOfKilledProcesses()
{
    QFETCH(QString, killed);
    QFETCH(QString, said);
    TestHome home(TestHome::Empty);
    ProgramHome::ensureFolders();
    const DemoCompany::Options company{20000, 1, QDate(2026, 6, 30)};
    if (killed != u"creation"_s)
        DemoCompany::create(ProgramHome::dataFile(), ProgramHome::databasePassword(), company);
    const qint64 employees = company.employees;

    if (killed == u"creation"_s) {
        QVERIFY(killWhileWorking(
            [&] { DemoCompany::create(ProgramHome::dataFile(), ProgramHome::databasePassword(), {60000, 2, company.today}); },
            [] { return !QDir(ProgramHome::dataDir()).entryList({u".creating-*"_s}, QDir::Files | QDir::Hidden).isEmpty(); }));
    } else if (killed == u"backup"_s) {
        QVERIFY(killWhileWorking([] { Backup::makeBackup(QDate(2026, 7, 1)); },
                                 [] { return !halfMadeFiles().isEmpty(); }));
    } else if (killed == u"restore"_s) {
        const QString backup = Backup::makeBackup(QDate(2026, 7, 1));
        QVERIFY(killWhileWorking([&] { Backup::restore(backup, QDateTime::currentDateTime()); },
                                 [] { return !halfMadeFiles().isEmpty(); }));
    } else if (killed == u"write"_s) {
        const pid_t child = fork();
        if (child == 0) {
            auto cn = openFile(ProgramHome::dataFile());
            cn->execute(u"PRAGMA cache_size = 2"_s);
            cn->execute(u"BEGIN"_s);
            for (int i = 0; i < 3000; ++i)
                cn->execute(u"INSERT INTO 基础档案表 (编号, 姓名, 备注) VALUES ('x', '乙', ?)"_s, {QString(200, u'备')});
            _exit(0);
        }
        waitpid(child, nullptr, 0);
        QVERIFY(QFile::exists(ProgramHome::dataFile() + u"-journal"_s));
    } else {
        QFile lock(ProgramHome::lockFile());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("999999\nhrpay\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    const QStringList left = leftBehind();
    QVERIFY(!left.isEmpty());

    // Nothing is touched while another process works in the home.
    const pid_t working = holdInChild(DataLock::Mode::Shared);
    QVERIFY(working > 0);
    QCOMPARE(Leftovers::clear(), QString());
    QCOMPARE(leftBehind(), left);
    killChild(working);

    const QString line = Leftovers::clear();
    QVERIFY2(line.contains(said), qPrintable(line));
    QVERIFY2(!line.contains(u'\n'), qPrintable(line));
    QCOMPARE(leftBehind(), QStringList());
    QCOMPARE(Leftovers::clear(), QString()); // said once
    if (QFile::exists(ProgramHome::dataFile())) {
        QCOMPARE(Backup::whyNotRestorable(ProgramHome::dataFile()).value_or(QString()), QString());
        QCOMPARE(count(*openFile(ProgramHome::dataFile()), u"基础档案表"_s), employees);
    }
}

void TestDataSafety::loginDelays_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("delay");
    QTest::newRow("first try") << 0 << 0;
    QTest::newRow("three wrong") << 3 << 1000;
    QTest::newRow("two wrong") << 2 << 0;
    QTest::newRow("four wrong") << 4 << 2000;
    QTest::newRow("five wrong") << 5 << 4000;
    QTest::newRow("many wrong") << 40 << 60000;
}

void TestDataSafety::loginDelays()
{
    QFETCH(int, failures);
    QFETCH(int, delay);
    TestHome home;
    for (int i = 0; i < failures; ++i)
        LoginThrottle::beginAttempt(u"admin"_s); // counted as wrong until it succeeds
    QCOMPARE(LoginThrottle::delayForFailures(failures), delay);
    QCOMPARE(LoginThrottle::beginAttempt(u"admin"_s), delay);
    QCOMPARE(LoginThrottle::beginAttempt(u"管理员"_s), 0); // each name counts its own
    LoginThrottle::recordSuccess(u"admin"_s);
    QCOMPARE(LoginThrottle::beginAttempt(u"admin"_s), 0);
    QCOMPARE(LoginThrottle::failures(u"管理员"_s), 1);
}

// The count lives in the home, not in one process: a second process sees the first one's tries.
void TestDataSafety::loginCountSharedBetweenProcesses()
{
    TestHome home;
    for (int i = 0; i < 4; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            LoginThrottle::beginAttempt(u"王 五"_s);
            _exit(0);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
    }
    QCOMPARE(LoginThrottle::failures(u"王 五"_s), 4);
    QCOMPARE(LoginThrottle::beginAttempt(u"王 五"_s), 2000);
    QVERIFY(ownerOnly(ProgramHome::loginFailuresFile()));
    // A folder without a database is no home: nothing is written there.
    QTemporaryDir elsewhere;
    ProgramHome::setPath(elsewhere.path());
    LoginThrottle::beginAttempt(u"王 五"_s);
    QVERIFY(QDir(elsewhere.path()).isEmpty());
}

// An unknown name is answered after one verification with the same parameters as a stored
// password, so the time of the answer does not tell names apart.
void TestDataSafety::unknownNamesCostOneVerification()
{
    const QString dummy = Passwords::dummyHash();
    QCOMPARE(crypto_pwhash_str_needs_rehash(dummy.toLatin1().constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                            crypto_pwhash_MEMLIMIT_INTERACTIVE),
             0); // well formed, and the parameters of hash()
    QCOMPARE(dummy.section(u'$', 1, 3), Passwords::hash(u"x"_s).section(u'$', 1, 3));
    for (const QString& typed : {QString(), u"x"_s, u"secret1"_s})
        QVERIFY(!Passwords::verify(typed, dummy));
    TestHome home;
    QVERIFY(!OperatorsDb::checkPassword(u"nobody"_s, u"secret1"_s));
    QVERIFY(OperatorsDb::checkPassword(u"admin"_s, u"secret1"_s));
}

// A home the program makes, its folders, its lock and its login counts are the owner's alone, even
// under umask 000.
void TestDataSafety::homePrivateWhateverTheUmask()
{
    const mode_t previous = ::umask(0);
    const auto restoreUmask = qScopeGuard([previous] { ::umask(previous); });
    QTemporaryDir parent;
    ProgramHome::setPath(parent.filePath(u"new/home"_s));
    ProgramHome::ensureFolders();
    QCOMPARE(QFile::permissions(ProgramHome::path()) & 0x7077,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString& dir : {ProgramHome::dataDir(), ProgramHome::backupDir(), ProgramHome::photosDir()})
        QVERIFY2(ownerOnly(dir), qPrintable(dir));
    const auto lock = HomeLock::acquire();
    QVERIFY(lock);
    QCOMPARE(QFile::permissions(ProgramHome::lockFile()) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    QFile database(ProgramHome::dataFile()); // counts are kept where a database is
    QVERIFY(database.open(QIODevice::WriteOnly));
    database.close();
    LoginThrottle::beginAttempt(u"admin"_s);
    QCOMPARE(QFile::permissions(ProgramHome::loginFailuresFile()) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
}

QTEST_GUILESS_MAIN(TestDataSafety)
#include "TestDataSafety.moc"
