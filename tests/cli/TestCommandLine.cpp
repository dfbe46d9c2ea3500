// The headless commands that write files or replace the database.
#include "cli/Command.h"
#include "cli/CommandLine.h"
#include "core/Backup.h"
#include "core/Connection.h"
#include "core/HomeLock.h"
#include "core/ProgramHome.h"
#include "core/Schema.h"
#include "core/audit/AuditLog.h"
#include "core/payroll/InsuranceDb.h"
#include "core/payroll/PayrollDb.h"
#include "core/payroll/TaxDb.h"
#include "core/users/OperatorsDb.h"
#include "export/WorkbookTemplate.h"
#include "support/TestHome.h"
#include "support/Workbooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Holds one headless run's exit status and all it printed; status starts at -1 so a result that
// never ran cannot pass as 0, 1 or 2.
struct Run {
    int status = -1;
    QString out, err;
};

// Runs the parsed arguments headless. Standard input is the password plus a newline, argv[0] is
// hrpay and today is fixed at 2026-12-13, which is why a backup made by a run is named "2026-12-13
// 备份卡.bak" in payrollRun. The default password is the one admin uses throughout these tests.
Run run(const QStringList& arguments, const QString& password = u"secret1"_s)
{
    Run result;
    QString input = password + u'\n';
    QTextStream in(&input), out(&result.out), err(&result.err);
    result.status = CommandLine::runHeadless(CommandLine::parse(QStringList{u"hrpay"_s} + arguments), in, out, err,
                                             QDate(2026, 12, 13));
    return result;
}

// Arguments for admin's archive export to out; force appends --force, which exportTargets needs to
// overwrite an existing workbook.
QStringList exportTo(const QString& out, bool force = false)
{
    QStringList arguments{u"--user"_s, u"admin"_s, u"--export"_s, u"archive"_s, u"--out"_s, out};
    if (force)
        arguments << u"--force"_s;
    return arguments;
}

} // namespace

// Each _data slot supplies rows, and the test of the same name runs once for each of them.
class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusedArguments_data();
    void refusedArguments();
    void acceptedArguments_data();
    void acceptedArguments();
    void helpListsTheReadmeCommands();
    void serverInitFillsOnlyAnEmptyServerDatabase();
    void demoOnAnEmptyServer();
    void loadMovesADeskHomeToAServer();
    void exportTargets_data();
    void exportTargets();
    void restore_data();
    void restore();
    void payrollExports_data();
    void payrollExports();
    void auditExport_data();
    void auditExport();
    void payrollRun();
    void insuranceBases();
    void taxImports();
    void sumsBeyondRangeRefused_data();
    void sumsBeyondRangeRefused();
    void wrongPasswordsSlowHeadlessAnswers();
    void importArchive_data();
    void importArchive();
    void importArchiveWithEntrySheets();
};

namespace {
// All three end with an option whose value each row appends, so a row states only the value under
// test.
const QStringList kPayroll{u"--user"_s, u"admin"_s, u"--payroll"_s, u"--month"_s};
const QStringList kSummary{u"--user"_s, u"admin"_s, u"--export"_s, u"summary"_s, u"--out"_s, u"s.xlsx"_s, u"--year"_s};
const QStringList kDemo{u"--init-demo"_s, u"--employees"_s};
} // namespace

// Each value is matched whole; whatever does not match, or comes twice, is refused before anything
// is read or written.
void TestCommandLine::refusedArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message"); // a part of what is said
    // The edges are 190001 and 210012, which acceptedArguments accepts, against 189912 and 210101
    // here. Whitespace, a carriage return, a sign or full-width digits are refused, not trimmed or
    // converted.
    const struct {
        const char* row;
        QString value;
    } months[] = {{"month, trailing newline", u"202701\n"_s}, {"month, leading blank", u" 202701"_s},
                  {"month, trailing blank", u"202701 "_s},     {"month 13", u"202613"_s},
                  {"month 00", u"202600"_s},                   {"month, five digits", u"20261"_s},
                  {"month, seven digits", u"2026011"_s},       {"month, full-width digits", u"２０２６０１"_s},
                  {"month, signed", u"+20261"_s},              {"month, letters", u"abcdef"_s},
                  {"month, empty", QString()},                 {"month, year 1899", u"189912"_s},
                  {"month, year 2101", u"210101"_s},           {"month, CR", u"202601\r"_s}};
    for (const auto& m : months)
        QTest::newRow(m.row) << (kPayroll + QStringList{m.value}) << u"--month 的值"_s;
    // Years are held to four plain digits, with 1899 and 2101 refused at the edges.
    const struct {
        const char* row;
        QString value;
    } years[] = {{"year 20", u"20"_s},          {"year empty", QString()},   {"year abc", u"abc"_s},
                 {"year 0", u"0"_s},            {"year -1", u"-1"_s},        {"year 99999", u"99999"_s},
                 {"year newline", u"2026\n"_s}, {"year blank", u" 2026"_s}, {"year 1899", u"1899"_s},
                 {"year 2101", u"2101"_s},      {"year full-width", u"２０２６"_s}};
    for (const auto& y : years)
        QTest::newRow(y.row) << (kSummary + QStringList{y.value}) << u"--year 的值"_s;
    // --employees takes a plain decimal count: 0 and 1000001 are refused while acceptedArguments
    // takes 1000000, and an exponent, a full-width zero or a value past 64 bits fails just like
    // letters. The row name writes a newline as \n so it stays printable.
    for (const QString& n : {u"0"_s, u"-1"_s, u"1e3"_s, u"12\n"_s, u" 12"_s, u"1000001"_s, u"99999999999999999999"_s,
                             QString(), u"12abc"_s, u"０"_s})
        QTest::newRow(qPrintable(u"employees "_s + QString(n).replace(u'\n', u"\\n"_s))) << (kDemo + QStringList{n}) << u"--employees 的值"_s;
    // Repetition is refused even when each copy would be valid, for values, switches and --user
    // alike.
    QTest::newRow("month twice") << (kPayroll + QStringList{u"202612"_s, u"--month"_s, u"202001"_s})
                                 << u"--month 只能给一次"_s;
    QTest::newRow("switch twice") << (kPayroll + QStringList{u"202612"_s, u"--income-tax"_s, u"--income-tax"_s})
                                  << u"--income-tax 只能给一次"_s;
    QTest::newRow("user twice") << (kPayroll + QStringList{u"202612"_s, u"--user"_s, u"x"_s}) << u"--user 只能给一次"_s;
    // --backup and --restore together fail because a call runs one command only.
    QTest::newRow("two commands") << QStringList{u"--user"_s, u"admin"_s, u"--backup"_s, u"--restore"_s, u"x.bak"_s}
                                  << u"一次只能执行一个命令"_s;
    // --year belongs to --insurance-bases and --export summary, so beside --payroll it is refused
    // before anything runs.
    QTest::newRow("option of another command")
        << (kPayroll + QStringList{u"202612"_s, u"--year"_s, u"2026"_s}) << u"--year 只能与 --insurance-bases、--export summary"_s;
    QTest::newRow("option without a command") << QStringList{u"--month"_s, u"202612"_s} << u"--month 只能与"_s;
    QTest::newRow("month missing") << QStringList{u"--user"_s, u"admin"_s, u"--payroll"_s} << u"需要 --month"_s;
    QTest::newRow("user missing") << QStringList{u"--backup"_s} << u"--backup 需要用 --user"_s;
    // --init-demo takes no --user, so giving one is refused.
    QTest::newRow("user where none is needed") << QStringList{u"--user"_s, u"admin"_s, u"--init-demo"_s}
                                               << u"--user 只能与"_s;
    QTest::newRow("no such export") << QStringList{u"--user"_s, u"a"_s, u"--export"_s, u"everything"_s}
                                    << u"--export 只支持"_s;
    QTest::newRow("by nonsense") << (kSummary + QStringList{u"2026"_s, u"--by"_s, u"colour"_s}) << u"--by 的值"_s;
    QTest::newRow("empty restore") << QStringList{u"--user"_s, u"a"_s, u"--restore"_s, QString()}
                                   << u"--restore 需要"_s;
    QTest::newRow("empty home") << QStringList{u"--home"_s, u" "_s} << u"--home 不能为空"_s;
    // An unknown option is named in the error, so the misspelling itself appears in the text.
    QTest::newRow("unknown option") << QStringList{u"--bakup"_s} << u"bakup"_s;
    // --backup takes no value, so now is a stray argument.
    QTest::newRow("stray argument") << QStringList{u"--backup"_s, u"now"_s} << u"now"_s;
    // --from is checked like --month, so 202613 fails.
    QTest::newRow("bases from month 13")
        << QStringList{u"--user"_s, u"a"_s, u"--insurance-bases"_s, u"--from"_s, u"202613"_s, u"--year"_s, u"2025"_s}
        << u"--from 的值"_s;
    QTest::newRow("import without a file") << QStringList{u"--user"_s, u"a"_s, u"--import"_s, u"archive"_s}
                                           << u"--import archive 需要 FILE"_s;
    // --import archive takes a single FILE; a second one is reported as unrecognised.
    QTest::newRow("import of two files")
        << QStringList{u"--user"_s, u"a"_s, u"--import"_s, u"archive"_s, u"a.csv"_s, u"b.csv"_s} << u"无法识别的参数：b.csv"_s;
    // The month rule differs by kind: payments require --month, salaries refuse it.
    QTest::newRow("import payments without a month")
        << QStringList{u"--user"_s, u"a"_s, u"--import"_s, u"payments"_s, u"a.csv"_s} << u"需要 --month"_s;
    QTest::newRow("salaries for a month")
        << QStringList{u"--user"_s, u"a"_s, u"--import"_s, u"salaries"_s, u"a.csv"_s, u"--month"_s, u"202601"_s}
        << u"--month 只能与"_s;
    QTest::newRow("no such import") << QStringList{u"--user"_s, u"a"_s, u"--import"_s, u"photos"_s, u"a.csv"_s}
                                    << u"--import 只支持"_s;
    QTest::newRow("bases without a year")
        << QStringList{u"--user"_s, u"a"_s, u"--insurance-bases"_s, u"--from"_s, u"202607"_s} << u"需要 --year"_s;
}

