/*
 * Builds the program's main window: a document area with a background picture, menus and a toolbar
 * that open one document at a time, and a status bar with company, lock keys, operator and date.
 * The constructor builds menus and toolbar before applyRights, because applyRights hides actions
 * by the object names namedAction and namedMenu gave them. openDocument replaces any open
 * document, so activeDocument always reads the first and only sub-window. Exiting goes through
 * confirmExit. discard() skips the question for a window that a later login replaces. After a
 * restore the window tries to close, and if it stays open, a new LoginWindow is shown that will
 * discard it.
 */
#include "gui/MainWindow.h"

#include "core/AppInfo.h"
#include "core/Backup.h"
#include "core/Connection.h"
#include "core/ProgramHome.h"
#include "core/organisation/OrganisationDb.h"
#include "gui/AboutDialog.h"
#include "gui/BrowserWindow.h"
#include "gui/FormParts.h"
#include "gui/LoadingNotice.h"
#include "gui/LockKeyState.h"
#include "gui/LoginWindow.h"
#include "gui/Services.h"
#include "gui/Twips.h"
#include "gui/archive/EmployeeBrowser.h"
#include "gui/organisation/CompanyDialog.h"
#include "gui/organisation/LookupListsDialog.h"
#include "gui/organisation/UnitsDialog.h"
#include "gui/payroll/InsuranceSchemeDialog.h"
#include "gui/payroll/SalaryBrowser.h"
#include "gui/users/AuditLogDialog.h"
#include "gui/users/OperatorsDialog.h"
#include "gui/users/PasswordDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QScopeGuard>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// The client area draws the background picture scaled to cover it.
class BackgroundArea final : public QMdiArea {
public:
    // A missing picture leaves m_picture null, and paintEvent then falls back to the area's normal
    // painting.
    explicit BackgroundArea(QWidget* parent) : QMdiArea(parent)
    {
        m_picture.load(ProgramHome::asset(u"bg/bg.jpg"_s));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (m_picture.isNull()) {
            QMdiArea::paintEvent(event);
            return;
        }
        QPainter painter(viewport());
        // Example: a viewport of 800×600 and a picture of 1600×900 scale by the larger factor to
        // 1067×600.
        const QPixmap scaled =
            m_picture.scaled(viewport()->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // Continuing the example, the x offset is (800−1067)/2 = −133, so the overflow is cropped
        // evenly on both sides.
        painter.drawPixmap((viewport()->width() - scaled.width()) / 2, (viewport()->height() - scaled.height()) / 2,
                           scaled);
    }

private:
    QPixmap m_picture;
};

// Program names handed to Desktop::startFirstOf; a false result leads to the warning in
// startCalculator or startTextEditor.
const QStringList kCalculators{u"gnome-calculator"_s, u"kcalc"_s,     u"galculator"_s, u"mate-calc"_s,
                               u"qalculate-gtk"_s,    u"qalculate-qt"_s, u"xcalc"_s};
const QStringList kTextEditors{u"gnome-text-editor"_s, u"gedit"_s, u"kate"_s,       u"kwrite"_s, u"mousepad"_s,
                               u"pluma"_s,             u"xed"_s,   u"featherpad"_s, u"leafpad"_s, u"xedit"_s};

QAction* namedAction(QMenu* menu, const char16_t* objectName, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromUtf16(objectName));
    return action;
}

QMenu* namedMenu(QMenuBar* bar, const char16_t* objectName, const QString& caption)
{
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(QString::fromUtf16(objectName));
    // The menu's action gets the same name, so findChild<QAction*> in applyRights can hide a whole
    // menu.
    menu->menuAction()->setObjectName(QString::fromUtf16(objectName));
    return menu;
}

// Shared by both backup actions. The prefix comes before the error text in the message.
const Messages::FailureNotice kBackupFailed{.prefix = u"不能完成数据备份！\n"_s, .title = u"运行错误"_s};

} // namespace

