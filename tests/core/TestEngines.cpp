/*
 * Runs one Qt Test suite against both database engines, the embedded SqlCipher one and a
 * PostgreSQL server, through the program's conn layer. Most tests take their engine from a data
 * row built by engines(), skip when that engine's server is not at hand, make a fresh TestHome for
 * it and open a conn::Session that reads the home's settings. The server-only tests use
 * TestHome::OnServer, and they add raw connections from conn::postgresql::connect to play a second
 * clerk or the database owner. Settings written into ProgramHome::settingsFile() before a session
 * opens decide which engine, database and role that session uses.
 */
#include "core/Backup.h"
#include "core/Connection.h"
#include "core/DatabaseSettings.h"
#include "core/ProgramHome.h"
#include "core/Schema.h"
#include "core/archive/ArchiveDb.h"
#include "core/payroll/PayrollDb.h"
#include "core/postgresql/PostgresConnection.h"
#include "support/TestHome.h"

#include <QScopeGuard>
#include <QSettings>
#include <QUuid>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;
using conn::DbError;

// The data layer against both engines: what the program relies on, whichever engine the home's
// settings choose.
class TestEngines : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textRoundTrip_data();
    void textRoundTrip();
    void likeTakesWildcardsLiterally_data() { engines(); }
    void likeTakesWildcardsLiterally();
    void keysGrowAndAreReported_data() { engines(); }
    void keysGrowAndAreReported();
    void centsBeyondFourBytes_data() { engines(); }
    void centsBeyondFourBytes();
    void upsertReplacesTheKeyedRow_data() { engines(); }
    void upsertReplacesTheKeyedRow();
    void failedWorkUndoesTheTransaction_data() { engines(); }
    void failedWorkUndoesTheTransaction();
    void nestedWorkIsPartOfTheTransaction_data() { engines(); }
    void nestedWorkIsPartOfTheTransaction();
    void errorsKeepTheConnectionUsable_data() { engines(); }
    void errorsKeepTheConnectionUsable();
    void catalogueAndSchemaCheck_data() { engines(); }
    void catalogueAndSchemaCheck();
    void preparedBulkInsert_data() { engines(); }
    void preparedBulkInsert();
    void rowsInBulkAndLongResults_data() { engines(); }
    void rowsInBulkAndLongResults();
    void serverCountsChangesOncePerTransaction();
    void serverInitRefusesATakenDatabase();
    void chineseSortsByCodePoint_data() { engines(); }
    void chineseSortsByCodePoint();
    void keylessTablesKeepTheirOrder_data() { engines(); }
    void keylessTablesKeepTheirOrder();
    void monthRunWaitsForAnotherClerksRun();
    void tableRightsAreEnough();
    void savesFollowTheRowVersion_data() { engines(); }
    void savesFollowTheRowVersion();
    void settings_data();
    void settings();
    void unreachableServerIsAClearError();

private:
    // Shared data function: one column holding the engine, filled with rows from addEngineRows, so
    // each test that uses it runs for every engine row.
    static void engines()
    {
        QTest::addColumn<TestEngine>("engine");
        addEngineRows();
    }
};

// Crosses the engines with awkward texts. These are quotes, LIKE wildcards, backslashes, question
// marks, text shaped like a second statement, characters outside the Basic Multilingual Plane and
// a null QString. For each named case the callback appends the text as the second column.
void TestEngines::textRoundTrip_data()
{
    QTest::addColumn<TestEngine>("engine");
    QTest::addColumn<QString>("text");
    const std::pair<const char*, QString> texts[] = {
        {"quote", u"O'Neil & 子公司"_s},
        {"wildcards", u"100%_达标"_s},
        {"backslash", u"C:\\路径\\"_s},
        {"question mark", u"谁? 为什么 '?'"_s},
        {"double quote", u"say \"hi\"; DROP TABLE 单位设置; --"_s},
        {"emoji and ext-b", u"😀𠀀王"_s},
        {"empty", QString()},
    };
    for (const auto& [name, text] : texts)
        addEngineRows(QString::fromLatin1(name), [&](QTestData& row) { row << text; });
}

// Every value goes in bound, is stored exactly and is found again by equality.
void TestEngines::textRoundTrip()
{
    QFETCH(TestEngine, engine);
    QFETCH(QString, text);
    SKIP_WITHOUT_SERVER(engine);
    // homeOn picks the TestHome kind that matches the row's engine.
    TestHome home(homeOn(engine));
    conn::Session cn;
    // The same value fills both text columns. One is read back and the other is the lookup key, so
    // a lossy conversion in either direction fails a comparison.
    cn->execute(u"INSERT INTO 单位设置 (单位名称, 部门名称, Root) VALUES (?, ?, ?)"_s, {text, text, 0});
    // Only the last ? is a parameter and the quoted one is a literal, so exactly one value is
    // bound.
    const TableRows found = rowsOf(*cn, u"SELECT 单位名称, '?' AS 问号 FROM 单位设置 WHERE 部门名称 = ?"_s, {text});
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.text(0, 0), text);
    // In the empty case the bound value is a null QString. It must be stored as empty text and not
    // as SQL NULL, or the equality lookup would have found no row.
    QVERIFY(!found.value(0, 0).isNull());
    QCOMPARE(found.text(0, 1), u"?"_s); // a question mark inside quotes is no bound value
}