// Every refusal here returns 2, with the expected message anywhere in standard error and nothing
// on standard output.
void TestCommandLine::refusedArguments()
{
    QFETCH(const QStringList, arguments);
    QFETCH(QString, message);
    TestHome home(TestHome::Empty);
    const Run result = run(arguments);
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
    QVERIFY(QDir(home.path()).isEmpty()); // nothing was made
}

void TestCommandLine::acceptedArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("command");
    QTest::newRow("month") << (kPayroll + QStringList{u"202601"_s}) << u"--payroll"_s;
    QTest::newRow("first month") << (kPayroll + QStringList{u"190001"_s, u"--income-tax"_s}) << u"--payroll"_s;
    QTest::newRow("last month") << (kPayroll + QStringList{u"210012"_s}) << u"--payroll"_s;
    // Options may also be written as --name=value.
    QTest::newRow("year, =") << QStringList{u"--user=admin"_s, u"--export=summary"_s, u"--year=2026"_s,
                                            u"--out=s.xlsx"_s, u"--by=employee"_s}
                             << u"--export summary"_s;
    // 1000000 employees is accepted, where refusedArguments refuses 1000001.
    QTest::newRow("employees") << (kDemo + QStringList{u"1000000"_s, u"--months"_s, u"120"_s}) << u"--init-demo"_s;
    QTest::newRow("version") << QStringList{u"--version"_s} << u"--version"_s;
    // The FILE operand may stand between switches.
    QTest::newRow("import, file first") << QStringList{u"--user"_s, u"a"_s, u"--import"_s, u"archive"_s, u"--update"_s,
                                                       u"a.csv"_s, u"--skip-bad"_s}
                                        << u"--import archive"_s;
    QTest::newRow("import payments") << QStringList{u"--user"_s, u"a"_s, u"--import"_s, u"payments"_s, u"a.csv"_s,
                                                    u"--month"_s, u"202601"_s}
                                     << u"--import payments"_s;
}

// Only parses: no home is set up and nothing runs, so these rows check the parser's verdict and
// the command it picked, by that command's title.
void TestCommandLine::acceptedArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, command);
    const CommandLine::Options options = CommandLine::parse(QStringList{u"hrpay"_s} + arguments);
    QCOMPARE(options.error, QString());
    QVERIFY(options.command);
    QCOMPARE(options.command->title(), command);
}

