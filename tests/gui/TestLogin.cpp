/*
 * Drives the login window through its named child widgets and checks what follows from each entry:
 * the operators listed, the company the main window then shows, the fade-in timer, the warning for
 * each kind of wrong entry, a database that cannot be opened, and the delay after repeated wrong
 * passwords. Each test builds its own TestHome, and init puts Messages and Program into test mode,
 * so message boxes are recorded in Messages::shown() instead of waiting for a user. A successful
 * login leaves a visible top-level MainWindow, which mainWindow() finds and cleanup() deletes so
 * none carries over into the next test.
 */
#include "core/AppInfo.h"
#include "core/Connection.h"
#include "core/ProgramHome.h"
#include "gui/LoginWindow.h"
#include "gui/MainWindow.h"
#include "gui/Services.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// Searches all top-level widgets for a visible MainWindow and returns null when no login has
// opened one, which the failure paths check.
MainWindow* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MainWindow*>(w); m && m->isVisible())
            return m;
    return nullptr;
}

// Logs in as admin and returns what the main window's company panel shows.
QString companyShownAfterLogin()
{
    // WA_DeleteOnClose lets the login form remove itself once it hands over to the main window, so
    // only the main window is deleted here.
    auto* login = new LoginWindow;
    login->setAttribute(Qt::WA_DeleteOnClose);
    // When load fails there is no form to drive, so the marker string turns the failure into a
    // readable QCOMPARE mismatch instead of a null dereference.
    if (!login->load())
        return u"(no login)"_s;
    auto* combo = login->findChild<QComboBox*>(u"nameCombo"_s);
    combo->setCurrentIndex(combo->findText(u"admin"_s));
    QTest::keyClicks(login->findChild<QLineEdit*>(u"passwordEdit"_s), u"secret1"_s);
    // Return in the password box submits the form; secret1 is the admin password that the outcomes
    // rows show logs in.
    QTest::keyClick(login->findChild<QLineEdit*>(u"passwordEdit"_s), Qt::Key_Return);
    MainWindow* main = mainWindow();
    if (!main)
        return u"(no main window)"_s;
    const QString company = main->findChild<QLabel*>(u"companyPanel"_s)->text();
    // Deleting the main window here keeps later calls to mainWindow() from finding this one.
    delete main;
    return company;
}
} // namespace

class TestLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void listsOperatorsAndCompany();
    void companyUnknownWithoutRow();
    void fadesInIn51Steps();
    void outcomes_data();
    void outcomes();
    void brokenDatabaseIsReported();
    void wrongPasswordsSlowTheAnswer();
};

void TestLogin::init()
{
    Messages::setTestMode(true);
    Program::setTestMode(true);
}

void TestLogin::cleanup()
{
    // QPointer entries turn null for a window destroyed while an earlier one was being deleted, so
    // qDeleteAll deletes nothing twice.
    QList<QPointer<MainWindow>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MainWindow*>(w))
            windows << m;
    qDeleteAll(windows);
}

void TestLogin::listsOperatorsAndCompany()
{
    TestHome home;
    home.addOperator(u"王会计"_s, u"abcd"_s, u"010000"_s);
    LoginWindow login;
    QVERIFY(login.load());
    auto* combo = login.findChild<QComboBox*>(u"nameCombo"_s);
    // With one added operator the combo lists admin first and the new operator second, and neither
    // is preselected, since currentIndex is -1.
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), u"admin"_s);
    QCOMPARE(combo->itemText(1), u"王会计"_s);
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(login.findChild<QLineEdit*>(u"passwordEdit"_s)->echoMode(), QLineEdit::Password);
    QCOMPARE(combo->accessibleName(), u"用户名"_s);
    // The company text comes from the company row that TestHome provides.
    QCOMPARE(companyShownAfterLogin(), u"测试公司"_s);
}

void TestLogin::companyUnknownWithoutRow()
{
    TestHome home;
    {
        conn::Session cn;
        // Deleting every company row makes the panel fall back to 公司信息未知; the session closes at
        // the end of the block, before the login runs.
        cn->execute(u"DELETE FROM 公司信息"_s);
    }
    QCOMPARE(companyShownAfterLogin(), u"公司信息未知"_s);
}

void TestLogin::fadesInIn51Steps()
{
    TestHome home;
    LoginWindow login;
    QVERIFY(login.load());
    // The timer ticks every 20 ms and is already running after load; restarting it with a very
    // long interval keeps it active but keeps it from firing on its own while fadeIn is called by
    // hand.
    QCOMPARE(login.fadeTimer()->interval(), 20);
    QVERIFY(login.fadeTimer()->isActive());
    login.fadeTimer()->stop(); // the test drives the ticks itself
    login.fadeTimer()->start(100000);
    // Each call adds 5 to opacityStep and sets the opacity to step/255, so step 10 gives 50/255
    // and step 51 reaches 255/255 = 1.0; the timer is still active then, and the 52nd call only
    // stops it.
    for (int step = 1; step <= 51; ++step) {
        login.fadeIn();
        QCOMPARE(login.opacityStep(), step * 5);
        QCOMPARE(login.windowOpacity(), step * 5 / 255.0);
    }
    QVERIFY(login.fadeTimer()->isActive());
    login.fadeIn();
    QVERIFY(!login.fadeTimer()->isActive());
    QCOMPARE(login.windowOpacity(), 1.0);
}

