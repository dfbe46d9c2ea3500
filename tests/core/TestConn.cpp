/*
 * Tests the database layer against a throwaway program home: bound text round trips, LIKE matching
 * with an escape, column order and name case, affected-row counts and keys, empty results, the
 * single connection that sessions share, re-deriving forgotten keys, and the messages for files
 * that cannot be opened or statements that fail. Most tests create a TestHome before opening a
 * conn::Session, which is dereferenced to reach its conn::Connection. The session tests check
 * conn::Connection::openCount() and conn::currentConnection() to show when the shared connection
 * opens and closes. The key derivation rows check PBKDF2-HMAC-SHA1 output against known hex keys.
 */
#include "core/Connection.h"
#include "core/sqlcipher/KeyDerivation.h"
#include "core/ProgramHome.h"
#include "core/SecretBytes.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace Qt::StringLiterals;
using conn::DbError;

// Qt Test runs each private slot as a test, and a slot with a _data twin once for every row that
// twin adds.
class TestConn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textRoundTrip_data();
    void textRoundTrip();
    void likeTakesWildcardsLiterally();
    void selectStarKeepsColumnOrder();
    void columnNamesIgnoreCase();
    void addUpdateDelete();
    void emptyResult();
    void oneConnectionAtATime();
    void nestedSessionsShareTheirConnection();
    void forgottenKeysAreDerivedAgain();
    void openErrors_data();
    void openErrors();
    void failedStatementIsAnError();
    void noJournalLeftBetweenActions();
    void keyDerivation_data();
    void keyDerivation();
};

void TestConn::textRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    // Each row is text that would break or change a statement pasted into SQL: quotes, LIKE
    // wildcards, backslashes, an injection-shaped string, characters outside the basic plane,
    // surrounding blanks, a null QString and 5,000 characters.
    QTest::newRow("quote") << u"O'Neil & 子公司"_s;
    QTest::newRow("wildcards") << u"100%_达标"_s;
    QTest::newRow("backslash") << u"C:\\路径\\"_s;
    QTest::newRow("double quote") << u"say \"hi\"; DROP TABLE 单位设置; --"_s;
    QTest::newRow("emoji and ext-b") << u"😀𠀀王"_s;
    QTest::newRow("blanks") << u"  两头空格  "_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("long") << QString(u'长').repeated(5000);
}

// Every value goes in bound: stored exactly, found again by equality, never breaking a statement.
void TestConn::textRoundTrip()
{
    QFETCH(QString, text);
    TestHome home;
    conn::Session cn;
    cn->execute(u"INSERT INTO 单位设置 (单位名称, 部门名称, Root) VALUES (?, ?, ?)"_s, {text, text, 0});

    const TableRows found = rowsOf(*cn, u"SELECT * FROM 单位设置 WHERE 单位名称 = ?"_s, {text});
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.text(0, u"单位名称"_s), text);
    // 部门名称 gets the same text, so even the null-QString row must read back as a value and not as
    // Null.
    QVERIFY(!found.value(0, u"部门名称"_s).isNull());
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 单位设置"_s), 1);
}

void TestConn::likeTakesWildcardsLiterally()
{
    TestHome home;
    conn::Session cn;
    for (const QString& name : {u"100%达标"_s, u"1000达标"_s, u"a_b"_s, u"axb"_s, u"back\\slash"_s})
        cn->execute(u"INSERT INTO 基础档案表 (姓名) VALUES (?)"_s, {name});
    // The query names backslash as the LIKE escape, so the asserts below hold only if likeContains
    // escapes %, _ and backslash with it: '0%' finds only '100%达标', not '1000达标', and '_' finds
    // 'a_b' but not 'axb'.
    auto names = [&](const QString& typed) {
        return cn->texts(u"SELECT 姓名 FROM 基础档案表 WHERE 姓名 LIKE ? ESCAPE '\\'"_s, {conn::likeContains(typed)});
    };
    QCOMPARE(names(u"0%"_s), QStringList{u"100%达标"_s});
    QCOMPARE(names(u"_"_s), QStringList{u"a_b"_s});
    QCOMPARE(names(u"k\\s"_s), QStringList{u"back\\slash"_s});
    // Ordinary text still matches anywhere in the name, so both names ending in 达标 are found.
    QCOMPARE(names(u"达标"_s).size(), 2);
}