// --help and -h print every command the README lists, and the README lists every command.
void TestCommandLine::helpListsTheReadmeCommands()
{
    // Both spellings must print exactly helpText with status 0, even with --home set to a path
    // named /nowhere.
    for (const QString& option : {u"--help"_s, u"-h"_s}) {
        const Run help = run({u"--home"_s, u"/nowhere"_s, option});
        QCOMPARE(help.status, 0);
        QCOMPARE(help.out, CommandLine::helpText());
    }
    QFile readme(QStringLiteral(HRPAY_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // The commands are read from the first ```sh block after the administrators' heading; adding 6
    // skips that block's opening marker and its newline, and the block ends at the next ```.
    const qsizetype from = text.indexOf(u"## Commands for administrators"_s);
    const qsizetype start = text.indexOf(u"```sh\n"_s, from) + 6;
    QStringList listed;
    // Each listed line keeps only what comes before a #, with whitespace collapsed, so remarks in
    // the README do not count.
    for (const QString& line : text.mid(start, text.indexOf(u"```"_s, start) - start).split(u'\n', Qt::SkipEmptyParts))
        listed << line.section(u'#', 0, 0).simplified();
    QStringList printed;
    // From the help, every line starting with hrpay -- except the help line itself; the two lists
    // must match in order as well as content.
    for (const QString& line : CommandLine::helpText().split(u'\n'))
        if (line.startsWith(u"hrpay --"_s) && !line.startsWith(u"hrpay --help"_s))
            printed << line;
    QCOMPARE(listed, printed);
}

void TestCommandLine::serverInitFillsOnlyAnEmptyServerDatabase()
{
    const QStringList init{u"--user"_s, u"主管"_s, u"--server-init"_s, u"--company"_s, u"新公司"_s};
    {
        TestHome desk(TestHome::Empty); // the embedded engine: nothing to do on a server
        // On the embedded engine the command is refused, and no data file appears.
        const Run refused = run(init, u"pw123456"_s);
        QCOMPARE(refused.status, 2);
        QVERIFY2(refused.err.startsWith(u"--server-init 只用于数据库服务器"_s), qPrintable(refused.err));
        QVERIFY(!QFile::exists(ProgramHome::dataFile()));
    }
    // Everything after this point uses a PostgreSQL server database.
    SKIP_WITHOUT_SERVER(TestEngine::PostgreSql);
    {
        TestHome taken(TestHome::OnServer); // its database already holds the test company
        const Run refused = run(init, u"pw123456"_s);
        QCOMPARE(refused.status, 2);
        // The error lists some of the tables already there, so only its start and end are fixed.
        QVERIFY2(refused.err.startsWith(u"该数据库中已经有数据表（专项附加扣除、"_s) &&
                     refused.err.endsWith(u"等），只能在空数据库中建立本程序的数据表。\n"_s),
                 qPrintable(refused.err));
        // --init-demo is refused on the same non-empty database too.
        const Run demo = run(kDemo + QStringList{u"3"_s});
        QCOMPARE(demo.status, 2);
        QVERIFY2(demo.err.startsWith(u"演示数据创建失败：该数据库中已经有数据表"_s), qPrintable(demo.err));
        conn::Session cn;
        // The refusals changed nothing: the only operator is still admin and no employee rows
        // exist.
        QCOMPARE(cn->texts(u"SELECT czy FROM 系统用户表"_s), QStringList{u"admin"_s});
        QCOMPARE(cn->integer(u"SELECT count(*) FROM 基础档案表"_s), 0);
    }
    TestHome home(TestHome::EmptyOnServer);
    QCOMPARE(run(init, QString()).status, 2); // every right under no password: refused
    // With a password the same call succeeds on the empty server database.
    const Run made = run(init, u"pw123456"_s);
    QCOMPARE(made.err, QString());
    QCOMPARE(made.status, 0);
    QCOMPARE(made.out, u"已在数据库服务器上建立本程序的数据表，操作员 主管 拥有全部权限。\n"_s);
    // The local data file stays absent in a server home.
    QVERIFY(!QFile::exists(ProgramHome::dataFile()));
    // The new operator logs in with the given password and holds Schema::kAllRights, and
    // Schema::missingParts finds nothing lacking in the created tables.
    QVERIFY(OperatorsDb::checkPassword(u"主管"_s, u"pw123456"_s));
    QCOMPARE(OperatorsDb::operatorRights(u"主管"_s), QString::fromLatin1(Schema::kAllRights));
    conn::Session cn;
    QCOMPARE(cn->text(u"SELECT 公司名称 FROM 公司信息"_s), u"新公司"_s);
    QCOMPARE(Schema::missingParts(*cn).value_or(QString()), QString());
    QCOMPARE(run(init, u"pw123456"_s).status, 2); // once only
}

// The demo company in an empty server database, as in an empty home: the same rows.
void TestCommandLine::demoOnAnEmptyServer()
{
    SKIP_WITHOUT_SERVER(TestEngine::PostgreSql);
    // Eight figures joined into one string, so a single comparison covers all these tables, the
    // tax sum and the highest 编号.
    const QString counts = u"SELECT (SELECT count(*) FROM 基础档案表) || ' ' || (SELECT count(*) FROM 家庭成员表) || ' ' || "
                           u"(SELECT count(*) FROM 工资管理表) || ' ' || (SELECT count(*) FROM 工资发放表) || ' ' || "
                           u"(SELECT sum(代扣税) FROM 工资发放表) || ' ' || (SELECT count(*) FROM 社保公积金缴费) || ' ' || "
                           u"(SELECT count(*) FROM 缴费基数) || ' ' || (SELECT max(编号) FROM 基础档案表)"_s;
    QString onDesk;
    {
        TestHome desk(TestHome::Empty);
        // The same demo size, 30 employees over 2 months, is first made in an embedded home to get
        // the expected figures.
        QCOMPARE(run(kDemo + QStringList{u"30"_s, u"--months"_s, u"2"_s}).status, 0);
        conn::Session cn;
        onDesk = cn->text(counts);
    }
    TestHome home(TestHome::EmptyOnServer);
    const Run made = run(kDemo + QStringList{u"30"_s, u"--months"_s, u"2"_s});
    QCOMPARE(made.err, QString());
    QCOMPARE(made.status, 0);
    QVERIFY2(made.out.startsWith(u"演示公司已创建：数据库服务器上的数据库 hrpay_test_"_s), qPrintable(made.out));
    QVERIFY(!QFile::exists(ProgramHome::dataFile()));
    QVERIFY(OperatorsDb::checkPassword(u"admin"_s, u"demo1234"_s));
    conn::Session cn;
    QCOMPARE(cn->text(counts), onDesk);
    QCOMPARE(Schema::missingParts(*cn).value_or(QString()), QString());
}

// A desk home's backup loads into an empty server database, whose home then works with it.
void TestCommandLine::loadMovesADeskHomeToAServer()
{
    TestHome desk;
    desk.addEmployee(u"0001"_s, u"甲"_s, u"正式职工"_s);
    const Run backedUp = run({u"--user"_s, u"admin"_s, u"--backup"_s});
    QCOMPARE(backedUp.status, 0);
    // The backup command prints the backup's path, which becomes --load's argument below.
    const QString backup = backedUp.out.trimmed();
    // In a desk home --load is refused, before the server part starts.
    const Run onDesk = run({u"--load"_s, backup});
    QCOMPARE(onDesk.status, 2);
    QVERIFY2(onDesk.err.startsWith(u"--load 只用于数据库服务器"_s), qPrintable(onDesk.err));
    SKIP_WITHOUT_SERVER(TestEngine::PostgreSql);

    TestHome server(TestHome::EmptyOnServer);
    const Run loaded = run({u"--load"_s, backup});
    QCOMPARE(loaded.err, QString());
    QCOMPARE(loaded.status, 0);
    qint64 rows = 0;
    int tables = 0;
    {
        conn::Session cn;
        // Rows are counted over every table in Schema::tableNames and must match the figure the
        // command printed.
        for (const QString& table : Schema::tableNames())
            rows += cn->integer(u"SELECT count(*) FROM %1"_s.arg(table));
        tables = int(Schema::tableNames().size());
        QCOMPARE(cn->texts(u"SELECT 姓名 FROM 基础档案表"_s), QStringList{u"甲"_s});
    }
    QCOMPARE(loaded.out, u"备份已载入数据库服务器上的数据库 %1：%2 张表，共 %3 行，核对无误。\n"_s.arg(
                             DatabaseSettings::server().dbname, QString::number(tables), QString::number(rows)));
    // A second load into the now filled database is refused.
    const Run again = run({u"--load"_s, backup});
    QCOMPARE(again.status, 2);
    QVERIFY2(again.err.startsWith(u"不能载入备份：该数据库中已经有数据表（"_s), qPrintable(again.err));
    // The server home works with the loaded operators and makes backups of its own.
    const Run serverBackup = run({u"--user"_s, u"admin"_s, u"--backup"_s});
    QCOMPARE(serverBackup.err, QString());
    QCOMPARE(serverBackup.status, 0);
    // whyNotRestorable giving nothing means the server home's own backup passes the restore
    // checks.
    QCOMPARE(Backup::whyNotRestorable(serverBackup.out.trimmed()).value_or(QString()), QString());
}

void TestCommandLine::exportTargets_data()
{
    QTest::addColumn<QString>("target"); // relative to the home; {outside} is a folder elsewhere
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("status");
    // Files the program itself depends on are refused even with --force: the live database, also
    // when reached through .., anything new under data/, a backup and the settings.
    QTest::newRow("the live database") << u"data/data.mdb"_s << true << 2;
    QTest::newRow("the database through ..") << u"photos/../data/data.mdb"_s << true << 2;
    QTest::newRow("a new file in data/") << u"data/x.xlsx"_s << false << 2;
    QTest::newRow("a backup") << u"backup/2026-12-13 备份卡.bak"_s << true << 2;
    QTest::newRow("the settings") << u"hrpay.ini"_s << true << 2;
    // exports is a folder; link.xlsx is a symbolic link, made in exportTargets, that points at
    // hrpay.ini.
    QTest::newRow("a folder") << u"exports"_s << true << 2;
    QTest::newRow("a link") << u"link.xlsx"_s << true << 2;
    // An existing workbook is kept unless --force is given; a new name needs no --force, but its
    // folder must exist.
    QTest::newRow("an existing workbook") << u"old.xlsx"_s << false << 2;
    QTest::newRow("an existing workbook, --force") << u"old.xlsx"_s << true << 0;
    QTest::newRow("a new name") << u"new.xlsx"_s << false << 0;
    QTest::newRow("a folder that is not there") << u"nowhere/new.xlsx"_s << false << 2;
}

void TestCommandLine::exportTargets()
{
    QFETCH(QString, target);
    QFETCH(bool, force);
    QFETCH(int, status);
    TestHome home;
    home.addEmployee(u"0001"_s, u"甲"_s, u"正式职工"_s);
    // This backup, dated 2026-12-13, must be the only file in the backup folder at the end.
    Backup::makeBackup(QDate(2026, 12, 13));
    // hrpay.ini must still read keep at the end, whichever target was chosen, even when it was
    // reached through link.xlsx.
    for (const char* name : {"hrpay.ini", "old.xlsx"}) {
        QFile file(home.file(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    QVERIFY(QFile::link(home.file(u"hrpay.ini"_s), home.file(u"link.xlsx"_s)));
    QVERIFY(!conn::currentConnection()); // nothing stays open between actions
    // A byte copy of the database lets a refused export prove that it changed nothing.
    const QByteArray database = home.databaseBytes();

    const Run result = run(exportTo(home.file(target), force));
    QCOMPARE(result.status, status);
    if (status == 0) {
        // The database gains the export's entry, its data stays as it was.
        const TextTableModel::Rows entries = AuditLog::entries({});
        QCOMPARE(entries.size(), std::size_t(1));
        QCOMPARE(entries.text(0, 6), u"导出"_s);
        QCOMPARE(entries.text(0, 7), u"1 人，写入 "_s + QDir::toNativeSeparators(home.file(target)));
        QCOMPARE(rowsOf(*conn::Session(), u"SELECT 编号, 姓名 FROM 基础档案表"_s).size(), 1);
    } else {
        QCOMPARE(home.databaseBytes(), database);
    }
    QCOMPARE(QDir(ProgramHome::backupDir()).entryList(QDir::Files), QStringList{u"2026-12-13 备份卡.bak"_s});
    QFile settings(home.file(u"hrpay.ini"_s));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QCOMPARE(settings.readAll(), QByteArray("keep"));
    if (status == 0) {
        // The written file must pass ownerOnly, and row 3, column 2 of its first sheet holds the
        // one employee's name.
        QVERIFY(ownerOnly(home.file(target)));
        QCOMPARE(Workbook::readFirstSheet(home.file(target)).value(3).value(2).text, u"甲"_s);
    } else {
        QVERIFY(!result.err.isEmpty());
    }
    QVERIFY(QDir(home.file(u"tmp"_s)).entryList(QDir::Files).isEmpty()); // nothing left half-made
}

void TestCommandLine::restore_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("file"); // "backup", "broken" or "missing"
    QTest::addColumn<bool>("homeInUse");
    QTest::addColumn<int>("status");
    QTest::newRow("restored") << u"admin"_s << u"secret1"_s << u"backup"_s << false << 0;
    QTest::newRow("wrong password") << u"admin"_s << u"nope"_s << u"backup"_s << false << 2;
    // 录入员 gets rights 111110 in restore, lacking only the right of the sixth character.
    QTest::newRow("without the sixth right") << u"录入员"_s << u"pw"_s << u"backup"_s << false << 2;
    QTest::newRow("program running") << u"admin"_s << u"secret1"_s << u"backup"_s << true << 2;
    // A refused restore exits with 2; a backup that cannot be read gives 1.
    QTest::newRow("broken backup") << u"admin"_s << u"secret1"_s << u"broken"_s << false << 1;
    QTest::newRow("missing backup") << u"admin"_s << u"secret1"_s << u"missing"_s << false << 1;
}

void TestCommandLine::restore()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, file);
    QFETCH(bool, homeInUse);
    QFETCH(int, status);
    TestHome home;
    home.addOperator(u"录入员"_s, u"pw"_s, u"111110"_s);
    // The backup is taken before employee 0009 is added, so a true restore must remove that
    // employee again.
    const QString backup = Backup::makeBackup(QDate(2026, 1, 1));
    home.addEmployee(u"0009"_s, u"后来的人"_s, u"正式职工"_s);
    QString chosen = backup;
    // A file of 4096 x bytes is not a readable backup.
    if (file == u"broken"_s) {
        chosen = home.file(u"broken.bak"_s);
        QFile broken(chosen);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, 'x'));
    } else if (file == u"missing"_s) {
        chosen = home.file(u"none.bak"_s);
    }
    QVERIFY(!conn::currentConnection()); // nothing stays open between actions
    const QByteArray before = home.databaseBytes();
    std::unique_ptr<QLockFile> running;
    if (homeInUse)
        running = HomeLock::acquire();

    const Run result = run({u"--user"_s, user, u"--restore"_s, chosen}, password);
    QCOMPARE(result.status, status);
    if (status == 0) {
        // An empty differenceFromRestored means the database matches the backup again.
        QCOMPARE(home.differenceFromRestored(backup), QString());
        // The replaced database is kept, and says so.
        const QStringList kept = QDir(ProgramHome::backupDir()).entryList({u"*还原前自动保存.bak"_s}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QVERIFY(result.out.contains(kept.first()));
    } else {
        // A refusal or failure leaves the database bytes as they were and keeps no pre-restore
        // copy.
        QCOMPARE(home.databaseBytes(), before);
        QVERIFY(!result.err.isEmpty());
        QVERIFY(QDir(ProgramHome::backupDir()).entryList({u"*还原前自动保存.bak"_s}, QDir::Files).isEmpty());
    }
}

void TestCommandLine::payrollExports_data()
{
    QTest::addColumn<QStringList>("arguments"); // after --export
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("cell"); // row 4, column 1 of the workbook when written
    QTest::newRow("payments") << QStringList{u"payments"_s, u"--month"_s, u"202603"_s} << u"admin"_s << 0 << u"甲"_s;
    // 录入员 has rights 101111 in payrollExports, without the second character's right, which these
    // rows call the payroll right.
    QTest::newRow("payments without the payroll right")
        << QStringList{u"payments"_s, u"--month"_s, u"202603"_s} << u"录入员"_s << 2 << QString();
    QTest::newRow("no such month") << QStringList{u"payments"_s, u"--month"_s, u"202613"_s} << u"admin"_s << 2
                                   << QString();
    QTest::newRow("month missing") << QStringList{u"payments"_s} << u"admin"_s << 2 << QString();
    QTest::newRow("salaries") << QStringList{u"salaries"_s} << u"admin"_s << 0 << u"乙"_s;
    // The bank list is checked in row 1, where its title with the company name stands.
    QTest::newRow("bank list") << QStringList{u"bank"_s, u"--month"_s, u"202603"_s} << u"admin"_s << 0
                               << u"测试公司代发工资清单"_s;
    QTest::newRow("bank list without a month") << QStringList{u"bank"_s} << u"admin"_s << 2 << QString();
    QTest::newRow("summary by unit") << QStringList{u"summary"_s, u"--year"_s, u"2026"_s} << u"admin"_s << 0
                                     << u"总厂"_s;
    QTest::newRow("summary by employee")
        << QStringList{u"summary"_s, u"--year"_s, u"2026"_s, u"--by"_s, u"employee"_s} << u"admin"_s << 0 << u"总厂"_s;
    // A quote inside --year is refused like any other non-digit.
    QTest::newRow("summary of a quote") << QStringList{u"summary"_s, u"--year"_s, u"20'6"_s} << u"admin"_s << 2
                                        << QString();
    QTest::newRow("summary by nonsense")
        << QStringList{u"summary"_s, u"--year"_s, u"2026"_s, u"--by"_s, u"colour"_s} << u"admin"_s << 2 << QString();
    // A month without recorded shares: only the 合计 row.
    QTest::newRow("insurance detail") << QStringList{u"insurance"_s, u"--month"_s, u"202603"_s} << u"admin"_s << 0
                                      << u"合计"_s;
    QTest::newRow("insurance detail without the payroll right")
        << QStringList{u"insurance"_s, u"--month"_s, u"202603"_s} << u"录入员"_s << 2 << QString();
    QTest::newRow("labour cost") << QStringList{u"labour-cost"_s, u"--year"_s, u"2026"_s} << u"admin"_s << 0
                                 << u"总厂"_s;
    // labour-cost takes a year only, so 202603 is refused.
    QTest::newRow("labour cost of a month") << QStringList{u"labour-cost"_s, u"--year"_s, u"202603"_s} << u"admin"_s
                                            << 2 << QString();
    // The client's import: headings in row 1.
    QTest::newRow("tax filing") << QStringList{u"tax-filing"_s, u"--month"_s, u"202603"_s} << u"admin"_s << 0
                                << u"工号"_s;
    QTest::newRow("tax filing of the bonuses")
        << QStringList{u"tax-filing"_s, u"--month"_s, u"202603"_s, u"--bonuses"_s} << u"admin"_s << 0 << u"工号"_s;
    QTest::newRow("tax filing without the payroll right")
        << QStringList{u"tax-filing"_s, u"--month"_s, u"202603"_s} << u"录入员"_s << 2 << QString();
}

void TestCommandLine::payrollExports()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, user);
    QFETCH(int, status);
    QFETCH(QString, cell);
    TestHome home;
    home.addOperator(u"录入员"_s, u"pw"_s, u"101111"_s);
    PayrollDb::Payment payment;
    payment.month = u"202603"_s;
    payment.name = u"甲"_s;
    payment.unit = u"总厂"_s;
    // 123456 cents is 1,234.56.
    payment.amounts.postPay = Money::fromCents(123456);
    PayrollDb::addPayment(payment);
    PayrollDb::SalaryRecord record;
    record.name = u"乙"_s;
    PayrollDb::saveSalaryRecord(record);
    const QString out = home.file(u"payroll.xlsx"_s);
    const Run result = run(QStringList{u"--user"_s, user, u"--export"_s} + arguments + QStringList{u"--out"_s, out},
                           user == u"admin"_s ? u"secret1"_s : u"pw"_s);
    QCOMPARE(result.status, status);
    // The output file exists exactly when the export succeeded.
    QCOMPARE(QFile::exists(out), status == 0);
    // Bank lists and tax filings are checked in row 1, the other exports in row 4.
    if (status == 0 && (arguments.first() == u"bank"_s || arguments.first() == u"tax-filing"_s))
        QCOMPARE(Workbook::readFirstSheet(out).value(1).value(1).text, cell);
    else if (status == 0)
        QCOMPARE(Workbook::readFirstSheet(out).value(4).value(1).text, cell);
    else
        QVERIFY(!result.err.isEmpty());
}

