// The real executable, several at once or killed midway: what one command does is never lost to
// another, and what a killed one leaves is cleared by the next.
#include "core/Backup.h"
#include "core/Connection.h"
#include "core/DemoCompany.h"
#include "core/ProgramHome.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Runs the built executable as separate processes to check commands that race each other or are
// interrupted: a restore racing a month payroll run, two homes paying one month on a single server
// database, a command killed while a file is half written, and commands run on a simulated full
// disk. Each child is launched through start, which puts `--home` before the arguments and feeds
// the demo password on standard input. Each child is collected through finish, which waits and
// reads both output channels. The checks then reopen the resulting database files, compare bytes,
// or scan the home for leftovers. Every test first builds a fresh TestHome.
const QString kExecutable = QStringLiteral(HRPAY_EXECUTABLE);

// Starts hrpay on the test's home with `arguments`; the demo operator's password on its input.
std::unique_ptr<QProcess> start(const QStringList& arguments, const QProcessEnvironment& environment = {},
                                const QString& home = ProgramHome::path())
{
    auto process = std::make_unique<QProcess>();
    // Only a non-empty environment is set, so the default argument leaves the child with the
    // environment it would inherit anyway.
    if (!environment.isEmpty())
        process->setProcessEnvironment(environment);
    process->start(kExecutable, QStringList{u"--home"_s, home} + arguments);
    process->waitForStarted();
    // The password line is written and the write channel closed, so a command that reads more than
    // one line meets end of input instead of waiting.
    process->write(QByteArray(DemoCompany::kPassword) + '\n');
    process->waitForBytesWritten();
    process->closeWriteChannel();
    return process;
}

// A status of -1 marks a process that did not exit normally, such as a crash or a kill; it is
// never a real exit code.
struct Finished {
    int status = -1;
    QString out, err;
};

Finished finish(QProcess& process)
{
    // Two minutes is long enough for the large demo companies built here.
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Counts payment rows for one month in a database file, opened read-only with the database
// password. A missing file counts as zero, so an absent safety copy reads as holding no payments.
qint64 paymentsOf(const QString& file, const QString& month)
{
    if (!QFile::exists(file))
        return 0;
    auto cn = conn::Connection::open(file, ProgramHome::databasePassword(), conn::Connection::Access::ReadOnly);
    return cn->integer(u"SELECT count(*) FROM 工资发放表 WHERE 月度 = ?"_s, {month});
}

} // namespace

class TestCommandRaces : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void restoreUnderAMonthRun();
    void twoClerksPayOneMonthOnAServer();
    void killedCommandClearedByTheNext_data();
    void killedCommandClearedByTheNext();
    void fullDisk_data();
    void fullDisk();
};

void TestCommandRaces::restoreUnderAMonthRun()
{
    TestHome home(TestHome::Empty);
    ProgramHome::ensureFolders();
    DemoCompany::create(ProgramHome::dataFile(), ProgramHome::databasePassword(), {4000, 1, QDate(2026, 12, 13)});
    const QString backup = Backup::makeBackup(QDate(2026, 12, 13));
    QVERIFY(!conn::currentConnection()); // nothing stays open between actions

    // The month run starts a little after the restore, at gaps that cover the restore's steps.
    static const QRegularExpression paid(u"月工资已发放：(\\d+) 条"_s);
    // The multiline option lets `$` end the match at the end of that output line, so only the path
    // on it is captured.
    static const QRegularExpression kept(u"原有数据保存在：(.+)$"_s, QRegularExpression::MultilineOption);
    // Each attempt pays its own month, from 203101 up to 203110, so one attempt's payments cannot
    // be mistaken for another's. The payroll starts attempt × 60 ms after the restore: 0 ms first,
    // 540 ms last.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Zero-padded to two digits, so attempt 0 gives "203101" and attempt 9 gives "203110".
        const QString month = u"2031%1"_s.arg(attempt + 1, 2, 10, QChar(u'0'));
        auto restore = start({u"--user"_s, u"admin"_s, u"--restore"_s, backup});
        QTest::qWait(attempt * 60);
        auto payroll = start({u"--user"_s, u"admin"_s, u"--payroll"_s, u"--month"_s, month});
        const Finished run = finish(*payroll);
        const Finished restored = finish(*restore);
        const QString context = u"gap %1 ms; payroll %2: %3%4; restore %5: %6%7"_s.arg(attempt * 60)
                                    .arg(run.status).arg(run.out, run.err)
                                    .arg(restored.status).arg(restored.out, restored.err);
        // Either exit code is accepted from both commands, since which one wins the race is not
        // fixed.
        QVERIFY2(run.status == 0 || run.status == 2, qPrintable(context));
        QVERIFY2(restored.status == 0 || restored.status == 2, qPrintable(context));
        // Only a payroll that exited with 0 reported payments, so only that one is checked against
        // the files.
        if (run.status != 0)
            continue;
        const QRegularExpressionMatch count = paid.match(run.out);
        QVERIFY2(count.hasMatch(), qPrintable(context));
        // A run reported as done is in the database, or, when the restore came after it, in the
        // copy the restore kept of the database it replaced.
        const qint64 reported = count.captured(1).toLongLong();
        const QString safety = kept.match(restored.out).captured(1).trimmed();
        const qint64 inData = paymentsOf(ProgramHome::dataFile(), month);
        const qint64 inSafety = safety.isEmpty() ? 0 : paymentsOf(safety, month);
        // The check passes if either location holds exactly the reported count; a restore that
        // replaced the data after the run leaves those payments only in the copy.
        QVERIFY2(inData == reported || inSafety == reported,
                 qPrintable(context + u"\nin data.mdb %1, in the safety copy %2"_s.arg(inData).arg(inSafety)));
    }
}