void TestConn::selectStarKeepsColumnOrder()
{
    TestHome home;
    conn::Session cn;
    cn->execute(u"INSERT INTO 基础档案表 (编号, 姓名, 建档人, 像片) VALUES ('0001', '张三', 'admin', '')"_s);
    const TableRows rs = rowsOf(*cn, u"SELECT * FROM 基础档案表"_s);
    // The 35 columns come back in table order with zgid first; rows are also read by position, as
    // rs.text(0, 2) does, so this order matters.
    QCOMPARE(rs.columns.size(), 35);
    QCOMPARE(rs.columns.at(0), u"zgid"_s);
    QCOMPARE(rs.columns.at(1), u"编号"_s);
    QCOMPARE(rs.columns.at(32), u"备注"_s);
    QCOMPARE(rs.columns.at(33), u"建档人"_s);
    QCOMPARE(rs.columns.at(34), u"像片"_s);
    // The first row in a fresh home gets zgid 1.
    QCOMPARE(rs.integer(0, 0), 1);
    QCOMPARE(rs.text(0, 2), u"张三"_s);
    // Columns never written read back as empty text, not Null.
    for (int i = 1; i < rs.columns.size(); ++i)
        QVERIFY2(!rs.value(0, i).isNull(), qPrintable(rs.columns.at(i)));

    // mid(9, 12).first() is the column at 9. The same columns sit one place earlier in 工资管理表: 岗位工资
    // at 9 against 8, 代扣税 at 20 against 19.
    QCOMPARE(cn->columnNames(u"工资发放表"_s).mid(9, 12).first(), u"岗位工资"_s);
    QCOMPARE(cn->columnNames(u"工资发放表"_s).at(20), u"代扣税"_s);
    QCOMPARE(cn->columnNames(u"工资发放表"_s).at(22), u"备注"_s);
    QCOMPARE(cn->columnNames(u"工资管理表"_s).at(8), u"岗位工资"_s);
    QCOMPARE(cn->columnNames(u"工资管理表"_s).at(19), u"代扣税"_s);
    // An unknown table gives an empty list rather than an error.
    QVERIFY(cn->columnNames(u"没有这张表"_s).isEmpty());
}

void TestConn::columnNamesIgnoreCase()
{
    TestHome home;
    conn::Session cn;
    // CZY, Czyqx and Czy all name columns of 系统用户表, so names are matched without regard to case.
    const TableRows rs = rowsOf(*cn, u"SELECT CZY, Czyqx FROM 系统用户表 WHERE Czy = ?"_s, {u"admin"_s});
    QCOMPARE(rs.text(0, 0), u"admin"_s);
    QCOMPARE(rs.text(0, 1), u"111111"_s);
    // An unknown column throws DbError instead of reading as empty.
    QVERIFY_THROWS_EXCEPTION(DbError, cn->text(u"SELECT nosuch FROM 系统用户表"_s));
}

void TestConn::addUpdateDelete()
{
    TestHome home;
    conn::Session cn;
    for (const QString& unit : {u"甲"_s, u"乙"_s, u"丙"_s}) {
        cn->execute(u"INSERT INTO 单位设置 (单位名称, 部门名称) VALUES (?, ?)"_s, {unit, unit});
        QVERIFY(cn->lastInsertId() > 0); // the key is there after the insert
    }
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 单位设置"_s), 3);

    // execute returns the number of rows changed, one here.
    QCOMPARE(cn->execute(u"UPDATE 单位设置 SET 部门名称 = ? WHERE 单位名称 = ?"_s, {u"乙二"_s, u"乙"_s}), 1);
    QCOMPARE(cn->text(u"SELECT 部门名称 FROM 单位设置 WHERE 单位名称 = '乙'"_s), u"乙二"_s);
    QCOMPARE(cn->text(u"SELECT 部门名称 FROM 单位设置 WHERE 单位名称 = '甲'"_s), u"甲"_s);

    QCOMPARE(cn->execute(u"DELETE FROM 单位设置 WHERE 单位名称 = ?"_s, {u"乙"_s}), 1);
    QCOMPARE(cn->texts(u"SELECT 单位名称 FROM 单位设置"_s), (QStringList{u"甲"_s, u"丙"_s}));

    // Keys keep growing past a deleted row.
    QCOMPARE(cn->execute(u"DELETE FROM 单位设置 WHERE 单位名称 = ?"_s, {u"丙"_s}), 1);
    cn->execute(u"INSERT INTO 单位设置 (单位名称) VALUES ('丁')"_s);
    // Rows 甲, 乙, 丙 took keys 1 to 3; with 乙 and 丙 deleted the highest left is 1, yet 丁 gets 4, so
    // a freed key is never handed out again.
    QCOMPARE(cn->integer(u"SELECT max(dwid) FROM 单位设置"_s), 4);
}

