/*
 * Checks the main window and the program start: which actions and toolbar buttons each rights
 * string shows, how the status bar, organisation tree and single document window react to actions
 * and dialogs, the exit question, started desktop programs and help pages, and the start-up guards
 * and first-start dialog for a file or server database. init puts Messages, Desktop and Program
 * into test mode, so message boxes, started programs and end requests are recorded and answered
 * instead of happening. Modal dialogs are driven by whenModal callbacks registered before the
 * action that opens them, and the checks after that action see what the callback did.
 */
#include "core/AppInfo.h"
#include "core/Connection.h"
#include "core/ProgramHome.h"
#include "core/Schema.h"
#include "core/organisation/OrganisationDb.h"
#include "core/users/OperatorsDb.h"
#include "gui/AboutDialog.h"
#include "gui/FirstStartDialog.h"
#include "gui/HelpWindow.h"
#include "gui/LoginWindow.h"
#include "gui/LoadingNotice.h"
#include "gui/organisation/UnitsDialog.h"
#include "gui/organisation/CompanyDialog.h"
#include "gui/MainWindow.h"
#include "gui/Services.h"
#include "gui/Startup.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QSysInfo>
#include <QTimer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QDialogButtonBox>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void rights_data();
    void rights();
    void statusBarPanels();
    void companyNameFollowsItsChange();
    void orgTreeFollowsUnits();
    void lockKeysFollowTheKeyboard();
    void exitQuestion_data();
    void exitQuestion();
    void closingWithNoKeepsWindowWithoutDocument();
    void atMostOneDocumentWindow();
    void menusOpenTheirDialogs_data();
    void menusOpenTheirDialogs();
    void desktopPrograms();
    void helpOpensShippedPage();
    void aboutBox();
    void secondCopyRefused();
    void startCreatesFolders();
    void startClearsWhatAKilledProgramLeft();
    void firstStart();
    void firstStartOnServer();
    void qtSpeaksChinese();
    void fileDialogs();
    void windowFrames();

private:
    // Returns a shown main window logged in as admin with the given rights; the caller owns it.
    std::unique_ptr<MainWindow> loggedIn(const QString& rights);
};

void TestMainWindow::init()
{
    Messages::setTestMode(true);
    Desktop::setTestMode(true);
    Program::setTestMode(true);
}

std::unique_ptr<MainWindow> TestMainWindow::loggedIn(const QString& rights)
{
    conn::Session cn;
    // The same rights string is stored in admin's row before the window is built, so the stored
    // operator and the Operator passed to MainWindow agree.
    cn->execute(u"UPDATE 系统用户表 SET czyqx = ? WHERE czy = 'admin'"_s, {rights});
    auto window = std::make_unique<MainWindow>(Operator{u"admin"_s, rights});
    window->show();
    return window;
}

// As the rows show, each of the six characters governs one area: the first archive (archiveAction
// and the tool2 button), the second payroll and insurance scheme (with tool3), the third units,
// the fourth lookup lists, the fifth operators and audit log, the sixth the data menu. With all
// zeros the archive menu itself is hidden as well.
void TestMainWindow::rights_data()
{
    QTest::addColumn<QString>("rights");
    QTest::addColumn<QStringList>("hidden");
    QTest::newRow("all") << u"111111"_s << QStringList{};
    QTest::newRow("no archive") << u"011111"_s << QStringList{u"archiveAction"_s, u"tool2"_s};
    QTest::newRow("no payroll") << u"101111"_s << QStringList{u"payrollAction"_s, u"tool3"_s, u"insuranceSchemeAction"_s};
    QTest::newRow("no units") << u"110111"_s << QStringList{u"unitsAction"_s};
    QTest::newRow("no parameters") << u"111011"_s << QStringList{u"lookupListsAction"_s};
    QTest::newRow("no operators") << u"111101"_s << QStringList{u"operatorsAction"_s, u"auditLogAction"_s};
    QTest::newRow("no data management") << u"111110"_s << QStringList{u"dataMenu"_s};
    QTest::newRow("none") << u"000000"_s
                          << QStringList{u"archiveAction"_s, u"tool2"_s, u"payrollAction"_s, u"tool3"_s, u"unitsAction"_s,
                                         u"lookupListsAction"_s, u"operatorsAction"_s, u"auditLogAction"_s, u"dataMenu"_s,
                                         u"archiveMenu"_s, u"insuranceSchemeAction"_s};
    // In the two-character string only the leading 1 grants anything: the second character is not
    // 1 and the missing places count as not granted, so everything outside the archive area is
    // hidden.
    QTest::newRow("damaged string grants nothing more") << u"1x"_s
                          << QStringList{u"payrollAction"_s, u"tool3"_s, u"unitsAction"_s, u"lookupListsAction"_s, u"operatorsAction"_s,
                                         u"auditLogAction"_s, u"dataMenu"_s, u"insuranceSchemeAction"_s};
}