// Two clerks, each in a home of their own pointed at one server database, pay the same month at
// the same moment: one set of payments and one clear refusal.
void TestCommandRaces::twoClerksPayOneMonthOnAServer()
{
    // Skipped unless a PostgreSQL test server is available.
    SKIP_WITHOUT_SERVER(TestEngine::PostgreSql);
    TestHome home(TestHome::EmptyOnServer);
    {
        conn::Session cn;
        // The session is scoped so that it is closed before any process starts.
        DemoCompany::createOnServer(*cn, {1500, 1, QDate(2026, 12, 13)});
    }
    QTemporaryDir other;
    // The second home gets only a copy of the settings file, so both homes reach the same server
    // database from different folders.
    QVERIFY(QFile::copy(ProgramHome::settingsFile(), other.filePath(QFileInfo(ProgramHome::settingsFile()).fileName())));
    qint64 records = 0;
    {
        conn::Session cn;
        // Each successful run must report this many payments, and the refusal message must quote
        // the same number.
        records = cn->integer(u"SELECT count(*) FROM 工资管理表"_s);
    }
    static const QRegularExpression paid(u"月工资已发放：(\\d+) 条"_s);
    for (const QString& month : {u"203101"_s, u"203102"_s, u"203103"_s}) {
        const QStringList payroll{u"--user"_s, u"admin"_s, u"--payroll"_s, u"--month"_s, month};
        auto first = start(payroll);
        auto second = start(payroll, {}, other.path());
        const Finished one = finish(*first);
        const Finished two = finish(*second);
        const QString context = u"%1: first %2: %3%4; second %5: %6%7"_s.arg(month)
                                    .arg(one.status).arg(one.out, one.err)
                                    .arg(two.status).arg(two.out, two.err);
        // Exactly one of the pair must succeed and the other must exit with 2, in either order.
        QVERIFY2(QList<int>({one.status, two.status}) == QList<int>({0, 2}) ||
                     QList<int>({one.status, two.status}) == QList<int>({2, 0}),
                 qPrintable(context));
        const Finished& done = one.status == 0 ? one : two;
        const Finished& refused = one.status == 0 ? two : one;
        QCOMPARE(paid.match(done.out).captured(1).toLongLong(), records);
        QVERIFY2(refused.err.startsWith(u"%1 月已有 %2 条发放记录，未做任何改动。"_s.arg(month).arg(records)),
                 qPrintable(context));
        conn::Session cn;
        // The server holds exactly one run's payments, so the refused command added nothing.
        QCOMPARE(cn->integer(u"SELECT count(*) FROM 工资发放表 WHERE 月度 = ?"_s, {month}), records);
    }
}

void TestCommandRaces::killedCommandClearedByTheNext_data()
{
    QTest::addColumn<QStringList>("killed");
    QTest::addColumn<QStringList>("next");
    // The next command's single error line must contain this text.
    QTest::addColumn<QString>("said"); // a part of the line on standard error
    const QStringList backup{u"--user"_s, u"admin"_s, u"--backup"_s};
    // The killed creation builds 100000 employees, which gives the poll time to catch a
    // half-written file. The following creation builds only 5.
    QTest::newRow("a creation") << QStringList{u"--init-demo"_s, u"--employees"_s, u"100000"_s}
                                << QStringList{u"--init-demo"_s, u"--employees"_s, u"5"_s} << u"data/.creating-"_s;
    QTest::newRow("a backup") << backup << backup << u"backup/."_s;
    // `{backup}` is replaced by a real backup path before the command runs.
    QTest::newRow("a restore") << QStringList{u"--user"_s, u"admin"_s, u"--restore"_s, u"{backup}"_s} << backup
                               << u".part"_s;
}

