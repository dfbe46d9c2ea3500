/*
 * Runs the main window once an operator has logged in. The constructor builds the menus, the
 * toolbar and the status bar, reads the operator's rights string and hides whatever it withholds.
 * Menu items and toolbar buttons end in openDocument, which keeps at most one document window in
 * the MDI area, or in modal dialogs, backup and restore, the help files or outside desktop tools.
 * Every exit goes through closeEvent and confirmExit, unless discard has set m_discarding first.
 */
#include "MDIfrm.h"

#include "Backup.h"
#include "CoreDb.h"
#include "LockKeyState.h"
#include "ProgramHome.h"
#include "Twips.h"
#include "UiServices.h"
#include "conn.h"
#include "frmAbout.h"
#include "frmCZY.h"
#include "frmJCDA.h"
#include "frmDWSZ.h"
#include "frmGSXX.h"
#include "frmXTSZ.h"
#include "frmLoading.h"
#include "frmLogin.h"
#include "frmMMXG.h"
#include "gPublic.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// The client area draws the background picture scaled to cover it.
class BackgroundArea final : public QMdiArea {
public:
    // The picture is loaded once; when it fails to load, painting falls back to the plain MDI
    // background.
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
        // Scaling expands to cover the viewport and the offsets centre it, cropping the overflow
        // equally: for an 800×600 viewport and a 1000×500 picture, the scaled size is 1200×600 and
        // it is drawn at x = −200, y = 0.
        const QPixmap scaled =
            m_picture.scaled(viewport()->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        painter.drawPixmap((viewport()->width() - scaled.width()) / 2, (viewport()->height() - scaled.height()) / 2,
                           scaled);
    }

private:
    QPixmap m_picture;
};

const QStringList kCalculators{u"gnome-calculator"_s, u"kcalc"_s,     u"galculator"_s, u"mate-calc"_s,
                               u"qalculate-gtk"_s,    u"qalculate-qt"_s, u"xcalc"_s};
const QStringList kTextEditors{u"gnome-text-editor"_s, u"gedit"_s, u"kate"_s,       u"kwrite"_s, u"mousepad"_s,
                               u"pluma"_s,             u"xed"_s,   u"featherpad"_s, u"leafpad"_s, u"xedit"_s};

// The help pages live inside the program; a browser needs them as files.
QString helpIndexFile()
{
    const QString own = ProgramHome::asset(u"help/index.html"_s);
    // A path not under ":/" is already a real file a browser can open, so it is returned
    // unchanged.
    if (!own.startsWith(u":/"_s))
        return own;
    // The user's own cache, not a shared temporary folder that others could prepare.
    QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        cache = ProgramHome::path() + u"/cache"_s;
    // The folder name carries the program version, so each version writes its own copy of the help
    // pages.
    const QString target = cache + u"/help-"_s + AppVersion();
    QDirIterator it(u":/help"_s, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        if (it.fileInfo().isDir())
            continue;
        const QString dest = target + source.mid(QStringLiteral(":/help").size());
        QDir().mkpath(QFileInfo(dest).absolutePath());
        // QFile::copy will not overwrite an existing file, so any earlier copy is removed first
        // and the files are refreshed on every call.
        QFile::remove(dest);
        QFile::copy(source, dest);
        // The copy's permissions are set explicitly to owner read-write and read-only for others.
        QFile::setPermissions(dest, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return target + u"/index.html"_s;
}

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
    // The menu action shares the menu's object name, so applyRights can hide a whole top menu with
    // findChild<QAction*>.
    menu->menuAction()->setObjectName(QString::fromUtf16(objectName));
    return menu;
}

} // namespace

MDIfrm::MDIfrm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(u"MDIfrm"_s);
    setWindowTitle(AppTitle());
    m_area = new BackgroundArea(this);
    m_area->setObjectName(u"MDIClient"_s);
    setCentralWidget(m_area);
    buildMenus();
    buildToolbar();
    buildStatusBar();

    QString rights;
    try {
        // If the rights cannot be read, an empty string is passed on and applyRights then
        // withholds every numbered right.
        rights = CoreDb::operatorRights(gCzy);
    } catch (const conn::DbError& e) {
        Ui::Messages::warn(this, u"提示"_s, e.message());
    }
    applyRights(rights);
}