// Each row gives the operator to choose, the password to type and the expected warning. The rows
// show that passwords are case sensitive, an operator without a password logs in only with an
// empty box, quotes in a name or password log in normally, and choosing no operator is refused.
void TestLogin::outcomes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message"); // empty: logged in
    QTest::newRow("right") << u"admin"_s << u"secret1"_s << QString();
    QTest::newRow("wrong") << u"admin"_s << u"secret2"_s << u"密码错误！"_s;
    QTest::newRow("other case") << u"admin"_s << u"SECRET1"_s << u"密码错误！"_s;
    QTest::newRow("empty for a password") << u"admin"_s << QString() << u"密码错误！"_s;
    QTest::newRow("empty password operator") << u"新人"_s << QString() << QString();
    QTest::newRow("empty password operator, typed") << u"新人"_s << u"x"_s << u"密码错误！"_s;
    QTest::newRow("quote in name") << u"O'Neil"_s << u"a'b\"c"_s << QString();
    QTest::newRow("no name chosen") << QString() << u"secret1"_s << u"请选择登陆用户！"_s;
}

void TestLogin::outcomes()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    TestHome home;
    // These two operators serve the empty-password rows and the row with quotes.
    home.addOperator(u"新人"_s, QString(), u"100000"_s);
    home.addOperator(u"O'Neil"_s, u"a'b\"c"_s, u"110000"_s);
    auto* login = new LoginWindow;
    login->setAttribute(Qt::WA_DeleteOnClose);
    QVERIFY(login->load());
    login->show();
    // The login deletes itself on close, and the QPointer turning null is how the success branch
    // proves the form went away.
    QPointer<LoginWindow> alive(login);
    auto* combo = login->findChild<QComboBox*>(u"nameCombo"_s);
    // findText returns -1 for an empty name, leaving no operator selected for the last row.
    combo->setCurrentIndex(combo->findText(name));
    QTest::keyClicks(login->findChild<QLineEdit*>(u"passwordEdit"_s), password);
    QTest::mouseClick(login->findChild<QPushButton*>(u"loginButton"_s), Qt::LeftButton);

    if (message.isEmpty()) {
        QVERIFY(Messages::shown().isEmpty());
        QVERIFY(mainWindow());
        QCOMPARE(mainWindow()->currentOperator().name, name);
        // QTRY_VERIFY is needed because WA_DeleteOnClose deletes the form through deleteLater,
        // once the event loop runs.
        QTRY_VERIFY(alive.isNull()); // the login form is gone
    } else {
        // On failure there is exactly one warning titled 错误提示, no main window, and the form stays
        // visible with the typed password kept; the test deletes the form itself.
        QCOMPARE(Messages::shown().size(), 1);
        const ShownMessage shown = Messages::shown().first();
        QCOMPARE(shown.icon, MessageIcon::Warning);
        QCOMPARE(shown.title, u"错误提示"_s);
        QCOMPARE(shown.text, message);
        QVERIFY(!mainWindow());
        QVERIFY(login->isVisible());
        QCOMPARE(login->findChild<QLineEdit*>(u"passwordEdit"_s)->text(), password); // entries unchanged
        delete login;
    }
}

void TestLogin::brokenDatabaseIsReported()
{
    TestHome home;
    // A wrong database password in the settings file makes load return false after one critical
    // message with this text.
    QFile ini(ProgramHome::settingsFile());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[database]\npassword=wrong\n");
    ini.close();
    LoginWindow login;
    QVERIFY(!login.load());
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().icon, MessageIcon::Critical);
    QCOMPARE(Messages::shown().first().text,
             u"无法打开数据库：数据库密码不正确，或者该文件不是本程序的数据库。"_s);
}

void TestLogin::wrongPasswordsSlowTheAnswer()
{
    TestHome home;
    auto* login = new LoginWindow;
    login->setAttribute(Qt::WA_DeleteOnClose);
    QVERIFY(login->load());
    login->show();
    auto* combo = login->findChild<QComboBox*>(u"nameCombo"_s);
    auto* password = login->findChild<QLineEdit*>(u"passwordEdit"_s);
    auto* button = login->findChild<QPushButton*>(u"loginButton"_s);
    combo->setCurrentIndex(combo->findText(u"admin"_s));
    // Each attempt types into the password box and submits with Return, the same path a user
    // takes.
    auto attempt = [&](const QString& typed) {
        typeInto(password, typed);
        QTest::keyClick(password, Qt::Key_Return);
    };
    // The first three wrong passwords are each answered at once with one message.
    for (int i = 1; i <= 3; ++i) { // answered at once
        attempt(u"wrong"_s);
        QCOMPARE(Messages::shown().size(), i);
    }
    attempt(u"secret1"_s); // even the right password waits its turn
    QCOMPARE(Messages::shown().size(), 3);
    // While the fourth attempt waits, the button and the password box are disabled; the right
    // password then opens the main window within three seconds without adding a message.
    QVERIFY(!button->isEnabled() && !password->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(mainWindow(), 3000);
    QCOMPARE(Messages::shown().size(), 3);
    delete mainWindow();
}

QTEST_MAIN(TestLogin)
#include "TestLogin.moc"
