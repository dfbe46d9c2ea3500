/*
 * Checks the core data layer through Qt Test slots: a new database's tables and starting rows,
 * password hashing and checking, exact cent arithmetic and currency text in Money, the demo
 * company builder, the headless command line, and how TextTableModel reads and shows list rows.
 * Each slot that touches data creates a TestHome first and keeps it alive for the whole slot, then
 * opens conn::Session on that home's database. Each slot named X_data builds the rows for slot X,
 * which reads them back with QFETCH under the same column names.
 */
#include "cli/CommandLine.h"
#include "core/Connection.h"
#include "core/DemoCompany.h"
#include "core/Money.h"
#include "core/Passwords.h"
#include "core/ProgramHome.h"
#include "core/Schema.h"
#include "core/TextTableModel.h"
#include "core/archive/IdentityNumber.h"
#include "support/TestHome.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

using namespace Qt::StringLiterals;

// QTEST_GUILESS_MAIN runs each private slot as one test, and runs a data-driven slot once per row
// of its _data slot.
class TestCoreData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newDatabase();
    void passwords_data();
    void passwords();
    void passwordHashesAreSalted();
    void moneyParse_data();
    void moneyParse();
    void moneyIsExact();
    void demoCompany();
    void demoIsDeterministic();
    void headlessRefusesExistingDatabase();
    void headlessArguments_data();
    void headlessArguments();
    void listRowsKeepTheirTexts();
};

void TestCoreData::newDatabase()
{
    TestHome home;
    conn::Session cn;
    // value_or(QString()) turns "nothing missing" into an empty string, so a failure prints the
    // missing parts themselves.
    QCOMPARE(Schema::missingParts(*cn).value_or(QString()), QString()); // every table and column, an operator
    // Exactly one operator row is expected, and its pass column must hold an argon2id hash rather
    // than the typed text.
    const TableRows op = rowsOf(*cn, u"SELECT * FROM 系统用户表"_s);
    QCOMPARE(op.size(), 1);
    QCOMPARE(op.text(0, u"czy"_s), u"admin"_s);
    QCOMPARE(op.text(0, u"czyqx"_s), u"111111"_s);
    QVERIFY(op.text(0, u"pass"_s).startsWith(u"$argon2id$"_s));
    QCOMPARE(cn->text(u"SELECT 公司名称 FROM 公司信息"_s), u"测试公司"_s);
    // The lookup item '民族' must hold exactly 56 rows.
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 参数设置表 WHERE 项目 = '民族'"_s), 56);
    // Grouping by 项目 and ordering by min(rowid) lists each item once, in the order it was first
    // inserted, so Schema::lookupListNames() must match both the names and their order.
    const QStringList names = cn->texts(u"SELECT 项目 FROM 参数设置表 GROUP BY 项目 ORDER BY min(rowid)"_s);
    QCOMPARE(names, Schema::lookupListNames());
    // The query yields one row per (项目, 值) pair stored twice, so an empty result proves no value
    // is repeated within an item.
    QCOMPARE(rowsOf(*cn, u"SELECT count(*) FROM 参数设置表 GROUP BY 项目, 值 HAVING count(*) > 1"_s).size(), 0);
}

void TestCoreData::passwords_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    // The first four rows share this one hash, so each of them checks against the same salt.
    const QString hashed = Passwords::hash(u"Abc123 密码"_s);
    QTest::newRow("right") << hashed << u"Abc123 密码"_s << true;
    QTest::newRow("other case") << hashed << u"abc123 密码"_s << false;
    QTest::newRow("trailing blank") << hashed << u"Abc123 密码 "_s << false;
    QTest::newRow("empty typed") << hashed << QString() << false;
    // An empty stored value accepts only an empty typed one. This differs from the "hash of empty"
    // row, where a real hash of the empty string is stored.
    QTest::newRow("empty stored, empty typed") << QString() << QString() << true;
    QTest::newRow("empty stored, typed") << QString() << u"x"_s << false;
    QTest::newRow("hash of empty") << Passwords::hash(QString()) << QString() << true;
    // A stored value that is not a hash is never accepted, even when the typed text equals it.
    QTest::newRow("clear text never matches") << u"secret"_s << u"secret"_s << false;
}

void TestCoreData::passwords()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    // The argument order is typed first, then stored.
    QCOMPARE(Passwords::verify(typed, stored), accepted);
}