void TestEngines::likeTakesWildcardsLiterally()
{
    QFETCH(TestEngine, engine);
    SKIP_WITHOUT_SERVER(engine);
    TestHome home(homeOn(engine));
    conn::Session cn;
    // 1000达标 and axb match the searches below only if % or _ act as wildcards, so they catch a
    // pattern that was not escaped.
    for (const QString& name : {u"100%达标"_s, u"1000达标"_s, u"a_b"_s, u"axb"_s, u"back\\slash"_s})
        cn->execute(u"INSERT INTO 基础档案表 (姓名) VALUES (?)"_s, {name});
    auto names = [&](const QString& typed) {
        // ESCAPE '\\' in the C++ literal reaches SQL as a single backslash, the escape character
        // the pattern from likeContains is read with. ORDER BY zgid returns matches in the order
        // they were added.
        return cn->texts(u"SELECT 姓名 FROM 基础档案表 WHERE 姓名 LIKE ? ESCAPE '\\' ORDER BY zgid"_s,
                         {conn::likeContains(typed)});
    };
    // 0% occurs literally only in 100%达标; read as a wildcard it would also match 1000达标.
    QCOMPARE(names(u"0%"_s), QStringList{u"100%达标"_s});
    // A literal underscore matches a_b only; as a wildcard it would match every name.
    QCOMPARE(names(u"_"_s), QStringList{u"a_b"_s});
    // The typed backslash is itself escaped, so it matches only the name holding one.
    QCOMPARE(names(u"k\\s"_s), QStringList{u"back\\slash"_s});
    // Plain text still matches anywhere in a name: 100%达标 and 1000达标.
    QCOMPARE(names(u"达标"_s).size(), 2);
}

void TestEngines::keysGrowAndAreReported()
{
    QFETCH(TestEngine, engine);
    SKIP_WITHOUT_SERVER(engine);
    TestHome home(homeOn(engine));
    conn::Session cn;
    // addEmployee returns the new row's key, which is then compared with what a query by name
    // finds.
    const qint64 first = home.addEmployee(u"0001"_s, u"张三"_s, u"正式职工"_s);
    QCOMPARE(cn->integer(u"SELECT zgid FROM 基础档案表 WHERE 姓名 = ?"_s, {u"张三"_s}), first);
    // The row is removed so that the next key given can be compared with a key no longer in use.
    cn->execute(u"DELETE FROM 基础档案表 WHERE zgid = ?"_s, {first});
    qint64 second = 0;
    cn->inTransaction([&] {
        cn->execute(u"INSERT INTO 基础档案表 (姓名) VALUES ('李四')"_s);
        // Taken straight after the insert into the keyed table, before any other statement runs.
        second = cn->lastInsertId();
        // A table without a key of its own in between: the transaction goes on unharmed.
        cn->execute(u"INSERT INTO 银行设置 (银行名称) VALUES ('测试银行')"_s);
        // Asking for a key after an insert into the keyless table must not throw. Its result is
        // ignored; what matters is that the UPDATE after it still runs in the same transaction.
        cn->lastInsertId();
        cn->execute(u"UPDATE 基础档案表 SET 编号 = '0002' WHERE zgid = ?"_s, {second});
    });
    // Had the deleted key been given again, second would equal first.
    QVERIFY(second > first); // a deleted row's key is not given again
    QCOMPARE(cn->text(u"SELECT 编号 FROM 基础档案表 WHERE zgid = ?"_s, {second}), u"0002"_s);
}

// Amounts are whole cents: a company's yearly total passes four bytes and stays exact.
void TestEngines::centsBeyondFourBytes()
{
    QFETCH(TestEngine, engine);
    SKIP_WITHOUT_SERVER(engine);
    TestHome home(homeOn(engine));
    conn::Session cn;
    // 987,654,321,012 cents is far beyond 2,147,483,647, the largest four-byte signed integer, so
    // any 32-bit column or conversion on the way would break the comparisons.
    const qint64 big = 9'876'543'210'12;
    cn->execute(u"INSERT INTO 工资发放表 (月度, 岗位工资) VALUES ('2026-01', ?)"_s, {big});
    cn->execute(u"INSERT INTO 工资发放表 (月度, 岗位工资) VALUES ('2026-02', ?)"_s, {big + 1});
    QCOMPARE(cn->integer(u"SELECT 岗位工资 FROM 工资发放表 WHERE 月度 = '2026-01'"_s), big);
    // The sum 2 × 987654321012 + 1 = 1975308642025 must come back exact as well.
    QCOMPARE(cn->integer(u"SELECT sum(岗位工资) FROM 工资发放表"_s), 2 * big + 1);
    const TableRows rows = rowsOf(*cn, u"SELECT sum(岗位工资), count(*) FROM 工资发放表"_s);
    QCOMPARE(rows.value(0, 0), QVariant(2 * big + 1)); // an integer, not a rounded real
    // count(*) must come back as the qint64 value 2.
    QCOMPARE(rows.value(0, 1), QVariant(qint64(2)));
}

void TestEngines::upsertReplacesTheKeyedRow()
{
    QFETCH(TestEngine, engine);
    SKIP_WITHOUT_SERVER(engine);
    TestHome home(homeOn(engine));
    conn::Session cn;
    // Runs before the upsert, which writes to a table this call is expected to make.
    Schema::createLaterTables(*cn);
    // The dialect writes the engine's own insert-or-update statement for a conflict on 名称, setting
    // both columns from the two placeholders.
    const QString sql = cn->dialect().upsert(u"程序设置"_s, {u"名称"_s}, {u"名称"_s, u"值"_s}, {u"?"_s, u"?"_s});
    cn->execute(sql, {u"a"_s, u"1"_s});
    cn->execute(sql, {u"b"_s, u"2"_s});
    // The third call hits key a again, so the row is replaced rather than added: a=3 and b=2, with
    // no second a.
    cn->execute(sql, {u"a"_s, u"3"_s});
    QCOMPARE(cn->texts(u"SELECT 名称 || '=' || 值 FROM 程序设置 ORDER BY 名称"_s), (QStringList{u"a=3"_s, u"b=2"_s}));
}