void TestCommandLine::auditExport_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // the beginning of the error text
    // Rows use today's date because the payment the test writes is logged today.
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    QTest::newRow("today") << u"admin"_s << today << today << 0 << QString();
    // 出纳 gets rights 111101, lacking the fifth character, the right to manage operators.
    QTest::newRow("without the right to manage operators") << u"出纳"_s << today << today << 2
                                                           << u"操作员“出纳”没有执行此操作的权限。"_s;
    QTest::newRow("from after to") << u"admin"_s << today << u"2000-01-01"_s << 2 << u"起始日期晚于截止日期。"_s;
    // 2026-02-30 is no real day and 202612 is a month, so both fail as --from values.
    QTest::newRow("no such day") << u"admin"_s << u"2026-02-30"_s << today << 2 << u"--from 的值"_s;
    QTest::newRow("a month") << u"admin"_s << u"202612"_s << today << 2 << u"--from 的值"_s;
    QTest::newRow("to missing") << u"admin"_s << today << QString() << 2 << u"--export audit 需要 --to"_s;
}

void TestCommandLine::auditExport()
{
    QFETCH(QString, user);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, status);
    QFETCH(QString, message);
    TestHome home;
    home.addOperator(u"出纳"_s, u"pw"_s, u"111101"_s);
    // The payment below is logged under the operator set here, which row 4, column 2 of the sheet
    // must show.
    AuditLog::setOperator(u"李会计"_s);
    PayrollDb::Payment payment;
    payment.month = u"202603"_s;
    payment.name = u"甲"_s;
    payment.amounts.postPay = Money::fromCents(123456);
    PayrollDb::addPayment(payment);
    const QString out = home.file(u"audit.xlsx"_s);
    QStringList arguments{u"--user"_s, user, u"--export"_s, u"audit"_s, u"--from"_s, from, u"--out"_s, out};
    if (!to.isNull())
        arguments << u"--to"_s << to;
    const Run result = run(arguments, user == u"admin"_s ? u"secret1"_s : u"pw"_s);
    QCOMPARE(result.status, status);
    QCOMPARE(QFile::exists(out), status == 0);
    if (status != 0) {
        QVERIFY2(result.err.startsWith(message), qPrintable(result.err));
        return;
    }
    // Standard output is the file path with native separators, then the entry count.
    QCOMPARE(result.out, QDir::toNativeSeparators(out) + u"\n审计日志 1 条\n"_s);
    const Workbook::ReadSheet sheet = Workbook::readFirstSheet(out);
    // The last 16 characters are the export time, taken from the sheet itself since it changes
    // from run to run.
    QCOMPARE(sheet.value(2).value(1).text, u"日期：%1 至 %1　　导出时间："_s.arg(from) + sheet.value(2).value(1).text.right(16));
    QCOMPARE(sheet.value(4).value(2).text, u"李会计"_s);
    QCOMPARE(sheet.value(4).value(4).text, u"工资发放表"_s);
    // A postPay of 123456 cents shows as 岗位工资 1234.56.
    QCOMPARE(sheet.value(4).value(8).text, u"月度：202603；岗位工资：1234.56"_s);
    // There is no row 5: the date range holds only the one payment entry.
    QVERIFY(!sheet.contains(5));
    // The export itself is recorded, under the operator who ran it.
    const TextTableModel::Rows entries = AuditLog::entries({});
    QCOMPARE(entries.size(), std::size_t(2));
    QCOMPARE(entries.text(1, 1), u"admin"_s);
    QCOMPARE(entries.text(1, 6), u"导出"_s);
}

