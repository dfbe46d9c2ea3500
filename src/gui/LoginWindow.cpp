/*
 * Runs the frameless login screen, drawn over a background picture. After construction, load()
 * fills the operator list and starts a 20 ms timer that fades the window in. logIn asks
 * LoginThrottle for a delay, then answerLogin checks the password, records success, reads the
 * rights and opens the maximised MainWindow, discarding any main window left from before. The
 * window emits loggedIn, then closes itself and is deleted later. Database failures go through
 * Messages::attempt, which makes the step return early.
 */
#include "gui/LoginWindow.h"
#include "ui_LoginWindow.h"

#include "core/Connection.h"
#include "core/ProgramHome.h"
#include "core/audit/AuditLog.h"
#include "core/users/LoginThrottle.h"
#include "core/users/OperatorsDb.h"
#include "gui/MainWindow.h"
#include "gui/Services.h"
#include "gui/Twips.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>

using namespace Qt::StringLiterals;

LoginWindow::LoginWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_ui(new Ui::LoginWindow)
{
    m_ui->setupUi(this);
    setFixedSize(twipsSize(7500, 5895));
    // The large left and top margins place the fields beside the background picture's artwork.
    m_ui->grid->setContentsMargins(twips(2700), twips(2400), twips(900), twips(900));
    m_ui->grid->setVerticalSpacing(twips(180));
    m_background.load(ProgramHome::asset(u"bg/login.jpg"_s));

    m_border = new QFrame(this);
    m_border->setObjectName(u"border"_s);
    m_border->setFrameShape(QFrame::Box);
    m_border->setStyleSheet(u"QFrame#border { border: 1px solid #46607a; background: transparent; }"_s);
    // The border lies on top of everything but lets mouse events pass through to the fields below
    // it.
    m_border->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_fadeTimer = new QTimer(this);
    m_fadeTimer->setObjectName(u"fadeTimer"_s);
    connect(m_fadeTimer, &QTimer::timeout, this, &LoginWindow::fadeIn);
    connect(m_ui->loginButton, &QPushButton::clicked, this, &LoginWindow::logIn);
    connect(m_ui->exitButton, &QPushButton::clicked, this, &LoginWindow::quit);
    connect(m_ui->passwordEdit, &QLineEdit::returnPressed, this, &LoginWindow::logIn);
}

LoginWindow::~LoginWindow() = default;

bool LoginWindow::load()
{
    m_border->setGeometry(rect());
    m_border->raise();
    // The window starts fully transparent; fadeIn raises the opacity on each timer tick.
    m_alpha = 0;
    setWindowOpacity(0.0);
    if (!Messages::attempt(this, [&] {
        m_ui->nameCombo->clear();
        m_ui->nameCombo->addItems(OperatorsDb::operatorNames());
        // No operator is preselected, so logIn refuses until one is chosen.
        m_ui->nameCombo->setCurrentIndex(-1);
    }, {.title = u"错误提示"_s, .icon = MessageIcon::Critical}))
        return false;
    m_fadeTimer->start(20);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_ui->nameCombo->setFocus();
    return true;
}

void LoginWindow::showNotice(const QString& text)
{
    // The label is created on first use. An empty text hides it, which keeps it out of the way
    // when there is nothing to report.
    if (!m_notice) {
        m_notice = new QLabel(this);
        m_notice->setObjectName(u"noticeLabel"_s);
        m_notice->setStyleSheet(u"QLabel { color: #46607a; font-size: 9pt; }"_s);
        m_notice->setWordWrap(true);
    }
    m_notice->setText(text);
    m_notice->setToolTip(text);
    const int margin = twips(120);
    m_notice->setGeometry(margin, height() - twips(480), width() - 2 * margin, twips(420));
    m_notice->setVisible(!text.isEmpty());
}

void LoginWindow::selectOperator(const QString& name)
{
    // A name not in the list gives -1, which clears the selection.
    m_ui->nameCombo->setCurrentIndex(m_ui->nameCombo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_ui->passwordEdit->setFocus();
}

void LoginWindow::fadeIn()
{
    // Trace: after 51 ticks alpha is 255 and the opacity is 1.0; the next tick reaches 260 and
    // stops the timer. That is about one second at 20 ms a tick.
    m_alpha += 5;
    if (m_alpha >= 256) {
        m_fadeTimer->stop();
        return;
    }
    setWindowOpacity(m_alpha / 255.0);
}

void LoginWindow::logIn()
{
    // Without a selected index the name is empty, even if the combo shows text.
    const QString name = m_ui->nameCombo->currentIndex() < 0 ? QString() : m_ui->nameCombo->currentText();
    if (name.isEmpty()) {
        Messages::warn(this, u"错误提示"_s, u"请选择登陆用户！"_s);
        return;
    }
    // A zero delay answers at once. Otherwise the answer waits the given milliseconds with the
    // inputs disabled.
    const int delay = LoginThrottle::beginAttempt(name);
    if (delay == 0) {
        answerLogin();
        return;
    }
    // After several wrong passwords the answer comes later; meanwhile nothing can be tried.
    setInputsEnabled(false);
    // With this window as context, the delayed answer is dropped if the window is destroyed first.
    QTimer::singleShot(delay, this, [this] {
        setInputsEnabled(true);
        answerLogin();
    });
}

void LoginWindow::setInputsEnabled(bool on)
{
    m_ui->nameCombo->setEnabled(on);
    m_ui->passwordEdit->setEnabled(on);
    m_ui->loginButton->setEnabled(on);
}

void LoginWindow::answerLogin()
{
    // The name is read again here. The inputs stayed disabled during any delay, so it is still the
    // name that began the attempt.
    const QString name = m_ui->nameCombo->currentText();
    Operator who{name, {}};
    const Messages::FailureNotice failed{.title = u"错误提示"_s};
    bool passwordRight = false;
    if (!Messages::attempt(this, [&] { passwordRight = OperatorsDb::checkPassword(name, m_ui->passwordEdit->text()); }, failed))
        return;
    if (!passwordRight) {
        Messages::warn(this, u"错误提示"_s, u"密码错误！"_s); // counted when the attempt began
        return;
    }
    if (!Messages::attempt(this, [&] {
        // Success is recorded only after the password proved right. It is recorded in the same
        // attempt that reads the rights.
        LoginThrottle::recordSuccess(name);
        who.rights = OperatorsDb::operatorRights(name);
    }, failed))
        return;
    // A main window left from before a restore belongs to the earlier operator: replace it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* old = qobject_cast<MainWindow*>(w))
            old->discard();
    // The audit log gets the operator before the main window exists, so the main window's actions
    // are recorded under this name.
    AuditLog::setOperator(name);
    auto* main = new MainWindow(who);
    main->setAttribute(Qt::WA_DeleteOnClose);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        main->setGeometry(screen->availableGeometry()); // where no window manager maximises
    main->showMaximized();
    // loggedIn is emitted before the window closes. deleteLater then frees it once control returns
    // to the event loop.
    Q_EMIT loggedIn(who);
    close();
    deleteLater();
}

void LoginWindow::quit()
{
    Program::end();
    close();
}

void LoginWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A missing background picture leaves a plain light fill instead.
    if (m_background.isNull())
        painter.fillRect(rect(), QColor(0xe8, 0xee, 0xf4));
    else
        painter.drawPixmap(rect(), m_background);
}

void LoginWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The border overlay follows every resize so it always outlines the whole window.
    m_border->setGeometry(rect());
}