void TestEngines::failedWorkUndoesTheTransaction()
{
    QFETCH(TestEngine, engine);
    SKIP_WITHOUT_SERVER(engine);
    TestHome home(homeOn(engine));
    conn::Session cn;
    // A statement that fails inside: nothing of the work stays, even what came before it.
    QVERIFY_THROWS_EXCEPTION(DbError, cn->inTransaction([&] {
        cn->execute(u"INSERT INTO 银行设置 (银行名称) VALUES ('甲银行')"_s);
        // The missing table makes this statement fail, and the insert before it must go with it.
        cn->execute(u"INSERT INTO 没有这张表 (x) VALUES (1)"_s);
    }));
    // A failure of the program's own, and one swallowed inside the work, undo it as well.
    QVERIFY_THROWS_EXCEPTION(AppError, cn->inTransaction([&] {
        cn->execute(u"INSERT INTO 银行设置 (银行名称) VALUES ('乙银行')"_s);
        // A failure that is not a DbError also rolls back and passes through as it was thrown.
        throw AppError(u"停"_s);
    }));
    try {
        cn->inTransaction([&] {
            cn->execute(u"INSERT INTO 银行设置 (银行名称) VALUES ('丙银行')"_s);
            try {
                // The failure is caught inside the work, so inTransaction sees no exception and
                // the engine alone decides what the commit does.
                cn->execute(u"SELECT nosuch FROM 银行设置"_s);
            } catch (const DbError&) {
            }
        });
    } catch (const DbError&) {
        // The server refuses to commit after a failed statement; the embedded engine commits.
    }
    // 甲 and 乙 are gone on both engines.
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 银行设置 WHERE 银行名称 IN ('甲银行', '乙银行')"_s), 0);
    // Only the server's outcome is fixed; on the embedded engine 丙 may have been committed.
    if (engine == TestEngine::PostgreSql)
        QCOMPARE(cn->integer(u"SELECT count(*) FROM 银行设置 WHERE 银行名称 = '丙银行'"_s), 0);
    // A new transaction after all three shows that no transaction was left open or broken.
    cn->inTransaction([&] { cn->execute(u"INSERT INTO 银行设置 (银行名称) VALUES ('丁银行')"_s); });
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 银行设置 WHERE 银行名称 = '丁银行'"_s), 1);
}

void TestEngines::nestedWorkIsPartOfTheTransaction()
{
    QFETCH(TestEngine, engine);
    SKIP_WITHOUT_SERVER(engine);
    TestHome home(homeOn(engine));
    conn::Session cn;
    auto count = [&](const QString& bank) {
        return cn->integer(u"SELECT count(*) FROM 银行设置 WHERE 银行名称 = ?"_s, {bank});
    };
    cn->inTransaction([&] {
        cn->execute(u"INSERT INTO 银行设置 (银行名称) VALUES ('甲银行')"_s);
        // Nested work that fails is undone alone, a failed statement included; the rest commits.
        QVERIFY_THROWS_EXCEPTION(DbError, cn->inTransaction([&] {
            cn->execute(u"INSERT INTO 银行设置 (银行名称) VALUES ('乙银行')"_s);
            cn->execute(u"INSERT INTO 没有这张表 (x) VALUES (1)"_s);
        }));
        // This nested piece runs after the failed one and is kept. It shows the failure left the
        // outer transaction usable, also on the server, where a failed statement otherwise spoils
        // the whole transaction.
        cn->inTransaction([&] { cn->execute(u"INSERT INTO 银行设置 (银行名称) VALUES ('丙银行')"_s); });
    });
    QCOMPARE(count(u"甲银行"_s), 1);
    QCOMPARE(count(u"乙银行"_s), 0);
    QCOMPARE(count(u"丙银行"_s), 1);
    // Nested work that succeeded goes when the transaction around it fails.
    QVERIFY_THROWS_EXCEPTION(AppError, cn->inTransaction([&] {
        // Succeeds and returns, but is only part of the outer work, which then throws.
        cn->inTransaction([&] { cn->execute(u"INSERT INTO 银行设置 (银行名称) VALUES ('丁银行')"_s); });
        throw AppError(u"停"_s);
    }));
    // Nothing of 丁 remains, though its own inTransaction ended without error.
    QCOMPARE(count(u"丁银行"_s), 0);
}

void TestEngines::errorsKeepTheConnectionUsable()
{
    QFETCH(TestEngine, engine);
    SKIP_WITHOUT_SERVER(engine);
    TestHome home(homeOn(engine));
    conn::Session cn;
    try {
        // A misspelt keyword. Whatever the engine reports, the message must start with the
        // program's own prefix.
        cn->execute(u"SELEC 1"_s);
        QFAIL("a wrong statement ran");
    } catch (const DbError& e) {
        QVERIFY2(e.message().startsWith(u"数据库操作失败："_s), qPrintable(e.message()));
    }
    try {
        // Two placeholders but one value: refused with a fixed message instead of running with a
        // value missing.
        cn->execute(u"SELECT ? + ?"_s, {1});
        QFAIL("a statement ran with a value missing");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), u"数据库操作失败：语句参数个数不符。"_s);
    }
    // A reader that stops in the middle of a long result.
    for (int i = 0; i < 50; ++i)
        cn->execute(u"INSERT INTO 银行设置 (银行名称) VALUES (?)"_s, {u"银行%1"_s.arg(i)});
    int seen = 0;
    // Throwing from the row callback stops the stream at the third row, and the exception leaves
    // stream unchanged.
    QVERIFY_THROWS_EXCEPTION(AppError, cn->stream(u"SELECT 银行名称 FROM 银行设置"_s, {}, [&](const conn::StreamRow&) {
        if (++seen == 3)
            throw AppError(u"够了"_s);
    }));
    QCOMPARE(seen, 3);
    // 57 is the 50 rows just added plus the seven the fresh home already holds. That the query
    // runs at all shows the broken-off read left the connection usable.
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 银行设置"_s), 57);
}