void TestMainWindow::rights()
{
    QFETCH(QString, rights);
    QFETCH(QStringList, hidden);
    TestHome home;
    auto window = loggedIn(rights);
    // Every rights-governed action must exist in the window, and each one is visible exactly when
    // its row does not list it.
    const QStringList governed{u"archiveAction"_s, u"payrollAction"_s, u"unitsAction"_s, u"lookupListsAction"_s,
                               u"operatorsAction"_s, u"auditLogAction"_s, u"dataMenu"_s, u"archiveMenu"_s,
                               u"insuranceSchemeAction"_s};
    for (const QString& name : governed) {
        auto* action = window->findChild<QAction*>(name);
        QVERIFY2(action, qPrintable(name));
        QCOMPARE(action->isVisible(), !hidden.contains(name));
    }
    // The toolbar holds seven actions, with the archive button at position 1 and the payroll
    // button at position 2; tool2 and tool3 in the hidden lists stand for these two buttons.
    const QList<QAction*> buttons = window->findChild<QToolBar*>(u"toolbar"_s)->actions();
    QCOMPARE(buttons.size(), 7);
    QCOMPARE(buttons.at(1), window->findChild<QAction*>(u"archiveButton"_s));
    QCOMPARE(buttons.at(1)->text(), u"基础档案"_s);
    QCOMPARE(window->findChild<QAction*>(u"archiveButton"_s)->isVisible(), !hidden.contains(u"tool2"_s));
    QCOMPARE(window->findChild<QAction*>(u"payrollButton"_s)->isVisible(), !hidden.contains(u"tool3"_s));
    // Buttons 4 to 6 depend on no right and stay visible in every row.
    for (int i : {4, 5, 6})
        QVERIFY(buttons.at(i)->isVisible());
    // Never two separators side by side: the first goes with the two buttons after it.
    QCOMPARE(buttons.at(0)->isVisible(), buttons.at(1)->isVisible() || buttons.at(2)->isVisible());
    // One icon size for every button.
    for (int i : {1, 2, 4, 5, 6})
        QCOMPARE(buttons.at(i)->icon().availableSizes().value(0), QSize(32, 32));
    // These actions stay visible for every rights string, including all zeros and the damaged one.
    for (const QString& always : {u"companyAction"_s, u"passwordAction"_s, u"toolbarAction"_s, u"statusBarAction"_s, u"helpAction"_s, u"aboutAction"_s,
                                  u"exitAction"_s})
        QVERIFY2(window->findChild<QAction*>(always)->isVisible(), qPrintable(always));
}

void TestMainWindow::statusBarPanels()
{
    TestHome home;
    auto window = loggedIn(u"111111"_s);
    // The title comes from appTitle(), the company from the TestHome data, and the date panel
    // shows today's date as yyyy-MM-dd.
    QCOMPARE(window->windowTitle(), appTitle());
    QCOMPARE(window->findChild<QLabel*>(u"companyPanel"_s)->text(), u"测试公司"_s);
    QCOMPARE(window->findChild<QLabel*>(u"operatorPanel"_s)->text(), u"操作员： admin"_s);
    QCOMPARE(window->findChild<QLabel*>(u"datePanel"_s)->text(), QDate::currentDate().toString(u"yyyy-MM-dd"_s));

    // The bar toggles follow their check marks.
    auto* statusBarToggle = window->findChild<QAction*>(u"statusBarAction"_s);
    // The status bar toggle starts checked, and triggering it twice hides the bar and then shows
    // it again; one trigger of the toolbar toggle unchecks it and hides the toolbar.
    QVERIFY(statusBarToggle->isChecked());
    statusBarToggle->trigger();
    QVERIFY(!window->statusBar()->isVisible());
    statusBarToggle->trigger();
    QVERIFY(window->statusBar()->isVisible());
    auto* toolbarToggle = window->findChild<QAction*>(u"toolbarAction"_s);
    toolbarToggle->trigger();
    QVERIFY(!toolbarToggle->isChecked());
    QVERIFY(!window->findChild<QToolBar*>(u"toolbar"_s)->isVisible());
}