MainWindow::MainWindow(const Operator& who, QWidget* parent) : QMainWindow(parent), m_operator(who)
{
    setObjectName(u"MainWindow"_s);
    setWindowTitle(appTitle());
    m_area = new BackgroundArea(this);
    m_area->setObjectName(u"documentArea"_s);
    setCentralWidget(m_area);
    buildMenus();
    buildToolbar();
    buildStatusBar();
    applyRights();
}

void MainWindow::buildMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* archiveMenu = namedMenu(bar, u"archiveMenu", u"档案操作(&N)"_s);
    connect(namedAction(archiveMenu, u"archiveAction", u"基础档案"_s), &QAction::triggered, this,
            [this] { openDocument(Document::Archive); });
    connect(namedAction(archiveMenu, u"payrollAction", u"工资管理"_s), &QAction::triggered, this,
            [this] { openDocument(Document::Salary); });

    QMenu* settingsMenu = namedMenu(bar, u"settingsMenu", u"系统设置(&O)"_s);
    connect(namedAction(settingsMenu, u"companyAction", u"公司信息"_s), &QAction::triggered, this,
            &MainWindow::editCompany);
    connect(namedAction(settingsMenu, u"unitsAction", u"单位设置"_s), &QAction::triggered, this, [this] {
        UnitsDialog dialog(this);
        // The dialog reports organisation changes only to a browser document that is open at the
        // time. The connection ends with the dialog when this block ends.
        if (auto* browser = qobject_cast<BrowserWindow*>(activeDocument()))
            connect(&dialog, &UnitsDialog::organisationChanged, browser, &BrowserWindow::refreshOrgTree);
        dialog.exec();
    });
    connect(namedAction(settingsMenu, u"lookupListsAction", u"系统参数"_s), &QAction::triggered, this, [this] {
        LookupListsDialog dialog(this);
        dialog.exec();
    });
    connect(namedAction(settingsMenu, u"insuranceSchemeAction", u"社保公积金方案"_s), &QAction::triggered, this,
            [this] {
                InsuranceSchemeDialog dialog(QDate::currentDate(), this);
                dialog.exec();
            });
    settingsMenu->addSeparator()->setObjectName(u"toolsSeparator"_s);
    QAction* toolbarAction = namedAction(settingsMenu, u"toolbarAction", u"工具栏"_s);
    QAction* statusBarAction = namedAction(settingsMenu, u"statusBarAction", u"状态栏"_s);
    // Both toggles start checked, to match the toolbar and status bar, which start visible.
    for (QAction* toggle : {toolbarAction, statusBarAction}) {
        toggle->setCheckable(true);
        toggle->setChecked(true);
    }
    connect(toolbarAction, &QAction::toggled, this, [this](bool on) { m_toolbar->setVisible(on); });
    connect(statusBarAction, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });

    QMenu* usersMenu = namedMenu(bar, u"usersMenu", u"用户管理(&Y)"_s);
    connect(namedAction(usersMenu, u"operatorsAction", u"登陆用户管理"_s), &QAction::triggered, this,
            &MainWindow::manageOperators);
    connect(namedAction(usersMenu, u"passwordAction", u"密码修改"_s), &QAction::triggered, this, &MainWindow::changePassword);
    connect(namedAction(usersMenu, u"auditLogAction", u"审计日志"_s), &QAction::triggered, this, &MainWindow::showAuditLog);

    QMenu* dataMenu = namedMenu(bar, u"dataMenu", u"数据管理(&S)"_s);
    connect(namedAction(dataMenu, u"backupAction", u"数据备份"_s), &QAction::triggered, this, &MainWindow::backUpDatabase);
    connect(namedAction(dataMenu, u"backupCopyAction", u"备份到U盘或其他文件夹..."_s), &QAction::triggered, this,
            &MainWindow::backUpToFolder);
    connect(namedAction(dataMenu, u"restoreAction", u"数据还原"_s), &QAction::triggered, this, &MainWindow::restoreDatabase);

    QMenu* helpMenu = namedMenu(bar, u"helpMenu", u"帮助(&H)"_s);
    connect(namedAction(helpMenu, u"helpAction", u"系统帮助"_s), &QAction::triggered, this, &MainWindow::showHelp);
    connect(namedAction(helpMenu, u"aboutAction", u"关于"_s), &QAction::triggered, this, &MainWindow::showAbout);

    QAction* exitAction = bar->addAction(u"退出(&X)"_s);
    exitAction->setObjectName(u"exitAction"_s);
    connect(exitAction, &QAction::triggered, this, &MainWindow::askToExit);
}