void TestCoreData::passwordHashesAreSalted()
{
    // Hashing the same input twice must give different strings because of the salt, and neither
    // string may contain the input.
    const QString a = Passwords::hash(u"480317"_s);
    QVERIFY(a.startsWith(u"$argon2id$"_s));
    QVERIFY(a != Passwords::hash(u"480317"_s));
    QVERIFY(!a.contains(u"480317"_s));
}

void TestCoreData::moneyParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Invalid rows carry 0 cents, which moneyParse never compares.
    QTest::addColumn<qint64>("cents");
    QTest::newRow("whole") << u"12"_s << true << qint64(1200);
    QTest::newRow("one decimal") << u"12.3"_s << true << qint64(1230);
    QTest::newRow("two decimals") << u"0.05"_s << true << qint64(5);
    QTest::newRow("leading dot") << u".5"_s << true << qint64(50);
    // Grouping commas and a minus sign are accepted: "-1,234.50" gives -123450 cents.
    QTest::newRow("negative") << u"-1,234.50"_s << true << qint64(-123450);
    QTest::newRow("blanks") << u" 7 "_s << true << qint64(700);
    // More than two decimals is refused rather than rounded.
    QTest::newRow("three decimals") << u"1.005"_s << false << qint64(0);
    QTest::newRow("letters") << u"12a"_s << false << qint64(0);
    QTest::newRow("empty") << QString() << false << qint64(0);
    QTest::newRow("dot only") << u"."_s << false << qint64(0);
}

void TestCoreData::moneyParse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, cents);
    const auto money = Money::parse(text);
    QCOMPARE(money.has_value(), valid);
    // cents() is read only for valid rows, because an empty optional must not be dereferenced.
    if (valid)
        QCOMPARE(money->cents(), cents);
}

void TestCoreData::moneyIsExact()
{
    // Whole-cent arithmetic keeps 0.10 + 0.20 at exactly 0.30, a result binary floating point does
    // not give.
    QCOMPARE((*Money::parse(u"0.10"_s) + *Money::parse(u"0.20"_s)).toString(), u"0.30"_s);
    // A default Money starts at zero, so 1000 additions of one cent must show "10.00".
    Money sum;
    for (int i = 0; i < 1000; ++i)
        sum += *Money::parse(u"0.01"_s);
    QCOMPARE(sum.toString(), u"10.00"_s);
    // A negative amount under one unit keeps its leading zero: -5 cents shows as "-0.05".
    QCOMPARE(Money::fromCents(-5).toString(), u"-0.05"_s);
    QCOMPARE(Money::fromCents(123456789).toString(), u"1234567.89"_s);
    // Currency: grouped, a minus sign for negatives, never parentheses.
    QCOMPARE(Money::fromCents(123450).toCurrency(), u"¥1,234.50"_s);
    QCOMPARE(Money::fromCents(-123450).toCurrency(), u"-¥1,234.50"_s);
    QCOMPARE(Money::fromCents(-5).toCurrency(), u"-¥0.05"_s);
    // 100000000 cents is grouped in threes as ¥1,000,000.00.
    QCOMPARE(Money::fromCents(100000000).toCurrency(), u"¥1,000,000.00"_s);
    QCOMPARE(Money::fromCents(99999).toCurrency(), u"¥999.99"_s);
}

void TestCoreData::demoCompany()
{
    TestHome home(TestHome::Empty);
    ProgramHome::ensureFolders();
    // The options ask for 60 employees, a second value of 3 and a today of 2026-12-13. The three
    // months found below, 202610 to 202612, end in that today's month.
    DemoCompany::create(ProgramHome::dataFile(), ProgramHome::databasePassword(), {60, 3, QDate(2026, 12, 13)});
    conn::Session cn;
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 基础档案表"_s), 60);
    QVERIFY(cn->integer(u"SELECT count(*) FROM 家庭成员表"_s) >= 60);
    QVERIFY(cn->integer(u"SELECT count(*) FROM 个人荣誉表"_s) > 0);
    const qint64 standing = cn->integer(u"SELECT count(*) FROM 工资管理表"_s);
    // Only part of the 60 employees are in 工资管理表, strictly between 40 and 60.
    QVERIFY(standing > 40 && standing < 60);
    const QStringList found = cn->texts(u"SELECT DISTINCT 月度 FROM 工资发放表 ORDER BY 月度"_s);
    QCOMPARE(found, (QStringList{u"202610"_s, u"202611"_s, u"202612"_s}));
    // Each standing row gets one 工资发放表 row for each of the three months.
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 工资发放表"_s), standing * 3);
    // Every identity number agrees with 出生日期 and 性别.
    cn->stream(u"SELECT 身份证号, 出生日期, 性别 FROM 基础档案表"_s, {}, [](const conn::StreamRow& row) {
        const IdentityNumber::Check c = IdentityNumber::check(row.text(0), row.text(1), row.text(2));
        // A failure names the identity number and its problems, joined by '；'.
        QVERIFY2(c.valid(), qPrintable(row.text(0) + u' ' + c.problems.join(u'；')));
    });
    // Every unit row comes before its departments.
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 单位设置 d WHERE Root = 1 AND NOT EXISTS (SELECT 1 FROM 单位设置 u "
                         u"WHERE u.Root = 0 AND u.单位名称 = d.单位名称 AND u.dwid < d.dwid)"_s),
             0);
}