void TestMainWindow::companyNameFollowsItsChange()
{
    TestHome home;
    auto window = loggedIn(u"111111"_s);
    // The archive browser supplies an organisation tree whose root shows the company; treeRoot
    // looks up the active document on each call, because opening the salary browser replaces that
    // document.
    window->openDocument(MainWindow::Document::Archive);
    auto* panel = window->findChild<QLabel*>(u"companyPanel"_s);
    auto treeRoot = [&] { return window->activeDocument()->findChild<QTreeWidget*>(u"orgTree"_s)->topLevelItem(0); };
    QCOMPARE(panel->text(), u"测试公司"_s);
    QCOMPARE(treeRoot()->text(0), u"测试公司"_s);
    // The callback unlocks the company dialog, types the new name, saves and closes it, so the
    // trigger below returns with the change stored.
    whenModal([](QWidget* company) {
        QTest::mouseClick(company->findChild<QPushButton*>(u"editButton"_s), Qt::LeftButton);
        typeInto(company->findChild<QLineEdit*>(u"companyNameEdit"_s), u"东方红机械厂"_s);
        QTest::mouseClick(company->findChild<QPushButton*>(u"saveButton"_s), Qt::LeftButton);
        company->close();
    });
    window->findChild<QAction*>(u"companyAction"_s)->trigger();
    QCOMPARE(Messages::shown().last().text, u"公司信息已保存！"_s);
    // The open browser and the status bar follow at once; a browser opened later reads it anew.
    QCOMPARE(panel->text(), u"东方红机械厂"_s);
    QCOMPARE(treeRoot()->text(0), u"东方红机械厂"_s);
    window->openDocument(MainWindow::Document::Salary);
    // The salary browser, built after the save, reads the new name for its root.
    QCOMPARE(treeRoot()->text(0), u"东方红机械厂"_s);
}

void TestMainWindow::orgTreeFollowsUnits()
{
    TestHome home;
    auto window = loggedIn(u"111111"_s);
    window->openDocument(MainWindow::Document::Archive);
    // Describes each unit under the tree root as unit/departments, for example a unit with the
    // single department 装配车间 gives 三分厂/装配车间.
    auto unitNodes = [&] {
        QStringList names;
        const QTreeWidgetItem* root = window->activeDocument()->findChild<QTreeWidget*>(u"orgTree"_s)->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i) {
            QStringList departments;
            for (int d = 0; d < root->child(i)->childCount(); ++d)
                departments << root->child(i)->child(d)->text(0);
            names << root->child(i)->text(0) + u'/' + departments.join(u',');
        }
        return names;
    };
    const QStringList before = unitNodes();
    QVERIFY(!before.contains(u"三分厂/装配车间"_s));
    // In the units dialog, choosing 作为新单位添加 makes the add button create a unit from the typed
    // name; choosing that new unit afterwards adds the next name as its department.
    whenModal([](QWidget* units) {
        auto* combo = units->findChild<QComboBox*>(u"unitCombo"_s);
        auto* name = units->findChild<QLineEdit*>(u"departmentEdit"_s);
        auto* add = units->findChild<QPushButton*>(u"addButton"_s);
        combo->setCurrentIndex(combo->findText(u"作为新单位添加"_s));
        typeInto(name, u"三分厂"_s);
        QTest::mouseClick(add, Qt::LeftButton);
        combo->setCurrentIndex(combo->findText(u"三分厂"_s));
        typeInto(name, u"装配车间"_s);
        QTest::mouseClick(add, Qt::LeftButton);
        units->close();
    });
    window->findChild<QAction*>(u"unitsAction"_s)->trigger();
    QVERIFY2(Messages::shown().isEmpty(), qPrintable(Messages::shown().value(0).text));
    // The open browser's tree shows the new unit and its department at once.
    QCOMPARE(unitNodes(), before + QStringList{u"三分厂/装配车间"_s});
}

void TestMainWindow::lockKeysFollowTheKeyboard()
{
    TestHome home;
    auto window = loggedIn(u"111111"_s);
    // Key events reach the window only once it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* caps = window->findChild<QLabel*>(u"capsLockPanel"_s);
    auto* num = window->findChild<QLabel*>(u"numLockPanel"_s);
    // The panels' enabled state follows the lock keys; their starting state depends on the
    // machine, so only the flips are compared. Caps Lock leaves the Num Lock panel alone, and a
    // second Caps Lock restores the first state.
    const bool capsBefore = caps->isEnabled();
    const bool numBefore = num->isEnabled();
    QTest::keyClick(window->windowHandle(), Qt::Key_CapsLock);
    QCOMPARE(caps->isEnabled(), !capsBefore);
    QCOMPARE(num->isEnabled(), numBefore);
    QTest::keyClick(window->windowHandle(), Qt::Key_NumLock);
    QCOMPARE(num->isEnabled(), !numBefore);
    QTest::keyClick(window->windowHandle(), Qt::Key_CapsLock);
    QCOMPARE(caps->isEnabled(), capsBefore);
}

// The question is checked from both the menu action and the toolbar button, answered both ways.
void TestMainWindow::exitQuestion_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("fromToolbar");
    QTest::newRow("menu, No") << false << false;
    QTest::newRow("menu, Yes") << true << false;
    QTest::newRow("toolbar, No") << false << true;
    QTest::newRow("toolbar, Yes") << true << true;
}

