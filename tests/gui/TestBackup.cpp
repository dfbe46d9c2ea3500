/*
 * Drives backup and restore through MainWindow's actions, found by object name, with message boxes
 * and file dialogs in test mode. In that mode they record what would have been shown and take
 * answers and file names queued in advance. Each slot builds a TestHome; init switches test mode
 * on before every slot, and cleanup deletes the window plus any main or login windows a restore
 * left behind. Refused restores must leave the database bytes and the backup folder untouched. An
 * accepted restore keeps a copy of the previous database and hands over to a login window. The
 * headless cases run a backup from the command line, with the password read from a stream.
 */
#include "cli/CommandLine.h"
#include "core/AppInfo.h"
#include "core/Backup.h"
#include "core/Connection.h"
#include "core/ProgramHome.h"
#include "core/Schema.h"
#include "core/organisation/OrganisationDb.h"
#include "core/users/OperatorsDb.h"
#include "gui/LoginWindow.h"
#include "gui/MainWindow.h"
#include "gui/Services.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// Every refused restore shows this text, then a newline, then the reason; badRestoreFile splits
// the message at that point.
const QString kRestoreRefused = u"不能完成数据还原，请进入系统后未做任何操作时进行！"_s;

// A file that cannot be opened reads as an empty array.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// If the open fails, QVERIFY records the failure but returns only from this helper, so the calling
// test goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Gives the first visible top-level widget of type T, or null. Hidden windows of that type, such
// as a main window left behind after a new login, are skipped.
template <typename T>
T* visibleTopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(w); found && found->isVisible())
            return found;
    return nullptr;
}
} // namespace

class TestBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void twoBackupsOneDay();
    void backupIntoUnwritableFolder();
    void backupCopyToChosenFolder();
    void cancelOrNoChangesNothing();
    void badRestoreFile_data();
    void badRestoreFile();
    void restoreThenOtherOperatorLogsIn();
    void restoreThenExit();
    void headlessBackup_data();
    void headlessBackup();

private:
    // Owns the window that open() shows. Tests whose window ends up owned elsewhere release it so
    // cleanup does not delete it.
    std::unique_ptr<MainWindow> m_window;
    MainWindow* open();
};

// Runs before every slot. In test mode, Messages records each box in Messages::shown() and answers
// from setNextAnswer instead of waiting for a click.
void TestBackup::init()
{
    Messages::setTestMode(true);
    Program::setTestMode(true);
}

// Windows are collected as QPointer first, so one already deleted along with an earlier one is
// null by the time qDeleteAll reaches it, and deleting null does nothing.
void TestBackup::cleanup()
{
    m_window.reset();
    QList<QPointer<QWidget>> left;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<MainWindow*>(w) || qobject_cast<LoginWindow*>(w))
            left << w;
    qDeleteAll(left);
}

// A new window replaces and deletes any window from an earlier call.
MainWindow* TestBackup::open()
{
    m_window = std::make_unique<MainWindow>(Operator{u"admin"_s, u"111111"_s});
    m_window->show();
    return m_window.get();
}