void TestCommandLine::payrollRun()
{
    TestHome home;
    home.addOperator(u"录入员"_s, u"pw"_s, u"101111"_s);
    PayrollDb::SalaryRecord record;
    record.employeeId = 5;
    record.name = u"甲"_s;
    record.amounts.postPay = Money::fromCents(1500000);
    PayrollDb::saveSalaryRecord(record);
    const QStringList pay{u"--user"_s, u"admin"_s, u"--payroll"_s, u"--month"_s, u"202601"_s, u"--income-tax"_s};
    // 录入员's rights 101111 lack the payroll right, so that run is refused, and so is month 00.
    QCOMPARE(run({u"--user"_s, u"录入员"_s, u"--payroll"_s, u"--month"_s, u"202601"_s}, u"pw"_s).status, 2);
    QCOMPARE(run({u"--user"_s, u"admin"_s, u"--payroll"_s, u"--month"_s, u"202600"_s}).status, 2);
    Run result = run(pay);
    QCOMPARE(result.status, 0);
    // 15,000 earned: 10,000 taxable, 300.00 tax, 14,700.00 paid.
    QCOMPARE(result.out.trimmed(), u"202601 月工资已发放：1 条，实发合计 ¥14,700.00"_s);
    result = run(pay); // the month holds payments now
    QCOMPARE(result.status, 2);
    QVERIFY(result.err.contains(u"已有 1 条发放记录"_s));
    {
        conn::Session cn;
        // 代扣税 is stored in cents: the 300.00 tax sums to 30000.
        QCOMPARE(rowsOf(*cn, u"SELECT count(*), SUM(代扣税) FROM 工资发放表"_s).text(0, 1), u"30000"_s);
    }
    // Taking the run back: the payroll right, a backup first, then the month in one piece.
    const QStringList undo{u"--payroll"_s, u"--month"_s, u"202601"_s, u"--undo"_s};
    QCOMPARE(run(QStringList{u"--user"_s, u"录入员"_s} + undo, u"pw"_s).status, 2);
    // --income-tax is refused beside --undo.
    QCOMPARE(run(QStringList{u"--user"_s, u"admin"_s} + undo + QStringList{u"--income-tax"_s}).status, 2);
    result = run(QStringList{u"--user"_s, u"admin"_s} + undo);
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.startsWith(u"已撤销 202601 月的工资发放：删除 1 条发放记录，实发合计 ¥14,700.00。\n撤销前的数据已备份在："_s),
             qPrintable(result.out));
    // The undo's backup carries run's fixed date in its name.
    QVERIFY(QFileInfo::exists(ProgramHome::backupDir() + u"/2026-12-13 备份卡.bak"_s));
    result = run(QStringList{u"--user"_s, u"admin"_s} + undo); // nothing left to take back
    QCOMPARE(result.status, 2);
    // A month without payments gives 2 and says nothing was changed.
    QCOMPARE(result.err.trimmed(), u"202601 月没有发放记录，无需撤销，未做任何改动。"_s);
    conn::Session cn;
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 工资发放表"_s), 0);
}