void TestConn::emptyResult()
{
    TestHome home;
    conn::Session cn;
    const QString sql = u"SELECT * FROM 基础档案表 WHERE zgid = ?"_s;
    // With no row, integer reads 0 and text an empty string, so only exists tells a missing row
    // from a stored zero.
    QCOMPARE(rowsOf(*cn, sql, {qint64(42)}).size(), 0);
    QVERIFY(!cn->exists(sql, {qint64(42)}));
    QCOMPARE(cn->integer(sql, {qint64(42)}), 0);
    QCOMPARE(cn->text(sql, {qint64(42)}), QString());
}

void TestConn::oneConnectionAtATime()
{
    TestHome home;
    {
        conn::Session first;
        conn::Session second;
        // Two live sessions still count as one open connection.
        QCOMPARE(conn::Connection::openCount(), 1);
    }
    QCOMPARE(conn::Connection::openCount(), 0);
    QVERIFY(!conn::currentConnection());
    // The session is destroyed while the exception unwinds, which must close the connection even
    // though execute threw.
    try {
        conn::Session cn;
        cn->execute(u"SELECT * FROM 没有这张表"_s);
    } catch (const DbError&) {
    }
    QCOMPARE(conn::Connection::openCount(), 0); // closed on the error path too
}

// A session begun inside another (a data function called by another's work) shares its
// connection: the outer one is never closed under its holder, and the last to end closes it.
void TestConn::nestedSessionsShareTheirConnection()
{
    TestHome home;
    {
        conn::Session outer;
        // The Connection's address, compared below with the inner session's and the current
        // connection.
        conn::Connection* held = &*outer;
        {
            conn::Session inner;
            QCOMPARE(&*inner, held);
            inner->execute(u"INSERT INTO 银行设置 (银行名称) VALUES ('里面的银行')"_s);
        }
        QCOMPARE(conn::currentConnection(), held);
        QVERIFY(outer->exists(u"SELECT 1 FROM 银行设置 WHERE 银行名称 = '里面的银行'"_s));
        QCOMPARE(conn::Connection::openCount(), 1);
    }
    QCOMPARE(conn::Connection::openCount(), 0);
    QVERIFY(!conn::currentConnection());
}

// Keys are kept only as wiped secrets: forgotten, the next open derives the key again.
void TestConn::forgottenKeysAreDerivedAgain()
{
    TestHome home;
    {
        conn::Session cn;
        cn->execute(u"INSERT INTO 银行设置 (银行名称) VALUES ('甲银行')"_s);
    }
    // With the keys forgotten, the session opened next has to derive them again and still read the
    // row written before.
    conn::forgetKeys();
    conn::Session cn;
    QVERIFY(cn->exists(u"SELECT 1 FROM 银行设置 WHERE 银行名称 = '甲银行'"_s));

    SecretBytes secret = SecretBytes::utf8(u"密码pass"_s);
    QCOMPARE(secret.view().toByteArray(), u"密码pass"_s.toUtf8());
    // After the move the source must be empty, so the secret's bytes are held by one object only.
    SecretBytes moved = std::move(secret);
    QVERIFY(secret.isEmpty());
    QCOMPARE(moved.size(), u"密码pass"_s.toUtf8().size());
}

void TestConn::openErrors_data()
{
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("message");
    // Messages are matched by prefix, so text after the prefix, such as the file name after
    // 找不到数据库文件：, does not affect the match.
    const QString notOurs = u"无法打开数据库：数据库密码不正确，或者该文件不是本程序的数据库。"_s;
    QTest::newRow("missing") << u"missing"_s << u"找不到数据库文件："_s;
    QTest::newRow("text file") << u"text"_s << notOurs;
    QTest::newRow("truncated") << u"truncated"_s << notOurs;
    QTest::newRow("plain sqlite") << u"plain"_s << notOurs;
    QTest::newRow("wrong password setting") << u"password"_s << notOurs;
}