void MainWindow::buildToolbar()
{
    m_toolbar = addToolBar(u"工具栏"_s);
    m_toolbar->setObjectName(u"toolbar"_s);
    m_toolbar->setMovable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The style's icons come in different sizes: each is drawn at one size, so all stand alike.
    const QSize iconSize(32, 32);
    m_toolbar->setIconSize(iconSize);
    // pixmap(iconSize) can return a smaller pixmap than asked. Scaling it to 32×32 with the aspect
    // kept makes every button the same size; for example, 16×16 becomes 32×32.
    auto icon = [this, iconSize](QStyle::StandardPixmap which) {
        const QPixmap drawn = style()->standardIcon(which).pixmap(iconSize);
        return QIcon(drawn.scaled(iconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    };
    auto add = [&](const QString& name, QStyle::StandardPixmap which, const QString& caption,
                   const std::function<void()>& run) { FormParts::addToolButton(m_toolbar, name, icon(which), caption, run); };
    // The separator is named so applyRights can hide it together with the two document buttons.
    m_toolbar->addSeparator()->setObjectName(u"documentsSeparator"_s);
    add(u"archiveButton"_s, QStyle::SP_FileDialogDetailedView, u"基础档案"_s, [this] { openDocument(Document::Archive); });
    add(u"payrollButton"_s, QStyle::SP_FileDialogListView, u"工资管理"_s, [this] { openDocument(Document::Salary); });
    m_toolbar->addSeparator();
    add(u"calculatorButton"_s, QStyle::SP_ComputerIcon, u"计算器"_s, [this] { startCalculator(); });
    add(u"textEditorButton"_s, QStyle::SP_FileIcon, u"记事本"_s, [this] { startTextEditor(); });
    add(u"exitButton"_s, QStyle::SP_DialogCloseButton, u"退出"_s, [this] { askToExit(); });
}

void MainWindow::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(u"statusBar"_s);
    auto panel = [bar](const QString& name, int stretch) {
        auto* label = new QLabel(bar);
        label->setObjectName(name);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setContentsMargins(4, 0, 4, 0);
        bar->addPermanentWidget(label, stretch);
        return label;
    };
    // Stretch factors 3 and 1 share the spare width between the company and operator panels. The
    // other panels keep the width of their text.
    m_panelCompany = panel(u"companyPanel"_s, 3);
    m_panelNum = panel(u"numLockPanel"_s, 0);
    m_panelCaps = panel(u"capsLockPanel"_s, 0);
    m_panelOperator = panel(u"operatorPanel"_s, 1);
    m_panelDate = panel(u"datePanel"_s, 0);
    try {
        m_panelCompany->setText(OrganisationDb::companyName());
    } catch (const AppError& e) {
        m_panelCompany->setText(u"公司信息未知"_s);
        qWarning("%s", e.what());
    }
    m_panelNum->setText(u"NUM"_s);
    m_panelCaps->setText(u"CAPS"_s);
    m_panelOperator->setText(u"操作员： "_s + m_operator.name);

    m_lockKeys = new LockKeyState(this);
    auto showLocks = [this] {
        // A disabled panel shows the lock as off. The panel text stays the same.
        m_panelNum->setEnabled(m_lockKeys->numLock());
        m_panelCaps->setEnabled(m_lockKeys->capsLock());
    };
    connect(m_lockKeys, &LockKeyState::changed, this, showLocks);
    showLocks();

    refreshDate();
    auto* clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this, &MainWindow::refreshDate);
    // Refreshing every minute keeps the date at most a minute late after midnight.
    clock->start(60 * 1000);
}

void MainWindow::refreshDate()
{
    m_panelDate->setText(QDate::currentDate().toString(u"yyyy-MM-dd"_s));
}