void MDIfrm::buildMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* munDacz = namedMenu(bar, u"munDacz", u"档案操作(&N)"_s);
    connect(namedAction(munDacz, u"munJCDA", u"基础档案"_s), &QAction::triggered, this,
            [this] { openDocument(Document::Archive); });
    connect(namedAction(munDacz, u"munGZGL", u"工资管理"_s), &QAction::triggered, this,
            [this] { openDocument(Document::Salary); });

    QMenu* munXtsz = namedMenu(bar, u"munXtsz", u"系统设置(&O)"_s);
    connect(namedAction(munXtsz, u"munGsxx", u"公司信息"_s), &QAction::triggered, this, [this] {
        frmGSXX dialog(this);
        dialog.exec();
    });
    connect(namedAction(munXtsz, u"munDwsz", u"单位设置"_s), &QAction::triggered, this, [this] {
        frmDWSZ dialog(this);
        dialog.exec();
    });
    connect(namedAction(munXtsz, u"munXtcs", u"系统参数"_s), &QAction::triggered, this, [this] {
        frmXTSZ dialog(this);
        dialog.exec();
    });
    // Both toggles start checked to match the toolbar and status bar, which are visible at start.
    munXtsz->addSeparator()->setObjectName(u"feng"_s);
    QAction* munGJL = namedAction(munXtsz, u"munGJL", u"工具栏"_s);
    QAction* munZTL = namedAction(munXtsz, u"munZTL", u"状态栏"_s);
    for (QAction* toggle : {munGJL, munZTL}) {
        toggle->setCheckable(true);
        toggle->setChecked(true);
    }
    connect(munGJL, &QAction::toggled, this, [this](bool on) { Toolbar1->setVisible(on); });
    connect(munZTL, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });

    QMenu* munYhgl = namedMenu(bar, u"munYhgl", u"用户管理(&Y)"_s);
    connect(namedAction(munYhgl, u"munDLYHGL", u"登陆用户管理"_s), &QAction::triggered, this,
            &MDIfrm::munDLYHGL_Click);
    connect(namedAction(munYhgl, u"munMMXG", u"密码修改"_s), &QAction::triggered, this, &MDIfrm::munMMXG_Click);

    QMenu* munSjgl = namedMenu(bar, u"munSjgl", u"数据管理(&S)"_s);
    connect(namedAction(munSjgl, u"munSJBF", u"数据备份"_s), &QAction::triggered, this, &MDIfrm::munSJBF_Click);
    connect(namedAction(munSjgl, u"munSJHY", u"数据还原"_s), &QAction::triggered, this, &MDIfrm::munSJHY_Click);

    QMenu* munBZ = namedMenu(bar, u"munBZ", u"帮助(&H)"_s);
    connect(namedAction(munBZ, u"munXTBZ", u"系统帮助"_s), &QAction::triggered, this, &MDIfrm::munXTBZ_Click);
    connect(namedAction(munBZ, u"munGY", u"关于"_s), &QAction::triggered, this, &MDIfrm::munGY_Click);

    QAction* munTc = bar->addAction(u"退出(&X)"_s);
    munTc->setObjectName(u"munTc"_s);
    connect(munTc, &QAction::triggered, this, &MDIfrm::munTc_Click);
}

void MDIfrm::buildToolbar()
{
    Toolbar1 = addToolBar(u"工具栏"_s);
    Toolbar1->setObjectName(u"Toolbar1"_s);
    Toolbar1->setMovable(false);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QStyle* s = style();
    // The toolbar's first action is this separator, so the buttons sit at indexes 1, 2, 4, 5 and
    // 6; applyRights and Toolbar1_ButtonClick depend on that order.
    Toolbar1->addSeparator();
    Toolbar1->addAction(s->standardIcon(QStyle::SP_FileDialogDetailedView), u"基础档案"_s);
    Toolbar1->addAction(s->standardIcon(QStyle::SP_FileDialogListView), u"工资管理"_s);
    Toolbar1->addSeparator();
    Toolbar1->addAction(s->standardIcon(QStyle::SP_ComputerIcon), u"计算器"_s);
    Toolbar1->addAction(s->standardIcon(QStyle::SP_FileIcon), u"记事本"_s);
    Toolbar1->addAction(s->standardIcon(QStyle::SP_DialogCloseButton), u"退出"_s);
    connect(Toolbar1, &QToolBar::actionTriggered, this, &MDIfrm::Toolbar1_ButtonClick);
}