void TestConn::openErrors()
{
    QFETCH(QString, prepare);
    QFETCH(QString, message);
    TestHome home;
    const QString file = ProgramHome::dataFile();
    if (prepare == u"missing"_s) {
        QFile::remove(file);
    } else if (prepare == u"text"_s || prepare == u"truncated"_s) {
        // The bytes are read before the truncating open; the truncated file keeps the first 10
        // bytes, the text file is 4,096 'x' bytes.
        const QByteArray original = home.databaseBytes();
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(prepare == u"text"_s ? QByteArray(4096, 'x') : original.left(10));
    } else if (prepare == u"plain"_s) {
        QFile::remove(file);
        // An empty key makes an unencrypted file that opens by itself, yet the Session below must
        // still reject it.
        auto plain = conn::Connection::create(file, QString()); // no key: an ordinary SQLite file
        plain->execute(u"CREATE TABLE t (a)"_s);
    } else {
        QFile ini(ProgramHome::settingsFile());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // A wrong password in the settings file must fail with the same message as a foreign file.
        ini.write("[database]\npassword=not-the-password\n");
    }
    try {
        conn::Session cn;
        QFAIL("opened");
    } catch (const DbError& e) {
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
    // A failed open leaves no current connection behind.
    QVERIFY(!conn::currentConnection());
}

void TestConn::failedStatementIsAnError()
{
    TestHome home;
    conn::Session cn;
    try {
        cn->execute(u"INSERT INTO 没有这张表 VALUES (1)"_s);
        QFAIL("no error");
    } catch (const DbError& e) {
        QVERIFY(e.message().startsWith(u"数据库操作失败："_s));
    }
    // Two bound values for one placeholder is an error too.
    QVERIFY_THROWS_EXCEPTION(DbError, cn->execute(u"SELECT ?"_s, {1, 2}));
}

void TestConn::noJournalLeftBetweenActions()
{
    TestHome home;
    {
        conn::Session cn;
        cn->execute(u"INSERT INTO 银行设置 (银行名称) VALUES ('测试银行')"_s);
    }
    // Once the session ends, data.mdb is the only file in the data folder, so no journal or other
    // side file is left.
    QCOMPARE(QDir(ProgramHome::dataDir()).entryList(QDir::Files), QStringList{u"data.mdb"_s});
    // The stored file does not begin with the plain SQLite header.
    QVERIFY(!home.databaseBytes().startsWith("SQLite format 3"));
}

QTEST_GUILESS_MAIN(TestConn)
#include "TestConn.moc"

void TestConn::keyDerivation_data()
{
    // RFC 6070's vectors, and a password longer than SHA-1's block at the engine's settings.
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("iterations");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("one") << QByteArray("password") << QByteArray("salt") << 1
                         << QByteArray("0c60c80f961f0e71f3a9b524af6012062fe037a6");
    QTest::newRow("two") << QByteArray("password") << QByteArray("salt") << 2
                         << QByteArray("ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957");
    QTest::newRow("4096") << QByteArray("password") << QByteArray("salt") << 4096
                          << QByteArray("4b007901b765489abead49d926f721d065a429c1");
    QTest::newRow("two blocks") << QByteArray("passwordPASSWORDpassword")
                                << QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt") << 4096
                                << QByteArray("3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
    // The lengths are given so the bytes after each embedded zero byte are kept.
    QTest::newRow("zero bytes") << QByteArray("pass\0word", 9) << QByteArray("sa\0lt", 5) << 4096
                                << QByteArray("56fa6aa75548099dcc37d7f03425e0c3");
    // 40 characters of UTF-8 make 120 bytes, longer than SHA-1's 64-byte block, so HMAC must hash
    // the password before using it as its key.
    QTest::newRow("long password") << u"密码"_s.repeated(20).toUtf8() << QByteArray("0123456789abcdef") << 64000
                                   << QByteArray("b8664c6cac976195534fbeeed8296a7c077d959f65d67f3b14b5fab6dbafd66a");
}

void TestConn::keyDerivation()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    QFETCH(int, iterations);
    QFETCH(QByteArray, key);
    // The length asked for is half the hex digits: 40 digits ask for 20 bytes, one SHA-1 output,
    // while the 50-digit row asks for 25 bytes and needs a second block.
    QCOMPARE(KeyDerivation::pbkdf2HmacSha1(password, salt, iterations, int(key.size() / 2)).toHex(), key);
}
