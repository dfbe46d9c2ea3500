#include "core/Connection.h"
#include "core/KeyDerivation.h"
#include "core/ProgramHome.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace Qt::StringLiterals;
using conn::DbError;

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
    conn::Recordset rs = cn->openForChange(u"单位设置"_s);
    rs.addNew();
    rs.setValue(u"单位名称"_s, text);
    rs.setValue(u"部门名称"_s, text);
    rs.setValue(u"Root"_s, 0);
    rs.update();

    conn::Recordset found = cn->read(u"SELECT * FROM 单位设置 WHERE 单位名称 = ?"_s, {text});
    QCOMPARE(found.recordCount(), 1);
    QCOMPARE(found.text(u"单位名称"_s), text);
    QVERIFY(!found.value(u"部门名称"_s).isNull());
    QCOMPARE(cn->read(u"SELECT count(*) FROM 单位设置"_s).integer(0), 1);
}

void TestConn::likeTakesWildcardsLiterally()
{
    TestHome home;
    conn::Session cn;
    for (const QString& name : {u"100%达标"_s, u"1000达标"_s, u"a_b"_s, u"axb"_s, u"back\\slash"_s})
        cn->execute(u"INSERT INTO 基础档案表 (姓名) VALUES (?)"_s, {name});
    auto names = [&](const QString& typed) {
        conn::Recordset rs = cn->read(u"SELECT 姓名 FROM 基础档案表 WHERE 姓名 LIKE ? ESCAPE '\\'"_s,
                                      {conn::likeContains(typed)});
        QStringList out;
        for (; !rs.eof(); rs.moveNext())
            out << rs.text(0);
        return out;
    };
    QCOMPARE(names(u"0%"_s), QStringList{u"100%达标"_s});
    QCOMPARE(names(u"_"_s), QStringList{u"a_b"_s});
    QCOMPARE(names(u"k\\s"_s), QStringList{u"back\\slash"_s});
    QCOMPARE(names(u"达标"_s).size(), 2);
}

void TestConn::selectStarKeepsColumnOrder()
{
    TestHome home;
    conn::Session cn;
    cn->execute(u"INSERT INTO 基础档案表 (编号, 姓名, 建档人, 像片) VALUES ('0001', '张三', 'admin', '')"_s);
    conn::Recordset rs = cn->read(u"SELECT * FROM 基础档案表"_s);
    QCOMPARE(rs.columnCount(), 35);
    QCOMPARE(rs.columnNames().at(0), u"zgid"_s);
    QCOMPARE(rs.columnNames().at(1), u"编号"_s);
    QCOMPARE(rs.columnNames().at(32), u"备注"_s);
    QCOMPARE(rs.columnNames().at(33), u"建档人"_s);
    QCOMPARE(rs.columnNames().at(34), u"像片"_s);
    QCOMPARE(rs.integer(0), 1);
    QCOMPARE(rs.text(2), u"张三"_s);
    // Columns never written read back as empty text, not Null.
    for (int i = 1; i < rs.columnCount(); ++i)
        QVERIFY2(!rs.value(i).isNull(), qPrintable(rs.columnNames().at(i)));

    conn::Recordset pay = cn->read(u"SELECT * FROM 工资发放表"_s);
    QCOMPARE(pay.columnNames().mid(9, 12).first(), u"岗位工资"_s);
    QCOMPARE(pay.columnNames().at(20), u"代扣税"_s);
    QCOMPARE(pay.columnNames().at(22), u"备注"_s);
    conn::Recordset standing = cn->read(u"SELECT * FROM 工资管理表"_s);
    QCOMPARE(standing.columnNames().at(8), u"岗位工资"_s);
    QCOMPARE(standing.columnNames().at(19), u"代扣税"_s);
}

void TestConn::columnNamesIgnoreCase()
{
    TestHome home;
    conn::Session cn;
    conn::Recordset rs = cn->read(u"SELECT * FROM 系统用户表 WHERE Czy = ?"_s, {u"admin"_s});
    QCOMPARE(rs.text(u"CZY"_s), u"admin"_s);
    QCOMPARE(rs.text(u"Czyqx"_s), u"111111"_s);
    QVERIFY_THROWS_EXCEPTION(DbError, rs.value(u"nosuch"_s));
}