void TestEngines::catalogueAndSchemaCheck()
{
    QFETCH(TestEngine, engine);
    SKIP_WITHOUT_SERVER(engine);
    TestHome home(homeOn(engine));
    conn::Session cn;
    QVERIFY(cn->hasTable(u"基础档案表"_s));
    QVERIFY(!cn->hasTable(u"没有这张表"_s));
    // A table made in work that was undone is gone again, whether the work was the transaction or
    // nested in one, also after it was seen.
    auto makeThenUndo = [&] {
        cn->execute(u"CREATE TABLE 临时表 (x INTEGER)"_s);
        // hasTable sees the new table inside the work that made it.
        QVERIFY(cn->hasTable(u"临时表"_s));
        throw AppError(u"停"_s);
    };
    QVERIFY_THROWS_EXCEPTION(AppError, cn->inTransaction(makeThenUndo));
    // The table is gone after the transaction was undone.
    QVERIFY(!cn->hasTable(u"临时表"_s));
    cn->inTransaction([&] {
        // The same inside an outer transaction: only the nested work is undone, and the table is
        // gone while the outer transaction is still open.
        QVERIFY_THROWS_EXCEPTION(AppError, cn->inTransaction(makeThenUndo));
        QVERIFY(!cn->hasTable(u"临时表"_s));
    });
    const QStringList payments = cn->columnNames(u"工资发放表"_s);
    // columnNames gives columns in table order: the key first, with the tenth and twenty-third
    // columns at fixed places.
    QCOMPARE(payments.first(), u"ffid"_s);
    QCOMPARE(payments.at(9), u"岗位工资"_s);
    QCOMPARE(payments.at(22), u"备注"_s);
    // An unknown table yields an empty list, not an error.
    QVERIFY(cn->columnNames(u"没有这张表"_s).isEmpty());
    // value_or turns no answer into an empty string, so the check passes when the result is either
    // absent or empty.
    QCOMPARE(Schema::missingParts(*cn).value_or(QString()), QString());
    // Mixed-case names written without quotes reach their column on both engines.
    cn->execute(u"INSERT INTO 单位设置 (单位名称, 部门名称, Root) VALUES ('甲', '甲', 0)"_s);
    // On the server, unquoted names fold to lower case. Root here and CZY below resolve only while
    // the schema's columns carry the folded names.
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 单位设置 WHERE Root = 0"_s), 1);
    QCOMPARE(cn->text(u"SELECT CZY FROM 系统用户表"_s), u"admin"_s);
}

void TestEngines::preparedBulkInsert()
{
    QFETCH(TestEngine, engine);
    SKIP_WITHOUT_SERVER(engine);
    TestHome home(homeOn(engine));
    conn::Session cn;
    cn->inTransaction([&] {
        // One statement is prepared once and run 300 times inside a single transaction.
        conn::Prepared insert(*cn, u"INSERT INTO 工资管理表 (gzgid, 姓名, 岗位工资) VALUES (?, ?, ?)"_s);
        for (int i = 1; i <= 300; ++i)
            insert.run({qint64(i), u"职工%1"_s.arg(i), qint64(i) * 100});
    });
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 工资管理表"_s), 300);
    // 1 + 2 + … + 300 = 300 × 301 / 2 = 45150, times 100 gives 4,515,000 cents.
    QCOMPARE(cn->integer(u"SELECT sum(岗位工资) FROM 工资管理表"_s), qint64(300 * 301 / 2) * 100);
    QCOMPARE(cn->text(u"SELECT 姓名 FROM 工资管理表 WHERE gzgid = 7"_s), u"职工7"_s);
}

// More rows than one statement takes and one read hands over, with keys taken ahead.
void TestEngines::rowsInBulkAndLongResults()
{
    QFETCH(TestEngine, engine);
    SKIP_WITHOUT_SERVER(engine);
    TestHome home(homeOn(engine));
    conn::Session cn;
    const int rows = 9001;
    const QStringList columns{u"ffid"_s, u"fzgid"_s, u"月度"_s, u"姓名"_s, u"岗位工资"_s};
    std::vector<qint64> keys;
    cn->inTransaction([&] {
        // takeKeys reserves that many ffid values before any row exists, and the rows then carry
        // them explicitly.
        keys = cn->takeKeys(u"工资发放表"_s, u"ffid"_s, rows);
        // Added rows may reach the table only at finish: the later check lets a refused row fail
        // as late as finish. So finish must run before the rows are counted.
        conn::Inserter insert(*cn, u"工资发放表"_s, columns);
        for (int i = 0; i < rows; ++i)
            insert.add({keys.at(size_t(i)), qint64(i + 1), u"202601"_s, u"职工%1\t'\n\\"_s.arg(i), qint64(i) * 100});
        insert.finish();
        // A reader that stops early inside the transaction leaves it usable.
        int seen = 0;
        // Stops the read at row 5000 of 9001 while the transaction is still open.
        QVERIFY_THROWS_EXCEPTION(AppError, cn->stream(u"SELECT ffid FROM 工资发放表"_s, {}, [&](const conn::StreamRow&) {
            if (++seen == 5000)
                throw AppError(u"够了"_s);
        }));
        // All 9001 rows are counted inside the same transaction after the broken-off read.
        QCOMPARE(cn->integer(u"SELECT count(*) FROM 工资发放表"_s), rows);
    });
    QCOMPARE(keys.size(), size_t(rows));
    // Reserved keys must be strictly increasing: sorted, with no two equal neighbours.
    QVERIFY(std::is_sorted(keys.begin(), keys.end()) && std::adjacent_find(keys.begin(), keys.end()) == keys.end());
    // Keys given afterwards come after the taken ones.
    cn->execute(u"INSERT INTO 工资发放表 (fzgid, 月度) VALUES (1, '202602')"_s);
    // A key the table gives afterwards lies beyond every reserved one, so reserved and given keys
    // cannot clash.
    QVERIFY(cn->lastInsertId() > keys.back());

    int read = 0;
    qint64 cents = 0;
    cn->stream(u"SELECT ffid, fzgid, 姓名, 岗位工资 FROM 工资发放表 WHERE 月度 = '202601' ORDER BY ffid"_s, {},
               [&](const conn::StreamRow& row) {
                   // Rows in ffid order must match the reserved keys in turn, along with the
                   // written text exactly.
                   if (row.integer(0) != keys.at(size_t(read)) || row.text(2) != u"职工%1\t'\n\\"_s.arg(read))
                       QFAIL(qPrintable(u"row %1 reads %2 %3"_s.arg(read).arg(row.integer(0)).arg(row.text(2))));
                   cents += row.integer(3);
                   ++read;
               });
    QCOMPARE(read, rows);
    // Cents ran 0, 100, …, 900000: 9000 × 9001 / 2 × 100 = 4,050,450,000. That is beyond four
    // bytes, which is why the product starts from qint64.
    QCOMPARE(cents, qint64(rows - 1) * rows / 2 * 100);

    // A row the table refuses fails the transaction, at the latest when the rows are finished.
    QVERIFY_THROWS_EXCEPTION(DbError, cn->inTransaction([&] {
        conn::Inserter insert(*cn, u"工资发放表"_s, columns);
        // A freshly reserved key: this row alone would be accepted.
        insert.add({cn->takeKeys(u"工资发放表"_s, u"ffid"_s, 1).front(), qint64(1), u"202603"_s, u"新"_s, qint64(1)});
        // keys.front() is already in the table, so this row breaks the key. The error may come at
        // add or at finish, and the whole transaction is undone, the good row included.
        insert.add({keys.front(), qint64(1), u"202603"_s, u"重复"_s, qint64(1)});
        insert.finish();
    }));
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 工资发放表 WHERE 月度 = '202603'"_s), 0);
}