void TestCommandRaces::killedCommandClearedByTheNext()
{
    QFETCH(QStringList, killed);
    QFETCH(QStringList, next);
    QFETCH(QString, said);
    TestHome home(TestHome::Empty);
    ProgramHome::ensureFolders();
    const bool creating = killed.contains(u"--init-demo"_s);
    // A killed creation makes the data file itself, so demo data is built only for the backup and
    // restore rows.
    if (!creating) {
        DemoCompany::create(ProgramHome::dataFile(), ProgramHome::databasePassword(), {20000, 1, QDate(2026, 12, 13)});
        killed.replaceInStrings(u"{backup}"_s, Backup::makeBackup(QDate(2026, 12, 12)));
        QVERIFY(!conn::currentConnection()); // nothing stays open between actions
    }
    // Killed the moment it has a file half written.
    auto process = start(killed);
    QDeadlineTimer deadline(60000);
    // Polls every millisecond, for up to 60 s, until a half-made file appears or the process exits
    // on its own.
    while (halfMadeFiles().isEmpty() && !deadline.hasExpired() && process->state() != QProcess::NotRunning)
        QTest::qSleep(1);
    process->kill();
    process->waitForFinished();
    // If no half-made file was ever seen, the command finished before the kill and the case proves
    // nothing.
    QVERIFY2(!halfMadeFiles().isEmpty(), "the command ended before it could be killed midway");

    // The next command must succeed and report the cleanup on exactly one error line. After it no
    // half-made file or lock file may remain, and the data file must give no reason to refuse a
    // restore.
    const Finished cleared = finish(*start(next));
    QCOMPARE(cleared.status, 0);
    const QStringList lines = cleared.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(u"已删除被中断的程序留下的文件："_s), qPrintable(cleared.err));
    QVERIFY2(lines.first().contains(said), qPrintable(cleared.err));
    QCOMPARE(halfMadeFiles(), QStringList());
    QVERIFY(!QFile::exists(ProgramHome::lockFile()));
    QCOMPARE(Backup::whyNotRestorable(ProgramHome::dataFile()).value_or(QString()), QString());
}

void TestCommandRaces::fullDisk_data()
{
    QTest::addColumn<QString>("command");
    // An empty value makes home.file return the home itself.
    QTest::addColumn<QString>("full");     // the folder whose disk fills up; empty: the whole home
    QTest::addColumn<qint64>("room");      // bytes it still takes
    QTest::newRow("a restore, no room for the safety copy") << u"--restore"_s << u"backup"_s << qint64(0);
    QTest::newRow("a restore, the safety copy cut short") << u"--restore"_s << u"backup"_s << qint64(1000000);
    QTest::newRow("a restore, no room for the new file") << u"--restore"_s << u"data"_s << qint64(0);
    QTest::newRow("a restore, the new file cut short") << u"--restore"_s << u"data"_s << qint64(1000000);
    QTest::newRow("a restore, no room for the lock") << u"--restore"_s << QString() << qint64(0);
    QTest::newRow("a backup") << u"--backup"_s << u"backup"_s << qint64(0);
    QTest::newRow("a backup cut short") << u"--backup"_s << u"backup"_s << qint64(1000000);
}

void TestCommandRaces::fullDisk()
{
    QFETCH(QString, command);
    QFETCH(QString, full);
    QFETCH(qint64, room);
    TestHome home(TestHome::Empty);
    ProgramHome::ensureFolders();
    DemoCompany::create(ProgramHome::dataFile(), ProgramHome::databasePassword(), {3000, 1, QDate(2026, 12, 13)});
    const QString chosen = home.file(u"chosen.bak"_s);
    // The chosen backup is moved outside the backup folder, and the folder is emptied. Any file
    // found there at the end was then written by the command under test.
    QVERIFY(QFile::copy(Backup::makeBackup(QDate(2026, 12, 12)), chosen));
    QVERIFY(QDir(ProgramHome::backupDir()).removeRecursively());
    ProgramHome::ensureFolders();
    QVERIFY(!conn::currentConnection()); // nothing stays open between actions
    QFile data(ProgramHome::dataFile());
    QVERIFY(data.open(QIODevice::ReadOnly));
    // These bytes must be unchanged after the failed command.
    const QByteArray before = data.readAll();
    data.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The preloaded library receives the folder to fill and the bytes still allowed through the
    // two variables set below.
    environment.insert(u"LD_PRELOAD"_s, QStringLiteral(HRPAY_FULL_DISK));
    environment.insert(u"HRPAY_TEST_FULL_UNDER"_s, home.file(full));
    environment.insert(u"HRPAY_TEST_FULL_AFTER"_s, QString::number(room));
    QStringList arguments{u"--user"_s, u"admin"_s, command};
    if (command == u"--restore"_s)
        arguments << chosen;
    const Finished run = finish(*start(arguments, environment));
    // Every row must fail with exit code 1 and report a disk-space message, never a bare "Unknown
    // error".
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(u"磁盘空间不足"_s), qPrintable(run.err));
    QVERIFY(!run.err.contains(u"Unknown error"_s));
    QVERIFY(data.open(QIODevice::ReadOnly));
    QCOMPARE(data.readAll(), before);
    QCOMPARE(halfMadeFiles(), QStringList());
    const QStringList backups = QDir(ProgramHome::backupDir()).entryList(QDir::Files);
    // Only when the data folder is the full one may a single file remain in the backup folder.
    QVERIFY2(backups.isEmpty() || (full == u"data"_s && backups.size() == 1), qPrintable(backups.join(u", "_s)));
}

// The tests run without a GUI application object.
QTEST_GUILESS_MAIN(TestCommandRaces)
#include "TestCommandRaces.moc"