void TestConn::addUpdateDelete()
{
    TestHome home;
    conn::Session cn;
    conn::Recordset all = cn->openForChange(u"单位设置"_s);
    for (const QString& unit : {u"甲"_s, u"乙"_s, u"丙"_s}) {
        all.addNew();
        all.setValue(u"单位名称"_s, unit);
        all.setValue(u"部门名称"_s, unit);
        all.update();
        QVERIFY(all.integer(u"dwid"_s) > 0); // the key is there after the update
    }
    QCOMPARE(all.recordCount(), 3);

    conn::Recordset one = cn->openForChange(u"单位设置"_s, u"单位名称 = ?"_s, {u"乙"_s});
    QCOMPARE(one.recordCount(), 1);
    one.setValue(u"部门名称"_s, u"乙二"_s);
    one.update();
    QCOMPARE(cn->read(u"SELECT 部门名称 FROM 单位设置 WHERE 单位名称 = '乙'"_s).text(0), u"乙二"_s);
    QCOMPARE(cn->read(u"SELECT 部门名称 FROM 单位设置 WHERE 单位名称 = '甲'"_s).text(0), u"甲"_s);

    one.deleteCurrent();
    conn::Recordset left = cn->read(u"SELECT 单位名称 FROM 单位设置"_s);
    QCOMPARE(left.recordCount(), 2);
    QCOMPARE(left.text(0), u"甲"_s);
    left.moveNext();
    QCOMPARE(left.text(0), u"丙"_s);

    // Keys keep growing past a deleted row; a read-only result refuses changes.
    QCOMPARE(cn->execute(u"DELETE FROM 单位设置 WHERE 单位名称 = ?"_s, {u"丙"_s}), 1);
    cn->execute(u"INSERT INTO 单位设置 (单位名称) VALUES ('丁')"_s);
    QCOMPARE(cn->read(u"SELECT max(dwid) FROM 单位设置"_s).integer(0), 4);
    QVERIFY_THROWS_EXCEPTION(DbError, left.addNew());
}

void TestConn::emptyResult()
{
    TestHome home;
    conn::Session cn;
    conn::Recordset rs = cn->read(u"SELECT * FROM 基础档案表 WHERE zgid = ?"_s, {qint64(42)});
    QVERIFY(rs.eof());
    QCOMPARE(rs.recordCount(), 0);
    QVERIFY_THROWS_EXCEPTION(DbError, rs.value(0));
}

void TestConn::oneConnectionAtATime()
{
    TestHome home;
    conn::openConnection();
    conn::openConnection();
    QCOMPARE(conn::Connection::openCount(), 1);
    conn::closeConnection();
    QCOMPARE(conn::Connection::openCount(), 0);
    QVERIFY(!conn::currentConnection());
    try {
        conn::Session cn;
        cn->read(u"SELECT * FROM 没有这张表"_s);
    } catch (const DbError&) {
    }
    QCOMPARE(conn::Connection::openCount(), 0); // closed on the error path too
}

void TestConn::openErrors_data()
{
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("message");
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
        const QByteArray original = home.databaseBytes();
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(prepare == u"text"_s ? QByteArray(4096, 'x') : original.left(10));
    } else if (prepare == u"plain"_s) {
        QFile::remove(file);
        auto plain = conn::Connection::create(file, QString()); // no key: an ordinary SQLite file
        plain->execute(u"CREATE TABLE t (a)"_s);
    } else {
        QFile ini(ProgramHome::settingsFile());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[database]\npassword=not-the-password\n");
    }
    try {
        conn::openConnection();
        QFAIL("opened");
    } catch (const DbError& e) {
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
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
    QVERIFY_THROWS_EXCEPTION(DbError, cn->execute(u"SELECT ?"_s, {1, 2}));
}

void TestConn::noJournalLeftBetweenActions()
{
    TestHome home;
    {
        conn::Session cn;
        cn->execute(u"INSERT INTO 银行设置 (银行名称) VALUES ('测试银行')"_s);
    }
    QCOMPARE(QDir(ProgramHome::dataDir()).entryList(QDir::Files), QStringList{u"data.mdb"_s});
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
    QTest::newRow("zero bytes") << QByteArray("pass\0word", 9) << QByteArray("sa\0lt", 5) << 4096
                                << QByteArray("56fa6aa75548099dcc37d7f03425e0c3");
    QTest::newRow("long password") << u"密码"_s.repeated(20).toUtf8() << QByteArray("0123456789abcdef") << 64000
                                   << QByteArray("b8664c6cac976195534fbeeed8296a7c077d959f65d67f3b14b5fab6dbafd66a");
}

void TestConn::keyDerivation()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    QFETCH(int, iterations);
    QFETCH(QByteArray, key);
    QCOMPARE(KeyDerivation::pbkdf2HmacSha1(password, salt, iterations, int(key.size() / 2)).toHex(), key);
}