// A second backup on the same day overwrites the first. There is one dated file, and it holds the
// row inserted between the two backups.
void TestBackup::twoBackupsOneDay()
{
    TestHome home;
    MainWindow* window = open();
    window->findChild<QAction*>(u"backupAction"_s)->trigger();
    {
        conn::Session cn;
        // A row added between the backups tells which of the two states the file holds.
        cn->execute(u"INSERT INTO 银行设置 (银行名称) VALUES ('后来的银行')"_s);
    }
    window->findChild<QAction*>(u"backupAction"_s)->trigger();

    const QString expected = Backup::backupFileName(QDate::currentDate());
    // The file is named by date: "yyyy-MM-dd 备份卡.bak".
    QCOMPARE(QFileInfo(expected).fileName(), QDate::currentDate().toString(u"yyyy-MM-dd"_s) + u" 备份卡.bak"_s);
    QCOMPARE(QDir(ProgramHome::backupDir()).entryList(QDir::Files), QStringList{QFileInfo(expected).fileName()});
    { // the later state, readable by its owner only
        auto copy = conn::Connection::open(expected, ProgramHome::databasePassword());
        QCOMPARE(copy->integer(u"SELECT count(*) FROM 银行设置 WHERE 银行名称 = '后来的银行'"_s), 1);
    }
    QVERIFY(ownerOnly(expected));
    // One information message per backup, so two in all.
    QCOMPARE(Messages::shown().size(), 2);
    const ShownMessage shown = Messages::shown().last();
    QCOMPARE(shown.icon, MessageIcon::Information);
    QCOMPARE(shown.title, u"提示"_s);
    // Two spaces separate the text from the path, which is shown with native separators.
    QCOMPARE(shown.text, u"数据已备份到  "_s + QDir::toNativeSeparators(expected));
}

void TestBackup::backupIntoUnwritableFolder()
{
    TestHome home;
    MainWindow* window = open();
    // A plain file takes the backup folder's name, so no backup can be written there.
    QVERIFY(QDir(ProgramHome::backupDir()).removeRecursively());
    writeAll(ProgramHome::backupDir(), "not a folder");
    window->findChild<QAction*>(u"backupAction"_s)->trigger();
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().icon, MessageIcon::Warning);
    QCOMPARE(Messages::shown().first().title, u"运行错误"_s);
    QVERIFY(Messages::shown().first().text.startsWith(u"不能完成数据备份！\n"_s));
}

// Cancelling the folder choice does nothing, not even a backup at home. Choosing a folder writes
// the home backup plus an identical copy. The dialog then reopens on the last folder, and a folder
// that no longer exists is named in the warning.
void TestBackup::backupCopyToChosenFolder()
{
    TestHome home;
    QTemporaryDir stick;
    MainWindow* window = open();
    QAction* copyAction = window->findChild<QAction*>(u"backupCopyAction"_s);
    QCOMPARE(copyAction->text(), u"备份到U盘或其他文件夹..."_s);
    FileDialogs::setTestMode(true);
    FileDialogs::setNextFileName(QString()); // cancelled
    copyAction->trigger();
    QVERIFY(Messages::shown().isEmpty());
    // Hidden files are counted too, so not even a temporary file is left.
    QVERIFY(QDir(ProgramHome::backupDir()).isEmpty(QDir::Files | QDir::Hidden));
    QCOMPARE(FileDialogs::shown().last().title, u"选择保存备份的文件夹（如U盘）"_s);

    FileDialogs::setNextFileName(stick.path());
    copyAction->trigger();
    const QString backup = Backup::backupFileName(QDate::currentDate());
    const QString copy = stick.filePath(QFileInfo(backup).fileName());
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().last().icon, MessageIcon::Information);
    QCOMPARE(Messages::shown().last().title, u"提示"_s);
    QCOMPARE(Messages::shown().last().text, u"数据已备份到  "_s + QDir::toNativeSeparators(copy) +
                                                u"\n程序目录中也保存了一份：  "_s + QDir::toNativeSeparators(backup));
    // A whole database, and nothing half-written beside it.
    QCOMPARE(Backup::whyNotRestorable(copy).value_or(QString()), QString());
    // The copy is byte for byte the home backup.
    QCOMPARE(readAll(copy), readAll(backup));
    QCOMPARE(QDir(stick.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(copy).fileName()});

    // The next time the dialog opens on the stick; a stick pulled out meanwhile is named.
    FileDialogs::setNextFileName(stick.filePath(u"gone"_s));
    copyAction->trigger();
    QCOMPARE(FileDialogs::shown().last().folder, stick.path());
    QCOMPARE(Messages::shown().last().icon, MessageIcon::Warning);
    QCOMPARE(Messages::shown().last().title, u"运行错误"_s);
    QCOMPARE(Messages::shown().last().text,
             u"不能完成数据备份！\n找不到所选文件夹 %1。"_s.arg(QDir::toNativeSeparators(stick.filePath(u"gone"_s))));

    // The restore's dialog opens on the home's backups.
    FileDialogs::setNextFileName(QString());
    window->findChild<QAction*>(u"restoreAction"_s)->trigger();
    QCOMPARE(FileDialogs::shown().last().title, u"选择还原文件"_s);
    QCOMPARE(FileDialogs::shown().last().folder, ProgramHome::backupDir());
    QCOMPARE(FileDialogs::shown().last().filter, u"备份卡(*.bak)"_s);
}