// What tells a list that another clerk changed its table: one step for each transaction that
// wrote to the table, none for work undone.
void TestEngines::serverCountsChangesOncePerTransaction()
{
    SKIP_WITHOUT_SERVER(TestEngine::PostgreSql);
    TestHome home(TestHome::OnServer);
    conn::Session cn;
    // changeCheck is a query that takes a table name and returns that table's change counter as
    // text.
    const QString check = cn->dialect().changeCheck();
    auto version = [&](const QString& table) { return cn->text(check, {table}).toLongLong(); };
    // Counters are compared against these starting values, not against zero.
    const qint64 employees = version(u"基础档案表"_s), payments = version(u"工资发放表"_s);
    auto addEmployee = [&] { cn->execute(u"INSERT INTO 基础档案表 (编号, 姓名) VALUES ('0001', '甲')"_s); };

    cn->inTransaction([&] {
        addEmployee();
        addEmployee();
        cn->execute(u"UPDATE 基础档案表 SET 姓名 = '乙'"_s);
    });
    // Two inserts and an update in one transaction count as one step.
    QCOMPARE(version(u"基础档案表"_s), employees + 1);
    // The payment table was not written, so its counter stays.
    QCOMPARE(version(u"工资发放表"_s), payments);

    QVERIFY_THROWS_EXCEPTION(AppError, cn->inTransaction([&] {
        addEmployee();
        throw AppError(u"停"_s);
    }));
    // Work that was undone leaves the counter where it was.
    QCOMPARE(version(u"基础档案表"_s), employees + 1);
    cn->inTransaction([&] {
        try {
            // The nested insert into the payment table is undone; only the outer transaction's
            // employee insert commits.
            cn->inTransaction([&] {
                cn->execute(u"INSERT INTO 工资发放表 (fzgid, 月度) VALUES (1, '202601')"_s);
                throw AppError(u"停"_s);
            });
        } catch (const AppError&) {
        }
        addEmployee();
    });
    QCOMPARE(version(u"基础档案表"_s), employees + 2);
    QCOMPARE(version(u"工资发放表"_s), payments);
    cn->execute(u"DELETE FROM 基础档案表"_s);
    // A statement outside any explicit transaction runs as its own and counts one more.
    QCOMPARE(version(u"基础档案表"_s), employees + 3);
}

void TestEngines::serverInitRefusesATakenDatabase()
{
    SKIP_WITHOUT_SERVER(TestEngine::PostgreSql);
    TestHome home(TestHome::OnServer);
    conn::Session cn;
    QCOMPARE(cn->text(u"SELECT 公司名称 FROM 公司信息"_s), u"测试公司"_s);
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 参数设置表 WHERE 项目 = '民族'"_s), 56);
    QVERIFY(cn->hasTable(u"社保公积金方案"_s)); // made with the rest: the program's role need not create tables
    try {
        // A second setup on the same database, with another company and admin, must be refused
        // with a DbError. The checks after it show nothing was changed.
        Schema::initialiseServer(*cn, {u"另一家"_s, u"boss"_s, u"secret2"_s});
        QFAIL("a database holding tables was set up again");
    } catch (const DbError& e) {
        QVERIFY2(e.message().startsWith(u"该数据库中已经有数据表"_s), qPrintable(e.message()));
    }
    // Still only the first admin and the first company.
    QCOMPARE(cn->texts(u"SELECT czy FROM 系统用户表"_s), QStringList{u"admin"_s});
    QCOMPARE(cn->texts(u"SELECT 公司名称 FROM 公司信息"_s), QStringList{u"测试公司"_s});
}

// Names sort by their characters' code points on both engines, even in a server database whose
// administrator chose a Chinese (pinyin) collation: one list, one order.
void TestEngines::chineseSortsByCodePoint()
{
    QFETCH(TestEngine, engine);
    SKIP_WITHOUT_SERVER(engine);
    // Only one of the two homes is made. The embedded one is made directly; the server one is made
    // empty, so that a database with a pinyin collation can be created for it.
    std::optional<TestHome> desk;
    std::optional<TestHome> server;
    QString pinyin;
    if (engine == TestEngine::SqlCipher) {
        desk.emplace();
    } else {
        server.emplace(TestHome::EmptyOnServer);
        // Each run gets its own database name, created through a connection to the postgres
        // maintenance database.
        pinyin = u"hrpay_test_pinyin_"_s + QUuid::createUuid().toString(QUuid::Id128);
        conn::postgresql::connect(TestServer::settings(u"postgres"_s))
            ->execute(u"CREATE DATABASE \"%1\" TEMPLATE template0 LOCALE_PROVIDER icu ICU_LOCALE 'zh-u-co-pinyin'"_s.arg(
                pinyin));
        // Points the home's settings at the new database, so every later session works there.
        QSettings(ProgramHome::settingsFile(), QSettings::IniFormat).setValue(u"database/dbname"_s, pinyin);
        conn::Session cn;
        // Sets up the program's tables in the pinyin database under a session that closes at the
        // end of this block.
        Schema::initialiseServer(*cn, {u"测试公司"_s, u"admin"_s, u"secret1"_s});
    }
    // Drops the pinyin database on every way out of the test, forcing off sessions still attached.
    // pinyin stays empty on the embedded engine, so nothing is dropped there.
    auto dropPinyin = qScopeGuard([&pinyin] {
        if (!pinyin.isEmpty())
            conn::postgresql::connect(TestServer::settings(u"postgres"_s))
                ->execute(u"DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)"_s.arg(pinyin));
    });
    conn::Session cn;
    if (engine == TestEngine::PostgreSql) // the database sorts by pinyin where the program does not say otherwise
        QCOMPARE(cn->texts(u"SELECT x FROM (VALUES ('张三'), ('阿明')) AS t(x) ORDER BY x"_s),
                 (QStringList{u"阿明"_s, u"张三"_s}));
    for (const QString& name : {u"阿明"_s, u"张三"_s, u"钱七"_s, u"李四"_s, u"赵六"_s, u"王五"_s})
        cn->execute(u"INSERT INTO 基础档案表 (编号, 姓名) VALUES (?, ?)"_s, {name, name});
    // The code-point order the program must get; pinyin would start with 阿明 instead.
    const QStringList byCodePoint{u"张三"_s, u"李四"_s, u"王五"_s, u"赵六"_s, u"钱七"_s, u"阿明"_s};
    QCOMPARE(cn->texts(u"SELECT 姓名 FROM 基础档案表 ORDER BY 姓名"_s), byCodePoint);
    // Comparisons follow the same order: only 钱七 and 阿明 sort after 赵六, listed here by 编号
    // descending.
    QCOMPARE(cn->texts(u"SELECT 编号 FROM 基础档案表 WHERE 姓名 > ? ORDER BY 编号 DESC"_s, {u"赵六"_s}),
             (QStringList{u"阿明"_s, u"钱七"_s}));
    // min follows the code-point order as well.
    QCOMPARE(cn->text(u"SELECT min(姓名) FROM 基础档案表"_s), u"张三"_s);
}