// Year-end bonuses and opening figures from a sheet: all or nothing, the refused rows named on the
// console and written to a workbook.
void TestCommandLine::taxImports()
{
    TestHome home;
    const qint64 employee = home.addEmployee(u"001"_s, u"甲"_s, u"正式职工"_s);
    PayrollDb::SalaryRecord record;
    record.employeeId = employee;
    record.name = u"甲"_s;
    record.amounts.postPay = Money::fromCents(400000);
    PayrollDb::saveSalaryRecord(record);
    // Writes text as UTF-8 into the home and returns its path, or an empty string when the file
    // cannot be opened.
    auto sheet = [&](const QString& name, const QString& text) {
        QFile file(home.file(name));
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(text.toUtf8());
        return file.fileName();
    };
    const QStringList bonus{u"--user"_s, u"admin"_s, u"--bonus"_s, u"--month"_s, u"202601"_s, u"--paid"_s, u"2026-01-20"_s,
                            u"--file"_s};
    // Row 2 is fine, row 3 names an unknown 编号 and row 4 has an unreadable amount; row 4 is
    // reported, row 2 is not, and no bonus is stored.
    Run result = run(bonus + QStringList{sheet(u"bad.csv"_s, u"编号,金额\n001,20000\n999,100\n001,abc\n"_s)});
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains(u"第 4 行："_s) && !result.err.contains(u"第 2 行："_s), qPrintable(result.err));
    QVERIFY(TaxDb::bonusesOfMonth(202601).isEmpty());
    // Unreadable amounts are named first; then the rows the rules refuse.
    result = run(bonus + QStringList{sheet(u"bad.csv"_s, u"编号,金额\n001,20000\n999,100\n"_s)});
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains(u"第 3 行：编号“999”不在基础档案中"_s), qPrintable(result.err));
    QVERIFY(TaxDb::bonusesOfMonth(202601).isEmpty());
    // Each refused run writes its own workbook into exportsDir, so two exist after the two bad
    // files.
    const QStringList refused = QDir(ProgramHome::exportsDir()).entryList({u"全年一次性奖金 未导入 *.xlsx"_s});
    QCOMPARE(refused.size(), 2);
    // The second file's workbook: the one naming 999.
    auto sheets = Workbook::readSheets(ProgramHome::exportsDir() + u'/' + refused.first());
    // Whichever of the two names 999 in row 4, column 2 belongs to the second file.
    if (sheets.first().second.value(4).value(2).text != u"999"_s)
        sheets = Workbook::readSheets(ProgramHome::exportsDir() + u'/' + refused.last());
    QCOMPARE(sheets.first().first, u"未导入"_s);
    // Column 1 gives the source line, 3, and column 4 the reason.
    QCOMPARE(sheets.first().second.value(4).value(1).text, u"3"_s);
    QCOMPARE(sheets.first().second.value(4).value(2).text, u"999"_s);
    QCOMPARE(sheets.first().second.value(4).value(4).text, u"编号“999”不在基础档案中"_s);
    // A good file: 4,000 a month earns less tax merged.
    result = run(bonus + QStringList{sheet(u"good.csv"_s, u"编号,金额\n001,20000\n"_s)});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out.trimmed(), u"已导入 202601 月全年一次性奖金 1 笔，合计 ¥20,000.00；本月单独计税的共 0 笔，其余并入综合所得。"_s);
    // The bonus is recorded as Merged, matching the zero separately taxed ones in the message.
    QCOMPARE(TaxDb::bonusesOfMonth(202601).first().method, BonusTax::Method::Merged);

    const QStringList opening{u"--user"_s, u"admin"_s, u"--opening"_s, u"--file"_s};
    // Six counted months do not fit up to 202603, so the row is refused and no opening is stored;
    // up to 202606 they fit.
    result = run(opening + QStringList{sheet(u"o.csv"_s, u"编号,截至月度,已计月数,累计收入,累计子女教育,累计已扣税\n001,202603,6,60000,12000,225\n"_s)});
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains(u"第 2 行：期初累计的已计月份数"_s), qPrintable(result.err));
    QVERIFY(!TaxDb::opening(employee, 2026));
    result = run(opening + QStringList{sheet(u"o.csv"_s, u"编号,截至月度,已计月数,累计收入,累计子女教育,累计已扣税\n001,202606,6,60000,12000,225\n"_s)});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out.trimmed(), u"已导入期初累计 1 人。"_s);
    const std::optional<WageTax::Opening> o = TaxDb::opening(employee, 2026);
    QVERIFY(o);
    // Whole-yuan figures come back with two decimals: 12000 becomes 12000.00 for the first special
    // deduction, and the tax 225 becomes 225.00.
    QCOMPARE(o->special[0].toString(), u"12000.00"_s);
    QCOMPARE(o->tax.toString(), u"225.00"_s);

    // The cut-off date of separate taxation: shown, refused when no date, set.
    const QStringList cutOff{u"--user"_s, u"admin"_s, u"--bonus-cutoff"_s};
    result = run(cutOff);
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out.trimmed(), u"单独计税截止日：2027-12-31（此日及以前发放的全年一次性奖金可单独计税）。"_s);
    // 2030-02-30 is no date; the refusal leaves the cut-off at 2027-12-31.
    result = run(cutOff + QStringList{u"--date"_s, u"2030-02-30"_s});
    QCOMPARE(result.status, 2);
    QCOMPARE(result.err.trimmed(), u"--date 应为日期，如 2027-12-31"_s);
    QCOMPARE(TaxDb::separateCutOff(), QDate(2027, 12, 31));
    result = run(cutOff + QStringList{u"--date"_s, u"2030-12-31"_s});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out.trimmed(),
             u"单独计税截止日已改为 2030-12-31：此日及以前发放的全年一次性奖金可单独计税，之后只能并入综合所得。"_s);
    QCOMPARE(TaxDb::separateCutOff(), QDate(2030, 12, 31));
}