// A cancelled file dialog shows nothing. A "No" to the overwrite question leaves the database
// bytes unchanged and the window open, and that question defaults to No.
void TestBackup::cancelOrNoChangesNothing()
{
    TestHome home;
    MainWindow* window = open();
    const QByteArray before = home.databaseBytes();
    FileDialogs::setNextFileName(QString()); // cancelled
    window->findChild<QAction*>(u"restoreAction"_s)->trigger();
    QVERIFY(Messages::shown().isEmpty());

    // The date only sets the backup's file name.
    const QString backup = Backup::makeBackup(QDate(2026, 1, 2));
    FileDialogs::setNextFileName(backup);
    Messages::setNextAnswer(false);
    window->findChild<QAction*>(u"restoreAction"_s)->trigger();
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().text, u"还原后将覆盖原有数据，确定还原吗?"_s);
    QVERIFY(Messages::shown().first().defaultNo);
    QCOMPARE(Messages::shown().first().icon, MessageIcon::Information);
    QCOMPARE(home.databaseBytes(), before);
    QVERIFY(window->isVisible());
}

// Any kind that badRestoreFile does not name as a keyword is taken as SQL run on a copy of the
// live database.
void TestBackup::badRestoreFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // a part of the reason shown; empty: any reason
    QTest::newRow("empty") << u"empty"_s << QString();
    QTest::newRow("truncated") << u"truncated"_s << QString();
    QTest::newRow("picture") << u"picture"_s << QString();
    QTest::newRow("unencrypted sqlite") << u"plain"_s << QString();
    QTest::newRow("other database password") << u"otherpass"_s << QString();
    QTest::newRow("encrypted, not ours") << u"foreign"_s << QString();
    QTest::newRow("missing") << u"missing"_s << QString();
    QTest::newRow("bytes flipped inside") << u"flipped"_s << QString();
    QTest::newRow("cut short by 100 bytes") << u"cut"_s << QString();
    QTest::newRow("tables of other columns") << u"columns"_s << u"缺少"_s;
    QTest::newRow("no operator") << u"nooperator"_s << u"没有任何操作员"_s;
    // Our own file with something added: statements that would run inside the program's.
    QTest::newRow("a trigger that empties the salaries")
        << u"CREATE TRIGGER 清空 AFTER INSERT ON 工资发放表 BEGIN DELETE FROM 工资管理表; END"_s << u"触发器“清空”"_s;
    QTest::newRow("a view") << u"CREATE VIEW 工资视图 AS SELECT * FROM 工资管理表"_s << u"视图“工资视图”"_s;
    QTest::newRow("a table of its own") << u"CREATE TABLE 其他 (a)"_s << u"表“其他”"_s;
    QTest::newRow("a column of its own") << u"ALTER TABLE 工资管理表 ADD COLUMN 备注 TEXT"_s << u"表“工资管理表”"_s;
    QTest::newRow("an index of its own") << u"CREATE INDEX 姓名索引 ON 工资管理表 (姓名)"_s << u"索引“姓名索引”"_s;
    QTest::newRow("a later table made otherwise") << u"CREATE TABLE 程序设置 (名称, 值)"_s << u"表“程序设置”"_s;
    // Amounts and months the program never writes.
    QTest::newRow("an amount with decimals")
        << u"INSERT INTO 工资管理表 (姓名, 岗位工资) VALUES ('甲', 12345.67)"_s << u"工资数据有误"_s;
    QTest::newRow("an amount as text") << u"INSERT INTO 工资发放表 (月度, 补贴) VALUES ('202701', '12x')"_s
                                       << u"工资数据有误"_s;
    QTest::newRow("an amount beyond the ceiling")
        << u"INSERT INTO 工资管理表 (姓名, 代扣税) VALUES ('甲', 9000000000000000000)"_s << u"工资数据有误"_s;
    QTest::newRow("a month with a newline") << u"INSERT INTO 工资发放表 (月度) VALUES ('202701' || char(10))"_s
                                            << u"工资数据有误"_s;
    // Operators that would leave nobody able to log in and restore.
    QTest::newRow("the only operator has no name") << u"UPDATE 系统用户表 SET czy = ''"_s << u"数据管理"_s;
    QTest::newRow("the only operator lacks 数据管理")
        << u"UPDATE 系统用户表 SET czyqx = '111110'"_s << u"数据管理"_s;
    QTest::newRow("a password in the clear") << u"UPDATE 系统用户表 SET pass = 'secret1'"_s << u"数据管理"_s;
    QTest::newRow("a hash too costly to check")
        << u"UPDATE 系统用户表 SET pass = '$argon2id$v=19$m=4194304,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaGhhc2g'"_s
        << u"数据管理"_s;
    // Statements separated by ";\n" run one after another. The copy keeps the operator's name and
    // rights on a second row, while the first row loses its rights.
    QTest::newRow("the administrator is a second row of a name")
        << u"INSERT INTO 系统用户表 (czy, pass, czyqx) SELECT czy, pass, czyqx FROM 系统用户表;\n"
           u"UPDATE 系统用户表 SET czyqx = '000000' WHERE rowid = 1"_s
        << u"数据管理"_s;
}