void TestMainWindow::exitQuestion()
{
    QFETCH(bool, yes);
    QFETCH(bool, fromToolbar);
    TestHome home;
    auto window = loggedIn(u"111111"_s);
    window->openDocument(MainWindow::Document::Archive);
    // With Yes, exitConfirmed is emitted once and one program end is requested; with No, neither
    // happens and the window keeps its open document.
    QSignalSpy ending(window.get(), &MainWindow::exitConfirmed);
    Messages::setNextAnswer(yes);
    // clickToolButton returns false when the button cannot be clicked, so a missing button fails
    // the row rather than skipping the question.
    if (fromToolbar)
        QVERIFY(clickToolButton(window.get(), u"exitButton"_s));
    else
        window->findChild<QAction*>(u"exitAction"_s)->trigger();
    QCOMPARE(Messages::shown().size(), 1);
    const ShownMessage question = Messages::shown().first();
    QVERIFY(question.question);
    QCOMPARE(question.icon, MessageIcon::Information);
    QCOMPARE(question.title, u"提示"_s);
    QCOMPARE(question.text, u"确认要退出系统吗?"_s);
    QCOMPARE(ending.count(), yes ? 1 : 0);
    QCOMPARE(Program::endRequests(), yes ? 1 : 0);
    if (!yes) {
        QVERIFY(window->isVisible());
        QVERIFY(window->activeDocument()); // nothing changed
    }
}

void TestMainWindow::closingWithNoKeepsWindowWithoutDocument()
{
    TestHome home;
    auto window = loggedIn(u"111111"_s);
    window->openDocument(MainWindow::Document::Salary);
    QVERIFY(window->activeDocument());
    Messages::setNextAnswer(false);
    // Closing the window asks the same question; on No, close() returns false and the window stays
    // visible, but its document window has already been closed.
    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    QVERIFY(!window->activeDocument());
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().text, u"确认要退出系统吗?"_s);

    // The spy starts after the refused close, so it counts only the emission from the second
    // close, answered Yes.
    QSignalSpy ending(window.get(), &MainWindow::exitConfirmed);
    Messages::setNextAnswer(true);
    QVERIFY(window->close());
    QCOMPARE(ending.count(), 1);
}

void TestMainWindow::atMostOneDocumentWindow()
{
    TestHome home;
    auto window = loggedIn(u"111111"_s);
    auto* area = window->findChild<QMdiArea*>();
    // The first document opens as the only, maximised subwindow, titled with appTitle().
    window->findChild<QAction*>(u"archiveAction"_s)->trigger();
    QCOMPARE(area->subWindowList().size(), 1);
    QCOMPARE(window->activeDocument()->objectName(), u"EmployeeBrowser"_s);
    QCOMPARE(window->activeDocument()->windowTitle(), appTitle());
    QVERIFY(area->subWindowList().first()->isMaximized());

    // The payroll button replaces the archive browser instead of adding a second subwindow.
    QVERIFY(clickToolButton(window.get(), u"payrollButton"_s)); // 工资管理 on the toolbar
    QCOMPARE(area->subWindowList().size(), 1);
    QCOMPARE(window->activeDocument()->objectName(), u"SalaryBrowser"_s);

    QPointer<QWidget> first = window->activeDocument();
    window->findChild<QAction*>(u"payrollAction"_s)->trigger(); // the same browser opens afresh
    QCOMPARE(area->subWindowList().size(), 1);
    // The old browser is deleted later through the event loop, hence QTRY; the loading notice
    // shown during the reopening must be gone by then.
    QTRY_VERIFY(first.isNull());
    QVERIFY(!window->findChild<QWidget*>(u"LoadingNotice"_s)); // the notice is gone again
}

// Each row names a menu action and the objectName of the modal dialog it must open.
void TestMainWindow::menusOpenTheirDialogs_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("公司信息") << u"companyAction"_s << u"CompanyDialog"_s;
    QTest::newRow("单位设置") << u"unitsAction"_s << u"UnitsDialog"_s;
    QTest::newRow("系统参数") << u"lookupListsAction"_s << u"LookupListsDialog"_s;
    QTest::newRow("社保公积金方案") << u"insuranceSchemeAction"_s << u"InsuranceSchemeDialog"_s;
    QTest::newRow("登陆用户管理") << u"operatorsAction"_s << u"OperatorsDialog"_s;
    QTest::newRow("密码修改") << u"passwordAction"_s << u"PasswordDialog"_s;
    QTest::newRow("审计日志") << u"auditLogAction"_s << u"AuditLogDialog"_s;
    QTest::newRow("关于") << u"aboutAction"_s << u"AboutDialog"_s;
}

void TestMainWindow::menusOpenTheirDialogs()
{
    QFETCH(QString, menu);
    QFETCH(QString, dialog);
    TestHome home;
    auto window = loggedIn(u"111111"_s);
    QString opened;
    // The callback records which dialog opened and closes it, so the trigger returns.
    whenModal([&](QWidget* modal) {
        opened = modal->objectName();
        modal->close();
    });
    window->findChild<QAction*>(menu)->trigger();
    QCOMPARE(opened, dialog);
}