void MDIfrm::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(u"StatusBar1"_s);
    auto panel = [bar](const QString& name, int stretch) {
        auto* label = new QLabel(bar);
        label->setObjectName(name);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setContentsMargins(4, 0, 4, 0);
        bar->addPermanentWidget(label, stretch);
        return label;
    };
    // Only the company panel (stretch 3) and the operator panel (stretch 1) take spare width; the
    // lock-key and date panels keep their natural size.
    m_panelCompany = panel(u"Panel1"_s, 3);
    m_panelNum = panel(u"Panel2"_s, 0);
    m_panelCaps = panel(u"Panel3"_s, 0);
    m_panelOperator = panel(u"Panel4"_s, 1);
    m_panelDate = panel(u"Panel5"_s, 0);
    m_panelCompany->setText(gCompanyName);
    m_panelNum->setText(u"NUM"_s);
    m_panelCaps->setText(u"CAPS"_s);
    m_panelOperator->setText(u"操作员： "_s + gCzy);

    m_lockKeys = new LockKeyState(this);
    auto showLocks = [this] {
        // A lock-key panel is greyed out when its key is off and enabled when it is on.
        m_panelNum->setEnabled(m_lockKeys->numLock());
        m_panelCaps->setEnabled(m_lockKeys->capsLock());
    };
    connect(m_lockKeys, &LockKeyState::changed, this, showLocks);
    // Called once directly, because the changed signal only reports later changes.
    showLocks();

    refreshDate();
    auto* clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this, &MDIfrm::refreshDate);
    // The date is refreshed every minute so it rolls over at midnight while the program runs.
    clock->start(60 * 1000);
}

void MDIfrm::refreshDate()
{
    m_panelDate->setText(QDate::currentDate().toString(u"yyyy-MM-dd"_s));
}

void MDIfrm::applyRights(const QString& czyqx)
{
    // Anything but '1' withholds the right, so a damaged rights string grants nothing.
    auto allowed = [&czyqx](int k) { return czyqx.size() >= k && czyqx.at(k - 1) == u'1'; };
    const QList<QAction*> buttons = Toolbar1->actions();
    auto hide = [this](const QString& name) {
        if (auto* action = findChild<QAction*>(name))
            action->setVisible(false);
    };
    if (!allowed(1)) {
        hide(u"munJCDA"_s);
        // Index 1 is the archive button, because index 0 is the leading separator.
        buttons.at(1)->setVisible(false);
    }
    if (!allowed(2)) {
        hide(u"munGZGL"_s);
        buttons.at(2)->setVisible(false);
    }
    if (!allowed(3))
        hide(u"munDwsz"_s);
    if (!allowed(4))
        hide(u"munXtcs"_s);
    if (!allowed(5))
        hide(u"munDLYHGL"_s);
    if (!allowed(6))
        hide(u"munSjgl"_s);
    // A top menu whose every item is withheld is withheld too, rather than opening empty.
    if (!allowed(1) && !allowed(2))
        hide(u"munDacz"_s);
}

void MDIfrm::Toolbar1_ButtonClick(QAction* button)
{
    // Adding one gives the position counted from one, separator included: archive 2, salary 3,
    // calculator 5, notepad 6, exit 7; an unknown action gives −1 + 1 = 0 and falls to default.
    switch (Toolbar1->actions().indexOf(button) + 1) {
    case 2:
        openDocument(Document::Archive);
        break;
    case 3:
        openDocument(Document::Salary);
        break;
    case 5:
        startCalculator();
        break;
    case 6:
        startTextEditor();
        break;
    case 7:
        munTc_Click();
        break;
    default:
        break;
    }
}

void MDIfrm::startCalculator()
{
    if (!Ui::Desktop::startFirstOf(kCalculators))
        Ui::Messages::warn(this, u"提示"_s,
                           u"没有找到计算器程序，请先安装一个（如 gnome-calculator、kcalc 或 galculator）。"_s);
}

void MDIfrm::startTextEditor()
{
    if (!Ui::Desktop::startFirstOf(kTextEditors))
        Ui::Messages::warn(this, u"提示"_s,
                           u"没有找到记事本程序，请先安装一个文本编辑器（如 gedit、kate 或 mousepad）。"_s);
}

void MDIfrm::munXTBZ_Click()
{
    const QString index = helpIndexFile();
    // Both a failed copy and a failed launch give the same warning, which shows the path so the
    // operator can open it by hand.
    if (!QFileInfo::exists(index) || !Ui::Desktop::openFile(index))
        Ui::Messages::warn(this, u"提示"_s,
                           u"无法打开系统帮助，请确认已安装网页浏览器。帮助文件位于：%1"_s.arg(QDir::toNativeSeparators(index)));
}