// Every kind is refused with exactly one warning before the overwrite question. The database stays
// as it was, no copy of the previous database is saved, the window stays open, and no login window
// appears.
void TestBackup::badRestoreFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestHome home;
    MainWindow* window = open();
    const QByteArray before = home.databaseBytes();
    const QString chosen = home.file(u"chosen.bak"_s);
    if (kind == u"empty"_s) {
        writeAll(chosen, QByteArray());
    } else if (kind == u"truncated"_s) {
        // Half of the live database's bytes.
        writeAll(chosen, before.left(before.size() / 2));
    } else if (kind == u"picture"_s) {
        writeAll(chosen, readAll(u":/bg/bg.jpg"_s));
    } else if (kind == u"plain"_s) {
        // An unencrypted file, made with an empty password.
        conn::Connection::create(chosen, QString())->execute(u"CREATE TABLE 系统用户表 (czy)"_s);
    } else if (kind == u"otherpass"_s) {
        // The program's own schema, but under another password.
        Schema::createDatabase(chosen, u"another password"_s, {u"别家"_s, u"x"_s, u"y"_s});
    } else if (kind == u"foreign"_s) {
        // The right password, but an unrelated table.
        conn::Connection::create(chosen, ProgramHome::databasePassword())->execute(u"CREATE TABLE t (a)"_s);
    } else if (kind == u"flipped"_s) {
        QByteArray bytes = before;
        // Inverts 64 bytes starting at the middle of the file.
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
            bytes[i] = char(~bytes[i]);
        writeAll(chosen, bytes);
    } else if (kind == u"cut"_s) {
        writeAll(chosen, before.left(before.size() - 100));
    } else if (kind == u"columns"_s) {
        // Every table of the schema exists, but with only two columns, a and b, so the reason
        // names 缺少.
        auto cn = conn::Connection::create(chosen, ProgramHome::databasePassword());
        for (const QString& table : Schema::tableNames())
            cn->execute(u"CREATE TABLE \"%1\" (a, b)"_s.arg(table));
    } else if (kind == u"nooperator"_s) {
        // The right schema and password, with every operator deleted.
        Schema::createDatabase(chosen, ProgramHome::databasePassword(), {u"本厂"_s, u"x"_s, u"y"_s});
        conn::Connection::open(chosen, ProgramHome::databasePassword())->execute(u"DELETE FROM 系统用户表"_s);
    } else if (kind != u"missing"_s) { // statements run on a copy of our own database
        QVERIFY(QFile::copy(ProgramHome::dataFile(), chosen));
        auto cn = conn::Connection::open(chosen, ProgramHome::databasePassword());
        for (const QString& statement : kind.split(u";\n"_s))
            cn->execute(statement);
    }
    FileDialogs::setNextFileName(chosen);
    // This "Yes" is never used, because the refusal comes first; the single message counted below
    // shows it.
    Messages::setNextAnswer(true);
    window->findChild<QAction*>(u"restoreAction"_s)->trigger();

    QCOMPARE(Messages::shown().size(), 1); // refused before the question
    const ShownMessage shown = Messages::shown().last();
    QCOMPARE(shown.icon, MessageIcon::Warning);
    QCOMPARE(shown.title, u"运行错误"_s);
    QVERIFY2(shown.text.startsWith(kRestoreRefused + u'\n'), qPrintable(shown.text));
    // The reason is whatever follows the prefix and its newline.
    const QString shownReason = shown.text.mid(kRestoreRefused.size() + 1);
    QVERIFY(!shownReason.isEmpty());
    QVERIFY2(shownReason.contains(reason), qPrintable(shownReason));
    QCOMPARE(home.databaseBytes(), before);
    QVERIFY(QDir(ProgramHome::backupDir()).entryList(QDir::Files).isEmpty()); // no safety copy either
    QVERIFY(window->isVisible());
    QVERIFY(!visibleTopLevel<LoginWindow>());
}