void TestCoreData::demoIsDeterministic()
{
    // Each call builds a fresh empty home and a new demo from the same options, so two calls hash
    // two independent builds.
    auto fingerprint = [] {
        TestHome home(TestHome::Empty);
        ProgramHome::ensureFolders();
        DemoCompany::create(ProgramHome::dataFile(), ProgramHome::databasePassword(), {20, 2, QDate(2026, 1, 31)});
        conn::Session cn;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QString& table : {u"基础档案表"_s, u"家庭成员表"_s, u"工资发放表"_s}) {
            // The column texts of every row are fed into SHA-256 in the order they are streamed.
            // Equal results mean the same rows, values and order in all three tables.
            cn->stream(u"SELECT * FROM \"%1\""_s.arg(table), {}, [&](const conn::StreamRow& row) {
                for (int i = 0; i < row.columnCount(); ++i)
                    hash.addData(row.text(i).toUtf8());
            });
        }
        return hash.result();
    };
    QCOMPARE(fingerprint(), fingerprint());
}

void TestCoreData::headlessRefusesExistingDatabase()
{
    // A default TestHome already has a database, so --init-demo must refuse it.
    TestHome home;
    const QByteArray before = home.databaseBytes();
    QString input, out, err;
    QTextStream i(&input), o(&out), e(&err);
    const auto options = CommandLine::parse({u"hrpay"_s, u"--init-demo"_s});
    QCOMPARE(CommandLine::runHeadless(options, i, o, e, QDate(2026, 12, 13)), 2);
    // The expected message depends on whether a server engine was chosen for the test run.
    QVERIFY2(err.startsWith(TestServer::chosen() ? u"演示数据创建失败：该数据库中已经有数据表"_s
                                                 : u"程序目录中已经有数据库，未做任何改动"_s),
             qPrintable(err));
    // The database file must be byte for byte unchanged after the refusal.
    QCOMPARE(home.databaseBytes(), before);
    conn::Session cn;
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 基础档案表"_s), 0);
}

void TestCoreData::headlessArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    // An empty message in a row always passes the startsWith check, which is used for the rows
    // that succeed.
    QTest::addColumn<QString>("message"); // how the refusal begins
    QTest::newRow("version") << QStringList{u"--version"_s} << 0 << QString();
    QTest::newRow("demo") << QStringList{u"--init-demo"_s, u"--employees"_s, u"7"_s, u"--months"_s, u"1"_s} << 0
                          << QString();
    QTest::newRow("bad count") << QStringList{u"--init-demo"_s, u"--employees"_s, u"many"_s} << 2
                               << u"--employees 的值“many”不对"_s;
    QTest::newRow("employees alone") << QStringList{u"--version"_s, u"--employees"_s, u"5"_s} << 2
                                     << u"--employees 只能与 --init-demo"_s;
    QTest::newRow("unknown option") << QStringList{u"--init-demo"_s, u"--frobnicate"_s} << 2
                                    << u"无法识别的选项：frobnicate"_s;
    QTest::newRow("misspelled command") << QStringList{u"--bakup"_s} << 2 << u"无法识别的选项：bakup"_s;
    // Two command options in one call are refused, even when each of them comes with its own valid
    // arguments.
    QTest::newRow("two commands") << QStringList{u"--user"_s, u"admin"_s, u"--backup"_s, u"--export"_s,
                                                 u"archive"_s, u"--out"_s, u"x.xlsx"_s}
                                  << 2 << u"一次只能执行一个命令"_s;
    QTest::newRow("demo and backup") << QStringList{u"--init-demo"_s, u"--backup"_s} << 2 << u"一次只能执行一个命令"_s;
    // An empty value after --home is refused.
    QTest::newRow("empty home") << QStringList{u"--home"_s, QString(), u"--init-demo"_s} << 2 << u"--home 不能为空"_s;
    QTest::newRow("user without command") << QStringList{u"--user"_s, u"admin"_s} << 2 << u"--user 只能"_s;
    QTest::newRow("out without export") << QStringList{u"--out"_s, u"x.xlsx"_s} << 2 << u"--out 只能与 --payslips"_s;
    QTest::newRow("restore without user") << QStringList{u"--restore"_s, u"x.bak"_s} << 2 << u"--restore 需要用 --user"_s;
}