void MainWindow::applyRights()
{
    // Anything but '1' withholds the right, so a damaged rights string grants nothing.
    using Right = Operator::Right;
    auto hideUnless = [this](Right right, const QStringList& names) {
        if (m_operator.has(right))
            return;
        for (const QString& name : names)
            if (auto* action = findChild<QAction*>(name))
                action->setVisible(false);
    };
    hideUnless(Right::Archive, {u"archiveAction"_s, u"archiveButton"_s});
    hideUnless(Right::Payroll, {u"payrollAction"_s, u"payrollButton"_s, u"insuranceSchemeAction"_s});
    hideUnless(Right::Units, {u"unitsAction"_s});
    hideUnless(Right::LookupLists, {u"lookupListsAction"_s});
    hideUnless(Right::Operators, {u"operatorsAction"_s, u"auditLogAction"_s});
    // "dataMenu" names the whole menu's action, so every data management item goes together.
    hideUnless(Right::DataManagement, {u"dataMenu"_s});
    // A top menu whose every item is withheld is withheld too, rather than opening empty; so is the
    // toolbar's separator before the two hidden buttons, or two separators would stand together.
    if (!m_operator.has(Right::Archive) && !m_operator.has(Right::Payroll)) {
        // Both lookups rely on the names set in buildMenus and buildToolbar.
        findChild<QAction*>(u"archiveMenu"_s)->setVisible(false);
        findChild<QAction*>(u"documentsSeparator"_s)->setVisible(false);
    }
}

void MainWindow::editCompany()
{
    CompanyDialog dialog(this);
    // A rename reaches the status bar and the open browser document at once.
    connect(&dialog, &CompanyDialog::companyRenamed, this, &MainWindow::showCompanyName);
    dialog.exec();
}

void MainWindow::showCompanyName(const QString& name)
{
    m_panelCompany->setText(name);
    if (auto* browser = qobject_cast<BrowserWindow*>(activeDocument()))
        browser->showCompanyName(name);
}

void MainWindow::startCalculator()
{
    if (!Desktop::startFirstOf(kCalculators))
        Messages::warn(this, u"提示"_s,
                           u"没有找到计算器程序，请先安装一个（如 gnome-calculator、kcalc 或 galculator）。"_s);
}

void MainWindow::startTextEditor()
{
    if (!Desktop::startFirstOf(kTextEditors))
        Messages::warn(this, u"提示"_s,
                           u"没有找到记事本程序，请先安装一个文本编辑器（如 gedit、kate 或 mousepad）。"_s);
}

void MainWindow::showHelp()
{
    Desktop::showHelp(this);
}

void MainWindow::showAbout()
{
    AboutDialog about(this);
    about.exec();
}

void MainWindow::manageOperators()
{
    OperatorsDialog dialog(this);
    dialog.exec();
}

void MainWindow::showAuditLog()
{
    AuditLogDialog dialog(QDate::currentDate(), this);
    dialog.exec();
}

void MainWindow::changePassword()
{
    PasswordDialog dialog(m_operator.name, this);
    dialog.exec();
}

void MainWindow::backUpDatabase()
{
    QString file;
    // The info message appears only when the backup succeeded. On failure attempt has already
    // shown kBackupFailed.
    if (Messages::attempt(this, [&] { file = Backup::makeBackup(QDate::currentDate()); }, kBackupFailed))
        Messages::info(this, u"提示"_s, u"数据已备份到  "_s + QDir::toNativeSeparators(file));
}

void MainWindow::backUpToFolder()
{
    const QString folder = FileDialogs::chooseFolder(this, u"选择保存备份的文件夹（如U盘）"_s, u"backupCopy"_s);
    if (folder.isEmpty())
        return;
    const QDate today = QDate::currentDate();
    QString copy;
    if (!Messages::attempt(this, [&] { copy = Backup::copyBackupTo(folder, today); }, kBackupFailed))
        return;
    QString text = u"数据已备份到  "_s + QDir::toNativeSeparators(copy);
    // When the returned copy is not the home's own backup file, the message also names that file.
    if (copy != Backup::backupFileName(today))
        text += u"\n程序目录中也保存了一份：  "_s + QDir::toNativeSeparators(Backup::backupFileName(today));
    Messages::info(this, u"提示"_s, text);
}