// Rows of a table without a key of its own come back in the order they were added, and one of
// them is named by its rowid, on both engines.
void TestEngines::keylessTablesKeepTheirOrder()
{
    QFETCH(TestEngine, engine);
    SKIP_WITHOUT_SERVER(engine);
    TestHome home(homeOn(engine));
    conn::Session cn;
    // Clears the rows the home starts with, so only the four added below are compared.
    cn->execute(u"DELETE FROM 银行设置"_s);
    for (const QString& bank : {u"乙银行"_s, u"甲银行"_s, u"丙银行"_s, u"甲银行"_s})
        cn->execute(u"INSERT INTO 银行设置 VALUES (?)"_s, {bank});
    // An update keeps the row's place, so 丁 stays first.
    cn->execute(u"UPDATE 银行设置 SET 银行名称 = '丁银行' WHERE 银行名称 = '乙银行'"_s);
    // Deletes only the earlier of the two 甲 rows, picked by lowest rowid; execute reports the one
    // row affected.
    QCOMPARE(cn->execute(u"DELETE FROM 银行设置 WHERE rowid = (SELECT rowid FROM 银行设置 WHERE 银行名称 = ? "
                         u"ORDER BY rowid LIMIT 1)"_s,
                         {u"甲银行"_s}),
             1);
    // Left are 丁, 丙 and the later 甲, in the order they were added.
    QCOMPARE(cn->texts(u"SELECT 银行名称 FROM 银行设置 ORDER BY rowid"_s),
             (QStringList{u"丁银行"_s, u"丙银行"_s, u"甲银行"_s}));
    // rowid is not listed as a column, though queries can name it.
    QCOMPARE(cn->columnNames(u"银行设置"_s), QStringList{u"银行名称"_s});
}

// Two clerks who pay the same month at once: the second run waits for the first to commit, then
// finds its payments and refuses, instead of paying everyone twice.
void TestEngines::monthRunWaitsForAnotherClerksRun()
{
    SKIP_WITHOUT_SERVER(TestEngine::PostgreSql);
    TestHome home(TestHome::OnServer);
    const qint64 employee = home.addEmployee(u"001"_s, u"甲"_s, u"正式职工"_s);
    {
        conn::Session cn;
        // Gives the month run one standing salary record to pay.
        cn->execute(u"INSERT INTO 工资管理表 (gzgid, 姓名, 岗位工资) VALUES (?, '甲', 300000)"_s, {employee});
    }
    // The other clerk's run: it holds the lock and has paid, but has not committed yet.
    const auto other = conn::postgresql::connect(DatabaseSettings::server());
    std::promise<void> paid;
    std::thread clerk([&] {
        try {
            other->inTransaction([&] {
                // Takes the lock the month run must wait on, then writes its payment.
                other->lockForTransaction(conn::Connection::Exclusive::BulkWork);
                other->execute(u"INSERT INTO 工资发放表 (fzgid, 月度, 姓名, 岗位工资) VALUES (?, '202612', '甲', 300000)"_s,
                               {employee});
                // Tells the main thread the payment is written, while the transaction stays open
                // for another half second.
                paid.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            });
        } catch (const DbError& e) {
            // The failure is only logged; the checks after join then fail on the refusal or the
            // count.
            qWarning("the other clerk's run failed: %s", e.what());
        }
    });
    // runMonth starts only once the other run holds the lock and has its uncommitted row.
    paid.get_future().wait();
    QString refusal;
    try {
        // Blocks until the other transaction commits, then finds its one payment and throws
        // RunRefused.
        PayrollDb::runMonth(u"202612"_s, u"admin"_s, false, {});
    } catch (const PayrollDb::RunRefused& e) {
        refusal = e.message();
    }
    // Joined before any check, so a failing check cannot leave a joinable std::thread, whose
    // destructor would end the program.
    clerk.join();
    QVERIFY2(refusal.startsWith(u"202612 月已有 1 条发放记录，未做任何改动。"_s), qPrintable(refusal));
    conn::Session cn;
    // Exactly the other clerk's payment, and none from this run.
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 工资发放表 WHERE 月度 = '202612'"_s), 1);
}