void TestMainWindow::desktopPrograms()
{
    TestHome home;
    auto window = loggedIn(u"111111"_s);
    // When no program is available in Desktop test mode, the calculator button gives one warning
    // starting with 没有找到计算器程序.
    QVERIFY(clickToolButton(window.get(), u"calculatorButton"_s));
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().icon, MessageIcon::Warning);
    QVERIFY(Messages::shown().first().text.startsWith(u"没有找到计算器程序"_s));

    Messages::clearShown();
    // The second argument lists the programs the test desktop offers; both buttons then start
    // theirs in click order without any message.
    Desktop::setTestMode(true, {u"kcalc"_s, u"mousepad"_s});
    QVERIFY(clickToolButton(window.get(), u"calculatorButton"_s));
    QVERIFY(clickToolButton(window.get(), u"textEditorButton"_s));
    QCOMPARE(Desktop::started(), (QStringList{u"kcalc"_s, u"mousepad"_s}));
    QVERIFY(Messages::shown().isEmpty());
}

void TestMainWindow::helpOpensShippedPage()
{
    TestHome home;
    auto window = loggedIn(u"111111"_s);
    // Each topic must appear in the help index, both in the written file and in the program's own
    // help window.
    const QStringList topics{u"单位设置"_s, u"系统参数"_s, u"基础档案"_s, u"新增职工"_s, u"工资发放"_s, u"专项附加扣除"_s,
                             u"分类汇总"_s, u"登陆用户管理"_s, u"密码修改"_s, u"数据备份"_s, u"U盘"_s};
    // A browser shows the pages built into the program, written out as files.
    Desktop::setTestMode(true, {u"firefox"_s});
    // With a browser available, help starts it once and writes the index page, with admin.html
    // beside it in the same folder.
    window->findChild<QAction*>(u"helpAction"_s)->trigger();
    QCOMPARE(Desktop::started(), QStringList{u"firefox"_s});
    QFile page(helpIndexFile());
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    for (const QString& topic : topics)
        QVERIFY2(html.contains(topic), qPrintable(topic));
    QVERIFY(QFileInfo::exists(QFileInfo(page).dir().filePath(u"admin.html"_s)));

    // Without a browser the same pages open in the program's own window, their links followed there.
    Desktop::setTestMode(true, {});
    // With no browser, Desktop records the help window as started and a HelpWindow child of the
    // main window shows the same topics without a message.
    window->findChild<QAction*>(u"helpAction"_s)->trigger();
    QCOMPARE(Desktop::started(), QStringList{u"help window"_s});
    QVERIFY(Messages::shown().isEmpty());
    auto* help = window->findChild<HelpWindow*>();
    QVERIFY(help && help->isVisible());
    QTextBrowser* pages = help->pages();
    for (const QString& topic : topics)
        QVERIFY2(pages->toPlainText().contains(topic), qPrintable(topic));
    // Walks every text fragment for an anchor with exactly this href, places the cursor just
    // inside it, scrolls it into view and clicks the centre of the cursor rectangle, so the click
    // lands on the link; returns false when no link has that href.
    auto clickLink = [pages](const QString& href) {
        for (QTextBlock block = pages->document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().anchorHref() == href) {
                    QTextCursor cursor(pages->document());
                    // One character past the fragment's start keeps the cursor rectangle inside
                    // the link instead of on the boundary with the text before it.
                    cursor.setPosition(it.fragment().position() + 1);
                    pages->setTextCursor(cursor);
                    pages->ensureCursorVisible();
                    const QPoint at = pages->cursorRect(cursor).center();
                    QTest::mouseClick(pages->viewport(), Qt::LeftButton, {}, at);
                    return true;
                }
        return false;
    };
    QVERIFY(clickLink(u"admin.html"_s));
    QCOMPARE(pages->source().fileName(), u"admin.html"_s);
    // The admin page is the one that holds the --payslips option text.
    QVERIFY(pages->toPlainText().contains(u"--payslips"_s));
    QVERIFY(clickLink(u"index.html"_s));
    QCOMPARE(pages->source().fileName(), u"index.html"_s);
    // backAction returns to admin.html, so link navigation is kept in the window's history.
    help->findChild<QAction*>(u"backAction"_s)->trigger();
    QCOMPARE(pages->source().fileName(), u"admin.html"_s);

    // Asked again, the one window shows the contents.
    window->findChild<QAction*>(u"helpAction"_s)->trigger();
    // Asking for help again reuses the one HelpWindow and moves it back to the index page.
    QCOMPARE(window->findChildren<HelpWindow*>().size(), 1);
    QCOMPARE(pages->source().fileName(), u"index.html"_s);
}

void TestMainWindow::aboutBox()
{
    TestHome home;
    AboutDialog about;
    QCOMPARE(about.windowTitle(), u"关于软件"_s);
    QCOMPARE(about.findChild<QLabel*>(u"titleLabel"_s)->text(), appTitle());
    // The about box shows appTitle() and the version text, and its OK button hides it.
    QCOMPARE(about.findChild<QLabel*>(u"versionLabel"_s)->text(), u"版本 1.0.0"_s);
    about.show();
    QTest::mouseClick(about.findChild<QPushButton*>(u"okButton"_s), Qt::LeftButton);
    QVERIFY(!about.isVisible());
}