void MainWindow::restoreDatabase()
{
    const QString chosen =
        FileDialogs::openFile(this, u"选择还原文件"_s, u"备份卡(*.bak)"_s, u"restore"_s, FileDialogs::StartIn::Documents,
                              ProgramHome::backupDir());
    if (chosen.isEmpty())
        return;
    static const QString refused = u"不能完成数据还原，请进入系统后未做任何操作时进行！\n"_s;
    // A file that could not take the database's place is refused before anyone is asked.
    if (const std::optional<QString> problem = Backup::whyNotRestorable(chosen)) {
        Messages::warn(this, u"运行错误"_s, refused + *problem);
        return;
    }
    if (!Messages::confirmDelete(this, u"提示"_s, u"还原后将覆盖原有数据，确定还原吗?"_s))
        return;
    if (!Messages::attempt(this, [&] {
        // The restore may first wait for commands that still work with the database.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // The scope guard restores the cursor even when Backup::restore throws.
        const auto cursorBack = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        Backup::restore(chosen, QDateTime::currentDateTime());
    }, {.prefix = refused, .title = u"运行错误"_s}))
        return;
    Messages::warn(this, u"提示"_s, u"数据已经成功还原！请重新登陆 "_s);
    // close() runs closeEvent. If the operator confirms exit, the program ends. Otherwise the
    // window stays open and the new login below will discard it.
    if (close())
        return; // the operator chose to end the program
    auto* login = new LoginWindow;
    login->setAttribute(Qt::WA_DeleteOnClose);
    // load() has already shown its own message on failure, so the unused window is simply deleted.
    if (login->load()) {
        login->show();
        login->activateWindow();
    } else
        delete login;
}

QWidget* MainWindow::activeDocument() const
{
    const QList<QMdiSubWindow*> windows = m_area->subWindowList();
    // openDocument keeps at most one sub-window, so the first is the only document; null when none
    // is open.
    return windows.isEmpty() ? nullptr : windows.first()->widget();
}

void MainWindow::openDocument(Document which)
{
    // Opening a document first deletes the one already open, so only one document exists at a
    // time.
    for (QMdiSubWindow* window : m_area->subWindowList())
        delete window;

    LoadingNotice loading(this);
    loading.show();
    // Processing events paints the loading notice before the document's load blocks the event
    // loop.
    QCoreApplication::processEvents();

    QWidget* document = nullptr;
    if (which == Document::Archive) {
        auto* archive = new EmployeeBrowser(m_operator);
        archive->load();
        document = archive;
    } else {
        auto* salary = new SalaryBrowser(m_operator, QDate::currentDate());
        salary->load();
        document = salary;
    }
    QMdiSubWindow* window = m_area->addSubWindow(document);
    // The notice closes before the document is shown maximised, so it never stands over the
    // document.
    window->setAttribute(Qt::WA_DeleteOnClose);
    loading.close();
    window->showMaximized();
}

bool MainWindow::confirmExit()
{
    if (!Messages::ask(this, u"提示"_s, u"确认要退出系统吗?"_s))
        return false;
    // exitConfirmed is emitted before Program::end. A false return leaves everything as it was.
    Q_EMIT exitConfirmed();
    Program::end();
    return true;
}

void MainWindow::askToExit()
{
    // The result is not needed here; whether the program ends is decided in confirmExit.
    confirmExit();
}

void MainWindow::discard()
{
    // The flag makes closeEvent accept without asking, for a window that a later login replaces.
    m_discarding = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Documents are closed first. Any sub-window that is still listed afterwards is deleted, so
    // none is left before the exit question is asked.
    m_area->closeAllSubWindows();
    for (QMdiSubWindow* window : m_area->subWindowList())
        delete window;
    if (m_discarding || confirmExit())
        event->accept();
    else
        event->ignore();
}