// The backup is made while 王会计 exists and he is then deleted from the live database, so only the
// restored data can let him log in. The open 档案 document shows that a restore closes it.
void TestBackup::restoreThenOtherOperatorLogsIn()
{
    TestHome home;
    home.addOperator(u"王会计"_s, u"wang-pw"_s, u"010000"_s);
    const QString backup = Backup::makeBackup(QDate(2026, 3, 1));
    {
        conn::Session cn;
        cn->execute(u"DELETE FROM 系统用户表 WHERE czy = '王会计'"_s);
    }
    MainWindow* window = open();
    window->openDocument(MainWindow::Document::Archive);

    FileDialogs::setNextFileName(backup);
    Messages::setNextAnswer(true);  // overwrite
    Messages::setNextAnswer(false); // do not end the program
    window->findChild<QAction*>(u"restoreAction"_s)->trigger();

    const QList<ShownMessage> shown = Messages::shown();
    // Three messages: the overwrite question, the success notice, and the exit question.
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown.at(1).icon, MessageIcon::Warning);
    QCOMPARE(shown.at(1).title, u"提示"_s);
    QCOMPARE(shown.at(1).text, u"数据已经成功还原！请重新登陆 "_s);
    QCOMPARE(shown.at(2).text, u"确认要退出系统吗?"_s);
    // After the restore, the live database matches the backup.
    QCOMPARE(home.differenceFromRestored(backup), QString());
    QVERIFY(window->isVisible());
    // The restore closed the 档案 document that was open.
    QVERIFY(!window->activeDocument());

    // The database as it was before is kept, told apart from the daily backups.
    QStringList safety = QDir(ProgramHome::backupDir()).entryList({u"*还原前自动保存.bak"_s}, QDir::Files);
    QCOMPARE(safety.size(), 1);
    auto kept = conn::Connection::open(ProgramHome::backupDir() + u'/' + safety.first(), ProgramHome::databasePassword());
    QCOMPARE(rowsOf(*kept, u"SELECT czy FROM 系统用户表"_s).size(), 1); // as it was: without 王会计

    LoginWindow* login = visibleTopLevel<LoginWindow>();
    QVERIFY(login);
    auto* combo = login->findChild<QComboBox*>(u"nameCombo"_s);
    // findText gives -1 when the name is missing, so the check below proves the login list was
    // read from the restored data.
    combo->setCurrentIndex(combo->findText(u"王会计"_s));
    QVERIFY(combo->currentIndex() >= 0);
    typeInto(login->findChild<QLineEdit*>(u"passwordEdit"_s), u"wang-pw"_s);
    QTest::mouseClick(login->findChild<QPushButton*>(u"loginButton"_s), Qt::LeftButton);

    // The old window is hidden once the new login succeeds; QTRY keeps the event loop running
    // until then.
    QTRY_VERIFY(!window->isVisible());
    MainWindow* fresh = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MainWindow*>(w); m && m != window && m->isVisible())
            fresh = m;
    QVERIFY(fresh);
    QCOMPARE(fresh->findChild<QLabel*>(u"operatorPanel"_s)->text(), u"操作员： 王会计"_s);
    // With 王会计's rights, 档案 and the data menu are hidden and payroll is shown.
    QVERIFY(!fresh->findChild<QAction*>(u"archiveAction"_s)->isVisible());
    QVERIFY(fresh->findChild<QAction*>(u"payrollAction"_s)->isVisible());
    QVERIFY(!fresh->findChild<QAction*>(u"dataMenu"_s)->isVisible());
    m_window.release(); // deleted by its own close
}