// A clerk's saves follow one another; on the server a save after another clerk's change, or after
// the record was deleted, writes nothing and says which.
// The program works under a role that may only read and write the program's tables and their
// keys, as the README has the administrator grant: it owns nothing and may create nothing.
void TestEngines::tableRightsAreEnough()
{
    SKIP_WITHOUT_SERVER(TestEngine::PostgreSql);
    TestHome home(TestHome::OnServer);
    const qint64 employee = home.addEmployee(u"001"_s, u"甲"_s, u"正式职工"_s);
    conn::Session()->execute(u"INSERT INTO 工资管理表 (gzgid, 姓名, 岗位工资) VALUES (?, '甲', 300000)"_s, {employee});
    // A fresh login role for each run.
    const QString role = u"clerk_"_s + QUuid::createUuid().toString(QUuid::Id128);
    const DatabaseSettings::Server server = DatabaseSettings::server();
    const auto owner = conn::postgresql::connect(server);
    // Takes the public schema's default rights away from every role, so the new role cannot create
    // tables there. The grant below gives back only USAGE.
    owner->execute(u"REVOKE ALL ON SCHEMA public FROM PUBLIC"_s);
    // USAGE and UPDATE on sequences let the role draw new keys and move the counters.
    for (const QString& statement :
         {u"CREATE ROLE %1 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE"_s, u"GRANT USAGE ON SCHEMA public TO %1"_s,
          u"GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1"_s,
          u"GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO %1"_s})
        owner->execute(statement.arg(role));
    // Removes the role however the test ends. DROP OWNED also clears the role's grants, which DROP
    // ROLE needs first.
    const auto dropRole = qScopeGuard([&] {
        owner->execute(u"DROP OWNED BY %1"_s.arg(role));
        owner->execute(u"DROP ROLE %1"_s.arg(role));
    });
    // From here on every session logs in as the new role.
    QSettings(ProgramHome::settingsFile(), QSettings::IniFormat).setValue(u"database/user"_s, role);

    // A taxed month run, an added employee, a backup and its restore all run under the restricted
    // role.
    PayrollDb::setTaxByDefault(true);
    PayrollDb::runMonth(u"202612"_s, u"admin"_s, true, {});
    home.addEmployee(u"002"_s, u"乙"_s, u"正式职工"_s);
    const QString backup = Backup::makeBackup(QDate(2026, 12, 13));
    Backup::restore(backup, QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    // Keys keep growing after the restore, so restored rows' keys are not given again.
    QVERIFY(home.addEmployee(u"003"_s, u"丙"_s, u"正式职工"_s) > employee + 1);
    conn::Session cn;
    // Confirms the checks ran as the restricted role and not as the owner.
    QCOMPARE(cn->text(u"SELECT current_user"_s), role);
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 工资发放表 WHERE 月度 = '202612'"_s), 1);
    QCOMPARE(cn->texts(u"SELECT 姓名 FROM 基础档案表 ORDER BY zgid"_s), (QStringList{u"甲"_s, u"乙"_s, u"丙"_s}));
    // Creating a table is refused for this role.
    QVERIFY_THROWS_EXCEPTION(DbError, cn->execute(u"CREATE TABLE 另一张表 (x bigint)"_s));
}

void TestEngines::savesFollowTheRowVersion()
{
    QFETCH(TestEngine, engine);
    SKIP_WITHOUT_SERVER(engine);
    TestHome home(homeOn(engine));
    const qint64 id = home.addEmployee(u"001"_s, u"甲"_s, u"正式职工"_s);
    // shown stands for the record as it was read for display.
    ArchiveDb::Employee shown = *ArchiveDb::employee(id);
    for (const QString& remark : {u"一"_s, u"二"_s}) {
        shown.remark = remark;
        // Each save returns the new row version, which is fed back so the next save matches.
        shown.version = ArchiveDb::updateEmployee(id, shown);
    }
    QCOMPARE(ArchiveDb::employee(id)->remark, u"二"_s);
    QCOMPARE(ArchiveDb::employee(id)->version, shown.version);

    // A standing record deleted while it was shown is not saved as if nothing had happened.
    PayrollDb::SalaryRecord deleted;
    deleted.name = u"丙"_s;
    // saveSalaryRecord fills in the new record's id, which is read on the next line.
    PayrollDb::saveSalaryRecord(deleted);
    PayrollDb::SalaryRecord shownDeleted = *PayrollDb::salaryRecord(deleted.salaryRecordId);
    // Deleted after it was read, so shownDeleted still carries the old id and version.
    PayrollDb::deleteSalaryRecord(deleted.salaryRecordId);
    shownDeleted.amounts.allowance = Money::fromCents(5000);
    try {
        PayrollDb::saveSalaryRecord(shownDeleted);
        QFAIL("the save of a deleted record was taken for a success");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), u"该工资档案已不存在，可能已被删除。"_s);
    }
    // The failed save did not bring the row back.
    QVERIFY(!PayrollDb::salaryRecord(deleted.salaryRecordId));

    if (engine == TestEngine::SqlCipher)
        return; // one program at a time works in an embedded home
    // A second server connection plays another clerk, writing beside the program's own sessions.
    const auto other = conn::postgresql::connect(DatabaseSettings::server());
    // Returns the refusal text, or an empty string when the save went through.
    auto refusal = [&] {
        try {
            ArchiveDb::updateEmployee(id, shown);
        } catch (const DbError& e) {
            return e.message();
        }
        return QString();
    };
    // Changes a different column, yet the stale save below is still refused.
    other->execute(u"UPDATE 基础档案表 SET 住址 = '新地址' WHERE zgid = ?"_s, {id});
    shown.remark = u"三"_s;
    QCOMPARE(refusal(), u"该记录已被其他操作员修改，请刷新后再试"_s);
    // The other clerk's change stands, and this clerk's remark did not overwrite it.
    QCOMPARE(ArchiveDb::employee(id)->remark, u"二"_s);
    QCOMPARE(ArchiveDb::employee(id)->address, u"新地址"_s);
    other->execute(u"DELETE FROM 基础档案表 WHERE zgid = ?"_s, {id});
    // Once the row is gone, the message names the deletion instead.
    QCOMPARE(refusal(), u"该职工记录已不存在，可能已被删除。"_s);

    // A standing record in the same way.
    PayrollDb::SalaryRecord record;
    record.name = u"乙"_s;
    record.amounts.postPay = Money::fromCents(300000);
    PayrollDb::saveSalaryRecord(record);
    PayrollDb::SalaryRecord shownRecord = *PayrollDb::salaryRecord(record.salaryRecordId);
    // The save wrote the new version back into record.
    QCOMPARE(shownRecord.version, record.version);
    shownRecord.amounts.allowance = Money::fromCents(5000);
    // saveSalaryRecord updates shownRecord's version in place, so the next save needs no fresh
    // read.
    PayrollDb::saveSalaryRecord(shownRecord); // its own saves follow one another
    // The other clerk changes the post pay behind the shown record.
    other->execute(u"UPDATE 工资管理表 SET 岗位工资 = 310000 WHERE gzid = ?"_s, {record.salaryRecordId});
    shownRecord.amounts.allowance = Money::fromCents(6000);
    try {
        PayrollDb::saveSalaryRecord(shownRecord);
        QFAIL("another clerk's change was overwritten");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), u"该记录已被其他操作员修改，请刷新后再试"_s);
    }
    const PayrollDb::SalaryRecord stored = *PayrollDb::salaryRecord(record.salaryRecordId);
    // The other clerk's 310000 stays, and the allowance is 5000 from the last accepted save, not
    // 6000.
    QCOMPARE(stored.amounts.postPay.cents(), 310000);
    QCOMPARE(stored.amounts.allowance.cents(), 5000);
}