void TestMainWindow::secondCopyRefused()
{
    TestHome home;
    QLockFile running(ProgramHome::lockFile());
    // tryLock(0) takes the home's lock without waiting, standing in for a running copy, and holds
    // it until the test ends.
    QVERIFY(running.tryLock(0));
    const Startup second = startProgram();
    QVERIFY(!second.started());
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().icon, MessageIcon::Critical);
    QCOMPARE(Messages::shown().first().title, u"错误！"_s);
    QCOMPARE(Messages::shown().first().text, u"程序已经运行！"_s);

    // Another home runs side by side.
    TestHome other;
    Messages::clearShown();
    // A second TestHome has its own lock file, so a start there succeeds; the login it opens is
    // deleted by the test.
    Startup started = startProgram();
    QVERIFY(started.started());
    QVERIFY(Messages::shown().isEmpty());
    delete started.login;
}

void TestMainWindow::startCreatesFolders()
{
    TestHome home;
    // Both folders are removed first, to show that startProgram creates them again before showing
    // the login.
    QDir(ProgramHome::backupDir()).removeRecursively();
    QDir(ProgramHome::photosDir()).removeRecursively();
    Startup started = startProgram();
    QVERIFY(started.started());
    QVERIFY(QFileInfo(ProgramHome::backupDir()).isDir());
    QVERIFY(QFileInfo(ProgramHome::photosDir()).isDir());
    QVERIFY(started.login->isVisible());
    delete started.login;
}