// The July adjustment of the bases: the payroll right, a scheme in force, one transaction.
void TestCommandLine::insuranceBases()
{
    TestHome home;
    home.addOperator(u"录入员"_s, u"pw"_s, u"101111"_s);
    const qint64 id = home.addEmployee(u"001"_s, u"甲"_s, u"正式职工"_s);
    // The earlier social base, 8,000.00 from 202501, is the one the adjustment changes from
    // 202607.
    InsuranceDb::setBase(id, Insurance::BaseKind::Social, {202501, Money::fromCents(800000)});
    PayrollDb::Payment payment;
    payment.employeeId = id;
    payment.name = u"甲"_s;
    for (const QString& month : {u"202505"_s, u"202506"_s}) {
        payment.month = month;
        // Paid in 2025: 9,000.00 in May and 10,000.00 in June.
        payment.amounts.postPay = Money::fromCents(month == u"202505"_s ? 900000 : 1000000);
        PayrollDb::addPayment(payment);
    }
    const QStringList adjust{u"--insurance-bases"_s, u"--from"_s, u"202607"_s, u"--year"_s, u"2025"_s};
    // Without the payroll right the adjustment is refused.
    QCOMPARE(run(QStringList{u"--user"_s, u"录入员"_s} + adjust, u"pw"_s).status, 2);
    Run result = run(QStringList{u"--user"_s, u"admin"_s} + adjust);
    QCOMPARE(result.status, 2); // no scheme yet
    QCOMPARE(result.err.trimmed(), u"202607 月没有执行中的社保公积金方案，请先在社保公积金方案中设置。"_s);
    InsuranceDb::SchemeRow pension;
    pension.item.item = u"养老保险"_s;
    pension.item.fromMonth = 202407;
    pension.item.personalRate = 800;
    // The new base of 9,500.00 lies above this floor of 6,821.00, so the message counts nobody
    // below it.
    pension.item.baseFloor = Money::fromCents(682100);
    pension.item.target = Insurance::Target::Pension;
    InsuranceDb::saveSchemeRow(pension);
    result = run(QStringList{u"--user"_s, u"admin"_s} + adjust);
    QCOMPARE(result.status, 0);
    // (9,000 + 10,000) / 2 months = 9,500.
    QCOMPARE(result.out, u"自 202607 起按 2025 年月平均应发合计调整缴费基数：1 人的基数已改变。\n"
                         u"社保基数调整 1 人（低于下限 0 人，高于上限 0 人）\n"_s);
    QCOMPARE(Insurance::baseInForce(InsuranceDb::basesOf(id).social, 202607),
             std::optional<Money>(Money::fromCents(950000)));
}

// Payments written around the program whose totals cannot be held: every command that sums them
// fails with a message and writes nothing, instead of showing a wrapped-around figure.
void TestCommandLine::sumsBeyondRangeRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("payroll") << QStringList{u"--payroll"_s, u"--month"_s, u"202602"_s};
    // {out} is replaced by a path inside the test's home.
    QTest::newRow("payslips") << QStringList{u"--payslips"_s, u"--month"_s, u"202601"_s, u"--out"_s, u"{out}"_s};
    QTest::newRow("payments") << QStringList{u"--export"_s, u"payments"_s, u"--month"_s, u"202601"_s, u"--out"_s, u"{out}"_s};
    QTest::newRow("bank list") << QStringList{u"--export"_s, u"bank"_s, u"--month"_s, u"202601"_s, u"--out"_s, u"{out}"_s};
    QTest::newRow("summary") << QStringList{u"--export"_s, u"summary"_s, u"--year"_s, u"2026"_s, u"--out"_s, u"{out}"_s};
}

void TestCommandLine::sumsBeyondRangeRefused()
{
    QFETCH(QStringList, arguments);
    TestHome home;
    {
        conn::Session cn;
        for (const QString& name : {u"甲"_s, u"乙"_s}) {
            // Rows go in through plain SQL: each payment's 岗位工资 is the largest qint64 and 补贴 is 1,
            // so even one row's total lies past the 64-bit range.
            cn->execute(u"INSERT INTO 工资发放表 (月度, 姓名, 单位, 开户银行, 岗位工资, 补贴) VALUES ('202601', ?, '总厂', '工行', ?, 1)"_s,
                        {name, std::numeric_limits<qint64>::max()});
            // Each salary record holds 9e18, so two records already sum to 1.8e19, past the 64-bit
            // range.
            cn->execute(u"INSERT INTO 工资管理表 (姓名, 岗位工资) VALUES (?, ?)"_s, {name, qint64(9'000'000'000'000'000'000)});
        }
    }
    const QString out = home.file(u"out.file"_s);
    arguments.replaceInStrings(u"{out}"_s, out);
    const Run result = run(QStringList{u"--user"_s, u"admin"_s} + arguments);
    // The overflow is a failure while running, status 1, not a refusal of the arguments.
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(u"超出"_s), qPrintable(result.err));
    QVERIFY(!QFile::exists(out));
    QCOMPARE(result.out, QString());
    conn::Session cn;
    // The refused payroll wrote no payments for 202602.
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 工资发放表 WHERE 月度 = '202602'"_s), 0);
}