void MDIfrm::munGY_Click()
{
    frmAbout about(this);
    about.exec();
}

void MDIfrm::munDLYHGL_Click()
{
    frmCZY dialog(this);
    dialog.exec();
}

void MDIfrm::munMMXG_Click()
{
    frmMMXG dialog(this);
    dialog.exec();
}

void MDIfrm::munSJBF_Click()
{
    try {
        // The backup is named from today's date by Backup::makeBackup; only Backup::Failed is
        // caught here.
        const QString file = Backup::makeBackup(QDate::currentDate());
        Ui::Messages::info(this, u"提示"_s, u"数据已备份到  "_s + QDir::toNativeSeparators(file));
    } catch (const Backup::Failed&) {
        Ui::Messages::warn(this, u"运行错误"_s, u"不能完成数据备份！"_s);
    }
}

void MDIfrm::munSJHY_Click()
{
    const QString chosen =
        Ui::FileDialogs::openFile(this, u"选择还原文件"_s, ProgramHome::backupDir(), u"备份卡(*.bak)"_s);
    if (chosen.isEmpty())
        return;
    if (!Ui::Messages::ask(this, u"提示"_s, u"还原后将覆盖原有数据，确定还原吗?"_s))
        return;
    try {
        Backup::restore(chosen, QDateTime::currentDateTime());
    } catch (const Backup::Failed&) {
        Ui::Messages::warn(this, u"运行错误"_s, u"不能完成数据还原，请进入系统后未做任何操作时进行！"_s);
        return;
    }
    Ui::Messages::warn(this, u"提示"_s, u"数据已经成功还原！请重新登陆 "_s);
    // close() asks the exit question; true means the operator confirmed and the program is ending.
    // Otherwise the main window stays open and a fresh login window is shown, so the restored data
    // is used only after a new login.
    if (close())
        return; // the operator chose to end the program
    auto* login = new frmLogin;
    login->setAttribute(Qt::WA_DeleteOnClose);
    // The login window deletes itself on close; when load() fails it was never shown, so it is
    // deleted here.
    if (login->load()) {
        login->show();
        login->activateWindow();
    } else
        delete login;
}

QWidget* MDIfrm::activeDocument() const
{
    const QList<QMdiSubWindow*> windows = m_area->subWindowList();
    // openDocument keeps at most one sub-window, so the first one in the list is the current
    // document.
    return windows.isEmpty() ? nullptr : windows.first()->widget();
}

void MDIfrm::openDocument(Document which)
{
    // Every open document is deleted before the new one is made, so only one document is ever
    // open.
    for (QMdiSubWindow* window : m_area->subWindowList())
        delete window;

    frmLoading loading(this);
    loading.show();
    // Processing events lets the loading notice paint before the slow load starts.
    QCoreApplication::processEvents();

    QWidget* document = nullptr;
    if (which == Document::Archive) {
        auto* archive = new frmJCDA;
        archive->load();
        document = archive;
    } else {
        // The salary browser takes this place; until it exists an empty document window stands in.
        document = new QWidget;
        document->setObjectName(u"frm1GZGL"_s);
        document->setWindowTitle(AppTitle());
        document->setAttribute(Qt::WA_DeleteOnClose);
    }
    QMdiSubWindow* window = m_area->addSubWindow(document);
    // With delete-on-close set, closing the sub-window frees it and the document inside it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    loading.close();
    window->showMaximized();
}

bool MDIfrm::confirmExit()
{
    if (!Ui::Messages::ask(this, u"提示"_s, u"确认要退出系统吗?"_s))
        return false;
    // The signal is emitted before the program ends, so listeners can act while the window still
    // exists.
    Q_EMIT exitConfirmed();
    Ui::Program::end();
    return true;
}

void MDIfrm::munTc_Click()
{
    confirmExit();
}

void MDIfrm::discard()
{
    m_discarding = true;
    close();
}

void MDIfrm::closeEvent(QCloseEvent* event)
{
    // Sub-windows that refuse closeAllSubWindows are deleted anyway, so no document survives the
    // close, even when the exit is then declined.
    m_area->closeAllSubWindows();
    for (QMdiSubWindow* window : m_area->subWindowList())
        delete window;
    // discard skips the question; otherwise the close goes ahead only when the operator confirms
    // the exit.
    if (m_discarding || confirmExit())
        event->accept();
    else
        event->ignore();
}