// Two "Yes" answers, first to overwrite and then to end the program: exitConfirmed is emitted once
// and no login window opens.
void TestBackup::restoreThenExit()
{
    TestHome home;
    const QString backup = Backup::makeBackup(QDate(2026, 3, 1));
    MainWindow* window = open();
    QSignalSpy ending(window, &MainWindow::exitConfirmed);
    FileDialogs::setNextFileName(backup);
    Messages::setNextAnswer(true);
    Messages::setNextAnswer(true);
    window->findChild<QAction*>(u"restoreAction"_s)->trigger();
    QCOMPARE(ending.count(), 1);
    QVERIFY(!visibleTopLevel<LoginWindow>());
    m_window.release();
}

// Status 0 means the backup was written; 2 means the operator was refused. 录入员 is added by
// headlessBackup itself.
void TestBackup::headlessBackup_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::newRow("allowed") << u"admin"_s << u"secret1"_s << 0;
    QTest::newRow("wrong password") << u"admin"_s << u"secret"_s << 2;
    QTest::newRow("unknown operator") << u"nobody"_s << u"secret1"_s << 2;
    QTest::newRow("without the sixth right") << u"录入员"_s << u"pw"_s << 2;
}

void TestBackup::headlessBackup()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, status);
    TestHome home;
    home.addOperator(u"录入员"_s, u"pw"_s, u"111110"_s);
    // The password followed by a newline is the stdin stream, and standard output and errors are
    // captured in strings.
    QString input = password + u'\n', out, err;
    QTextStream in(&input), o(&out), e(&err);
    // An argv-style list with the program name first; --user together with --backup makes the run
    // headless.
    const auto options = CommandLine::parse({u"hrpay"_s, u"--user"_s, user, u"--backup"_s});
    QVERIFY(options.isHeadless());
    // A fixed date gives a fixed file name, "2026-12-13 备份卡.bak".
    QCOMPARE(CommandLine::runHeadless(options, in, o, e, QDate(2026, 12, 13)), status);
    const QString expected = ProgramHome::backupDir() + u"/2026-12-13 备份卡.bak"_s;
    // The file exists only on success. Success prints its path with native separators, and a
    // refusal writes to the error stream.
    QCOMPARE(QFile::exists(expected), status == 0);
    if (status == 0)
        QCOMPARE(out.trimmed(), QDir::toNativeSeparators(expected));
    else
        QVERIFY(!err.isEmpty());
}

QTEST_MAIN(TestBackup)
#include "TestBackup.moc"