void TestEngines::settings_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("refusal"); // the start of the message; empty: accepted

    // An empty section falls back to the embedded engine and is accepted.
    QTest::newRow("nothing: the embedded engine") << u""_s << u""_s;
    // A socket directory, the name localhost or a loopback address counts as this machine and
    // needs no sslmode.
    QTest::newRow("local socket") << u"engine=postgresql\ndbname=hr\nhost=/run/postgresql"_s << u""_s;
    QTest::newRow("localhost without TLS") << u"engine=PostgreSQL\ndbname=hr\nhost=localhost\nport=5433"_s << u""_s;
    QTest::newRow("loopback address") << u"engine=postgresql\ndbname=hr\nhost=127.0.0.1"_s << u""_s;
    // A remote host is accepted once sslmode is written, even as disable.
    QTest::newRow("remote, TLS chosen") << u"engine=postgresql\ndbname=hr\nhost=db.example.com\nsslmode=verify-full"_s
                                        << u""_s;
    QTest::newRow("remote, administrator chose none")
        << u"engine=postgresql\ndbname=hr\nhost=10.0.0.5\nsslmode=disable"_s << u""_s;
    // Without sslmode a remote host is refused, and the message names the host.
    QTest::newRow("remote without sslmode") << u"engine=postgresql\ndbname=hr\nhost=db.example.com"_s
                                            << u"数据库服务器 db.example.com 不在本机"_s;
    // The whole host is compared, not only how it starts.
    QTest::newRow("a name that only starts like loopback")
        << u"engine=postgresql\ndbname=hr\nhost=127.0.0.1.example.com"_s << u"数据库服务器 127.0.0.1.example.com 不在本机"_s;
    // Engine names are compared without regard to case, as postgresql and PostgreSQL both pass
    // above; other engines are refused.
    QTest::newRow("unknown engine") << u"engine=mysql"_s << u"数据库类型 engine=mysql 无法识别"_s;
    QTest::newRow("no database name") << u"engine=postgresql\nhost=/tmp"_s << u"没有填写数据库名称"_s;
    QTest::newRow("port not a number") << u"engine=postgresql\ndbname=hr\nport=54x"_s << u"端口 port=54x"_s;
    // 70000 is above 65535, the largest TCP port.
    QTest::newRow("port out of range") << u"engine=postgresql\ndbname=hr\nport=70000"_s << u"端口 port=70000"_s;
    QTest::newRow("unknown sslmode") << u"engine=postgresql\ndbname=hr\nsslmode=maybe"_s << u"加密方式 sslmode=maybe"_s;
}

void TestEngines::settings()
{
    QFETCH(QString, ini);
    QFETCH(QString, refusal);
    // An empty home, so only the ini written below is read.
    TestHome home(TestHome::Empty);
    QFile file(ProgramHome::settingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Writes the row's keys under a [database] section header.
    file.write("[database]\n" + ini.toUtf8() + '\n');
    file.close();
    try {
        // Server settings are checked only for the server engine; the embedded choice needs none.
        if (DatabaseSettings::engine() == DatabaseSettings::Engine::PostgreSql)
            DatabaseSettings::server();
        QVERIFY2(refusal.isEmpty(), "settings accepted that should be refused");
    } catch (const DbError& e) {
        QVERIFY2(!refusal.isEmpty(), qPrintable(e.message()));
        // Every refusal starts with the common prefix naming the file and section, followed by the
        // row's expected text.
        QVERIFY2(e.message().startsWith(u"设置文件 hrpay.ini 的 [database] 部分有误："_s + refusal), qPrintable(e.message()));
    }
    // For the localhost row the parsed values are checked too: port 5433 and dbname hr from the
    // ini, and no sslmode.
    if (refusal.isEmpty() && ini.contains(u"host=localhost"_s)) {
        const DatabaseSettings::Server server = DatabaseSettings::server();
        QCOMPARE(server.port, 5433);
        QCOMPARE(server.dbname, u"hr"_s);
        QCOMPARE(server.sslmode, QString());
    }
}

// No server behind the settings: the session fails with a message, and nothing else is touched.
void TestEngines::unreachableServerIsAClearError()
{
    TestHome home(TestHome::Empty);
    {
        QSettings settings(ProgramHome::settingsFile(), QSettings::IniFormat);
        settings.setValue(u"database/engine"_s, u"postgresql"_s);
        // The host is a path inside the home, where no server listens.
        settings.setValue(u"database/host"_s, home.file(u"no-server-here"_s));
        settings.setValue(u"database/dbname"_s, u"hr"_s);
    }
    try {
        conn::Session cn;
        QFAIL("a session began without a server");
    } catch (const DbError& e) {
        QVERIFY2(e.message().startsWith(u"无法连接数据库服务器："_s), qPrintable(e.message()));
    }
    // No connection stays open after the failed session.
    QCOMPARE(conn::Connection::openCount(), 0);
    // The failure did not create the embedded engine's data file.
    QVERIFY(!QFile::exists(ProgramHome::dataFile()));
}

// Runs the suite under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestEngines)
#include "TestEngines.moc"