void TestMainWindow::startClearsWhatAKilledProgramLeft()
{
    TestHome home;
    // Empty leftovers of an interrupted run: a database being created, its journal and a partial
    // backup.
    for (const QString& left : {u"data/.creating-1.mdb"_s, u"data/.creating-1.mdb-journal"_s, u"backup/.2.part"_s}) {
        QFile file(home.file(left));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    {
        QFile lock(ProgramHome::lockFile()); // of a process that has ended
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // Written with this machine's host name, so startProgram treats the lock as left behind on
        // this machine, removes it and starts instead of refusing.
        lock.write("999999\nhrpay\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    Startup started = startProgram();
    QVERIFY(started.started());
    QVERIFY(Messages::shown().isEmpty());
    auto* notice = started.login->findChild<QLabel*>(u"noticeLabel"_s);
    QVERIFY(notice && notice->isVisible());
    // The notice names the half-made database, the partial backup and the lock, but not the
    // journal; afterwards the data folder holds only data.mdb, hidden files included, and the
    // backup folder is empty.
    QCOMPARE(notice->text(), u"已删除被中断的程序留下的文件：data/.creating-1.mdb、backup/.2.part、hrpay.lock。"_s);
    QCOMPARE(QDir(ProgramHome::dataDir()).entryList(QDir::Files | QDir::Hidden), QStringList{u"data.mdb"_s});
    QVERIFY(QDir(ProgramHome::backupDir()).isEmpty(QDir::Files | QDir::Hidden));
    delete started.login;
}

void TestMainWindow::firstStart()
{
    // The whole first start by keyboard: typing, Tab and Enter, which presses 确定 and runs its checks.
    TestHome home(TestHome::Empty);
    bool typed = false;
    // The callback drives the FirstStartDialog that startProgram shows modally, through the
    // focused widget alone.
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<FirstStartDialog*>(modal);
        auto focused = [] { return QApplication::focusWidget(); };
        auto press = [&](Qt::Key key) { QTest::keyClick(focused(), key); };
        auto lastText = [] { return Messages::shown().isEmpty() ? QString() : Messages::shown().last().text; };
        // The checks run in an immediately invoked lambda because a failing QVERIFY or QCOMPARE
        // returns from the enclosing function; returning from the lambda still reaches the code
        // that rejects the dialog.
        [&] {
            QVERIFY(dialog);
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            QVERIFY(focused());
            QCOMPARE(focused()->objectName(), u"companyEdit"_s);
            // Enter with an empty company name gives this warning and leaves the dialog open.
            press(Qt::Key_Return);
            QCOMPARE(lastText(), u"请输入公司名称！"_s);
            QCOMPARE(Messages::shown().last().icon, MessageIcon::Warning);

            typeKeys(dialog, u"东方红机械厂"_s);
            press(Qt::Key_Tab);
            // The spaces around the operator name are typed on purpose; the stored name is checked
            // later without them.
            typeKeys(dialog, u"  李主任 "_s);
            press(Qt::Key_Tab);
            typeKeys(dialog, u"Pw-2026"_s);
            press(Qt::Key_Tab);
            // Different passwords give the mismatch message, create no data file and put focus
            // back on passwordEdit.
            typeKeys(dialog, u"Pw-2025"_s);
            press(Qt::Key_Enter); // the keypad's Enter
            QCOMPARE(lastText(), u"两次输入的密码不一致！"_s);
            QVERIFY(!QFile::exists(ProgramHome::dataFile()));
            QCOMPARE(focused()->objectName(), u"passwordEdit"_s);

            // An all-rights operator without a password only when the clerk says so.
            Messages::setNextAnswer(false);
            // The question about an all-rights operator without a password appears here, so the
            // mismatch left the password boxes empty; answering No still creates no data file.
            press(Qt::Key_Return);
            QCOMPARE(lastText(), u"第一位操作员拥有全部权限，确定不设密码吗？"_s);
            QVERIFY(Messages::shown().last().question);
            QVERIFY(!QFile::exists(ProgramHome::dataFile()));

            typeKeys(dialog, u"Pw-2026"_s);
            press(Qt::Key_Tab);
            typeKeys(dialog, u"Pw-2026"_s);
            press(Qt::Key_Return);
            typed = true;
        }();
        if (dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected); // a failed check must not leave the test waiting
    });
    Startup started = startProgram();
    // typed is set only at the end of the lambda, so it proves every step in the callback passed.
    QVERIFY(typed);
    QVERIFY(started.started());
    QVERIFY(ownerOnly(ProgramHome::dataFile()));
    // The only operator is the typed name without its spaces, with all six rights granted and the
    // typed password accepted.
    QCOMPARE(OperatorsDb::operatorNames(), QStringList{u"李主任"_s});
    QCOMPARE(OperatorsDb::operatorRights(u"李主任"_s), u"111111"_s);
    QVERIFY(OperatorsDb::checkPassword(u"李主任"_s, u"Pw-2026"_s));
    QCOMPARE(OrganisationDb::companyName(), u"东方红机械厂"_s);

    // The login offers the operator just made, ready for the password.
    auto* names = started.login->findChild<QComboBox*>(u"nameCombo"_s);
    // The login preselects the new operator and gives the password box the focus.
    QCOMPARE(names->currentText(), u"李主任"_s);
    QCOMPARE(started.login->focusWidget(), started.login->findChild<QLineEdit*>(u"passwordEdit"_s));
    delete started.login;
}

// A home pointed at an empty server database starts as a new home does, and fills that database;
// a server that cannot be reached is said so at once.
void TestMainWindow::firstStartOnServer()
{
    // Skipped unless a PostgreSQL test server is available.
    SKIP_WITHOUT_SERVER(TestEngine::PostgreSql);
    TestHome home(TestHome::EmptyOnServer);
    {
        QSettings settings(ProgramHome::settingsFile(), QSettings::IniFormat);
        const QString host = settings.value(u"database/host"_s).toString();
        // A path inside the home is used as an unreachable host, so startProgram fails with one
        // critical message starting with 无法连接数据库服务器：; the saved host is written back before the
        // block ends.
        settings.setValue(u"database/host"_s, home.file(u"nowhere"_s));
        settings.sync();
        Startup refused = startProgram();
        QVERIFY(!refused.started());
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().first().icon, MessageIcon::Critical);
        QCOMPARE(Messages::shown().first().title, u"错误！"_s);
        QVERIFY2(Messages::shown().first().text.startsWith(u"无法连接数据库服务器："_s),
                 qPrintable(Messages::shown().first().text));
        settings.setValue(u"database/host"_s, host);
    }
    Messages::clearShown();
    bool typed = false;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<FirstStartDialog*>(modal);
        [&] {
            QVERIFY(dialog);
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            typeKeys(dialog, u"东方红机械厂"_s);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            typeKeys(dialog, u"李主任"_s);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            typeKeys(dialog, u"Pw-2026"_s);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            typeKeys(dialog, u"Pw-2026"_s);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            typed = true;
        }();
        if (dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
    });
    Startup started = startProgram();
    QVERIFY(typed);
    QVERIFY(started.started());
    QVERIFY(Messages::shown().isEmpty());
    // No local data file is made, because this home keeps its data on the server.
    QVERIFY(!QFile::exists(ProgramHome::dataFile()));
    QCOMPARE(OperatorsDb::operatorNames(), QStringList{u"李主任"_s});
    QVERIFY(OperatorsDb::checkPassword(u"李主任"_s, u"Pw-2026"_s));
    QCOMPARE(OrganisationDb::companyName(), u"东方红机械厂"_s);
    QCOMPARE(started.login->findChild<QComboBox*>(u"nameCombo"_s)->currentText(), u"李主任"_s);
    delete started.login;
    // After this start the program database exists on the server.
    QVERIFY(Schema::programDatabaseExists()); // the next start goes straight to the login
}

void TestMainWindow::qtSpeaksChinese()
{
    // After installChineseTranslation, Qt's standard button and context-menu texts are Chinese;
    // the undo entry is accepted in either spelling.
    QVERIFY(installChineseTranslation());
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), u"取消"_s);
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QVERIFY(menu->actions().first()->text().startsWith(u"撤消"_s) || menu->actions().first()->text().startsWith(u"撤销"_s));
    // Dates and names of months in Chinese too, whatever the machine's locale.
    QCOMPARE(QLocale().language(), QLocale::Chinese);
    QCOMPARE(QLocale().toString(QDate(2026, 12, 13), u"MMMM"_s), u"十二月"_s);
}