// Headless tries are counted in the home like the login window's: after three wrong passwords the
// next answer waits a second, even with the right password, which then starts the count again.
void TestCommandLine::wrongPasswordsSlowHeadlessAnswers()
{
    TestHome home;
    const QStringList backup{u"--user"_s, u"admin"_s, u"--backup"_s};
    for (int i = 0; i < 3; ++i) {
        // Each wrong try exits 2 with a message that does not say whether the name or the password
        // was wrong.
        const Run wrong = run(backup, u"wrong"_s);
        QCOMPARE(wrong.status, 2);
        QCOMPARE(wrong.err.trimmed(), u"用户名或密码错误。"_s);
    }
    for (int i = 0; i < 4; ++i) // tries of a name that does not exist count for that name only
        QCOMPARE(run({u"--user"_s, u"nobody"_s, u"--backup"_s}).status, 2);
    QElapsedTimer clock;
    clock.start();
    Run right = run(backup);
    // After admin's three failures the right password still succeeds, but only after at least a
    // second.
    QVERIFY(clock.elapsed() >= 1000);
    QCOMPARE(right.status, 0);
    QVERIFY2(right.err.startsWith(u"此前密码已连续输错多次，1 秒后再检查密码。"_s), qPrintable(right.err));
    // That success reset admin's count, so the next run has neither a wait nor a notice.
    right = run(backup);
    QCOMPARE(right.status, 0);
    QCOMPARE(right.err, QString());
    // nobody's four failures give a two-second wait, one more than after three.
    QVERIFY(run({u"--user"_s, u"nobody"_s, u"--backup"_s}).err.contains(u"2 秒后"_s));
}

// A GUI application (offscreen), as the program makes for the commands that paint payslips.
// --import archive: the archive right, all or nothing unless --skip-bad, the refused rows beside
// the file, the result line.
void TestCommandLine::importArchive_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("employees");  // afterwards; one is there before
    QTest::addColumn<QString>("output"); // what is printed last on standard output or error
    // In the file importArchive writes, row 4 has an empty name; without --skip-bad the run exits
    // 1 and imports nothing.
    QTest::newRow("refused row: nothing imported") << QStringList() << u"admin"_s << 1 << 1
                                                   << u"有 1 行有误，整个文件均未导入，未做任何改动；改正后重新导入，或加 --skip-bad 只导入无误的行。"_s;
    // --skip-bad adds A2 and skips A1, whose 编号 exists; --update changes A1 instead of skipping
    // it.
    QTest::newRow("skip bad rows") << QStringList{u"--skip-bad"_s} << u"admin"_s << 0 << 2
                                   << u"职工档案已导入：新增 1 人，更新 0 人，未变 0 人，跳过 1 人（编号已存在），未导入 1 行。"_s;
    QTest::newRow("update") << QStringList{u"--skip-bad"_s, u"--update"_s} << u"admin"_s << 0 << 2
                            << u"职工档案已导入：新增 1 人，更新 1 人，未变 0 人，跳过 0 人（编号已存在），未导入 1 行。"_s;
    // 工资员's rights 010000 lack the first character, the archive right, so the run stops with 2 and
    // no refused-rows file appears.
    QTest::newRow("without the archive right") << QStringList{u"--skip-bad"_s} << u"工资员"_s << 2 << 1
                                               << u"操作员“工资员”没有执行此操作的权限。"_s;
}

void TestCommandLine::importArchive()
{
    QFETCH(QStringList, options);
    QFETCH(QString, user);
    QFETCH(int, status);
    QFETCH(int, employees);
    QFETCH(QString, output);
    TestHome home;
    home.addOperator(u"工资员"_s, u"pw"_s, u"010000"_s);
    home.addEmployee(u"A1"_s, u"甲"_s, u"正式工"_s);
    const QString file = home.file(u"in.csv"_s);
    {
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // Row 2 renames the existing A1, row 3 adds A2 with a birth date, row 4 leaves the name
        // empty.
        csv.write(u"编号,姓名,出生日期\nA1,甲乙,\nA2,乙,1990-1-2\nA3,,\n"_s.toUtf8());
    }
    const Run result = run(QStringList{u"--user"_s, user, u"--import"_s, u"archive"_s, file} + options,
                           user == u"admin"_s ? u"secret1"_s : u"pw"_s);
    QCOMPARE(result.status, status);
    // Successful runs end on standard output and failed ones on standard error; only the last line
    // is compared.
    const QStringList lines = (status == 0 ? result.out : result.err).trimmed().split(u'\n');
    QCOMPARE(lines.last(), output);
    const QString refusedFile = home.file(u"in 未导入.xlsx"_s);
    // The refused-rows workbook beside the input exists whenever the file was read, here every
    // case except the missing right.
    QCOMPARE(QFile::exists(refusedFile), status != 2);
    if (status != 2) {
        QVERIFY(result.err.startsWith(u"第 4 行：姓名为空\n未导入的行及错误原因已写入 "_s));
        QCOMPARE(Workbook::readFirstSheet(refusedFile).value(4).value(4).text, u"姓名为空"_s);
    }
    conn::Session cn;
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 基础档案表"_s), employees);
    // A1 keeps 甲 unless --update let row 2 rename it.
    QCOMPARE(cn->text(u"SELECT 姓名 FROM 基础档案表 WHERE 编号 = 'A1'"_s),
             options.contains(u"--update"_s) ? u"甲乙"_s : u"甲"_s);
}

// A workbook's 家庭成员 sheet goes in with its employees: a row of an unknown 编号 keeps the file
// out, named by sheet and row; with --skip-bad the others go in and the result line counts them.
void TestCommandLine::importArchiveWithEntrySheets()
{
    TestHome home;
    const QString file = home.file(u"in.xlsx"_s);
    // Two sheets: employees with A2, and family members for A2 and for Z9, which no employee has.
    Workbook::writeInlineWorkbook(file, {{u"职工"_s, {{u"编号"_s, u"姓名"_s}, {u"A2"_s, u"乙"_s}}},
                                         {u"家庭成员"_s,
                                          {{u"编号"_s, u"成员姓名"_s, u"关系"_s},
                                           {u"A2"_s, u"王强"_s, u"丈夫"_s},
                                           {u"Z9"_s, u"李红"_s, u"妻子"_s}}}});
    const QStringList command{u"--user"_s, u"admin"_s, u"--import"_s, u"archive"_s, file};
    Run result = run(command, u"secret1"_s);
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.startsWith(u"工作表“家庭成员”第 3 行：档案中没有编号为“Z9”的职工\n未导入的行及错误原因已写入 "_s),
             qPrintable(result.err));
    QCOMPARE(conn::Session()->integer(u"SELECT count(*) FROM 基础档案表"_s), 0);

    result = run(command + QStringList{u"--skip-bad"_s}, u"secret1"_s);
    QCOMPARE(result.status, 0);
    // With --skip-bad, A2 and its family member go in and the Z9 row is counted as not imported.
    QCOMPARE(result.out.trimmed(),
             u"职工档案已导入：新增 1 人，更新 0 人，未变 0 人，跳过 0 人（编号已存在），未导入 0 行；家庭成员新增 1 条，已有 0 条，未导入 1 行。"_s);
    // The joined text checks the employee name, member name and relation of the one stored row at
    // once.
    QCOMPARE(conn::Session()->text(u"SELECT 职工姓名 || 成员姓名 || 关系 FROM 家庭成员表"_s), u"乙王强丈夫"_s);
    const auto refused = Workbook::readSheets(home.file(u"in 未导入.xlsx"_s));
    // The refused-rows workbook has both sheets; the second holds the Z9 reason in row 4, column
    // 4.
    QCOMPARE(refused.size(), 2);
    QCOMPARE(refused.at(1).first, u"家庭成员"_s);
    QCOMPARE(refused.at(1).second.value(4).value(4).text, u"档案中没有编号为“Z9”的职工"_s);
}

// Builds the test application and runs each private slot, every _data slot ahead of its test.
QTEST_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