void TestCoreData::headlessArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    // The empty home has no database, so only a demo build can create the data file.
    TestHome home(TestHome::Empty);
    QString input, out, err;
    QTextStream i(&input), o(&out), e(&err);
    // "hrpay" is prepended as the program name, in the place of argv[0].
    const auto options = CommandLine::parse(QStringList{u"hrpay"_s} + arguments);
    QVERIFY(options.isHeadless()); // never a window for a command or a mistake
    QCOMPARE(CommandLine::runHeadless(options, i, o, e, QDate(2026, 12, 13)), status);
    QVERIFY2(err.startsWith(message), qPrintable(err));
    // The data file must exist afterwards exactly when --init-demo was given and the run
    // succeeded.
    QCOMPARE(QFile::exists(ProgramHome::dataFile()), arguments.contains(u"--init-demo"_s) && status == 0);
    if (status == 2)
        QVERIFY(!err.isEmpty());
}

QTEST_GUILESS_MAIN(TestCoreData)
#include "TestCoreData.moc"

// Both ways of reading a list give back every text exactly: empty and missing ones, ones holding
// the list's own control characters, and texts long enough to need a longer length.
void TestCoreData::listRowsKeepTheirTexts()
{
    TestHome home;
    // The texts are a null string, ordinary text, text holding control characters 0x1f and 0x01,
    // and 200 and 20000 characters, the last two long enough to need a longer length.
    const QStringList texts{QString(), u"张三"_s, u"a\x1fb\x01"_s, QString(200, u'长'), QString(20000, u'x'), u"末"_s};
    {
        conn::Session cn;
        cn->execute(u"CREATE TABLE 清单 (id INTEGER PRIMARY KEY, a TEXT, b TEXT, c TEXT, d TEXT, e TEXT, f TEXT)"_s);
        // Row 7 stores NULL in column a, which must read back as the null texts[0]. The other five
        // texts are bound in order.
        cn->execute(u"INSERT INTO 清单 VALUES (7, NULL, ?, ?, ?, ?, ?)"_s,
                    {texts[1], texts[2], texts[3], texts[4], texts[5]});
        cn->execute(u"INSERT INTO 清单 VALUES (9, '', '', '', '', '', '乙')"_s);
    }
    const conn::Query query{u"SELECT id, a, b, c, d, e, f FROM 清单 ORDER BY id"_s, {}};
    // This form takes the text columns by index, 1 to 6, and uses column 0 as the key.
    const TextTableModel::Rows quick = TextTableModel::read(query, {1, 2, 3, 4, 5, 6}, 0);
    // This form copies each text into out itself and returns the row's key.
    const TextTableModel::Rows filled = TextTableModel::read(query, [](const conn::StreamRow& row, QStringList& out) {
        for (int c = 1; c <= 6; ++c)
            out << row.text(c);
        return row.integer(0);
    });
    // Both ways of reading go through the same checks.
    for (const TextTableModel::Rows* rows : {&quick, &filled}) {
        TextTableModel model({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s});
        model.setRows(*rows);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.keyAt(0), 7);
        QCOMPARE(model.keyAt(1), 9);
        for (int c = 0; c < 6; ++c)
            QCOMPARE(model.data(model.index(0, c), Qt::DisplayRole).toString(), texts[c]);
        // Row 9 stored '' in column e, which must compare equal to QString().
        QCOMPARE(model.textAt(1, 4), QString());
        QCOMPARE(model.textAt(1, 5), u"乙"_s);
        QCOMPARE(model.textAt(1, 6), QString()); // past the last column
    }
}