void TestMainWindow::fileDialogs()
{
    // The program's file dialog lists types and dates in Chinese, with room for the dates.
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(u"照片"_s));
    QFile picture(folder.filePath(u"wang.jpg"_s));
    QVERIFY(picture.open(QIODevice::WriteOnly));
    picture.close();
    // The folder holds one subfolder and one empty JPG, so the dialog's tree view must list two
    // rows once its file model has loaded, which QTRY waits for.
    QFileDialog dialog(nullptr, u"选择照片"_s, folder.path(), u"图片文件(*.jpg)"_s);
    FileDialogs::prepare(dialog);
    dialog.show();
    auto* files = dialog.findChild<QTreeView*>(u"treeView"_s);
    QVERIFY(files);
    QTRY_COMPARE(files->model()->rowCount(files->rootIndex()), 2);
    QStringList types;
    const QRegularExpression dateTime(u"^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$"_s);
    // Column 2 holds the type and column 3 the date; each date must match yyyy-MM-dd hh:mm and be
    // narrower than its column.
    for (int row = 0; row < 2; ++row) {
        types << files->model()->index(row, 2, files->rootIndex()).data().toString();
        const QString date = files->model()->index(row, 3, files->rootIndex()).data().toString();
        QVERIFY2(dateTime.match(date).hasMatch(), qPrintable(date));
        QVERIFY(files->header()->sectionSize(3) > files->fontMetrics().horizontalAdvance(date));
    }
    types.sort();
    QCOMPARE(types, (QStringList{u"JPG 文件"_s, u"文件夹"_s}));
    QCOMPARE(files->model()->headerData(3, Qt::Horizontal).toString(), u"修改日期"_s);

    // Where a dialog opens: the folder last chosen for the same purpose, else the user's pictures
    // (for photos) or documents, never the folder the program was started from.
    TestHome home;
    QTemporaryDir user;
    // HOME points at an empty temporary folder and XDG_CONFIG_HOME is unset, so the user's
    // pictures and documents folders resolve inside it; the guard restores HOME and puts back
    // XDG_CONFIG_HOME only if it was set before.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(user.path()));
    qunsetenv("XDG_CONFIG_HOME");
    const auto restoreEnvironment = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        if (!oldConfig.isEmpty())
            qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    QVERIFY(QDir(user.path()).mkpath(u"Pictures"_s) && QDir(user.path()).mkpath(u"Documents"_s));
    FileDialogs::setTestMode(true);
    using FileDialogs::StartIn;
    // Queues the file name the next dialog answers with, opens a photo dialog for the purpose and
    // returns the folder the recorded dialog opened in.
    auto opensIn = [](const QString& purpose, StartIn startIn, const QString& answer = {}) {
        FileDialogs::setNextFileName(answer);
        FileDialogs::openFile(nullptr, u"选择照片"_s, u"图片文件(*.jpg)"_s, purpose, startIn);
        return FileDialogs::shown().last().folder;
    };
    QCOMPARE(opensIn(u"photo"_s, StartIn::Pictures), user.filePath(u"Pictures"_s));
    QCOMPARE(opensIn(u"other"_s, StartIn::Documents), user.filePath(u"Documents"_s));
    // Choosing the picture stores its folder for the photo purpose, and the next photo dialog
    // opens there; the other purpose still opens in Documents.
    QVERIFY(opensIn(u"photo"_s, StartIn::Pictures, picture.fileName()) != QDir::currentPath());
    QCOMPARE(opensIn(u"photo"_s, StartIn::Pictures), folder.path()); // remembered in the home
    QCOMPARE(opensIn(u"other"_s, StartIn::Documents), user.filePath(u"Documents"_s));
    QVERIFY(QDir(user.filePath(u"Pictures"_s)).removeRecursively());
    // Once Pictures is gone, a new purpose asking for pictures falls back to Documents.
    QCOMPARE(opensIn(u"new"_s, StartIn::Pictures), user.filePath(u"Documents"_s));
    FileDialogs::setTestMode(false);
}

void TestMainWindow::windowFrames()
{
    TestHome home;
    // Fixed-size dialogs ask for no minimise or maximise button; the loading notice for no frame.
    AboutDialog about;
    UnitsDialog units;
    CompanyDialog company;
    // These dialogs must carry a close button but neither a minimise nor a maximise button.
    for (QWidget* dialog : std::initializer_list<QWidget*>{&about, &units, &company}) {
        QVERIFY(!(dialog->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(dialog->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    }
    // The loading notice must be frameless and have no title bar.
    LoadingNotice loading(nullptr);
    QVERIFY(loading.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!(loading.windowFlags() & Qt::WindowTitleHint));
}

QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
