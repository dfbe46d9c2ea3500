/*
 * Shows a frameless, fixed-size login window over a background picture, fades it in, and lets the
 * operator pick a name from CoreDb's list and type a password. The constructor only builds and
 * wires the widgets. load() fills the list and the company name, starts the fade and centres the
 * window; when the database fails it shows a message and returns false. A correct password in
 * cmdDL_Click stores the operator in gCzy, replaces any main window with a new maximised MDIfrm,
 * emits loggedIn and deletes this form.
 */
#include "frmLogin.h"

#include "CoreDb.h"
#include "MDIfrm.h"
#include "ProgramHome.h"
#include "Twips.h"
#include "UiServices.h"
#include "conn.h"
#include "gPublic.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace Qt::StringLiterals;

frmLogin::frmLogin(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(u"frmLogin"_s);
    setWindowTitle(u"用户登陆"_s);
    setFixedSize(twipsSize(7500, 5895));
    m_background.load(ProgramHome::asset(u"bg/login.jpg"_s));

    auto* nameLabel = new QLabel(u"用户名"_s, this);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(u"Combo1"_s);
    // Not editable, so only a listed operator name can be chosen.
    Combo1->setEditable(false);
    nameLabel->setBuddy(Combo1);
    Combo1->setAccessibleName(nameLabel->text());

    auto* passLabel = new QLabel(u"密 码"_s, this);
    txtPass = new QLineEdit(this);
    txtPass->setObjectName(u"txtPass"_s);
    txtPass->setEchoMode(QLineEdit::Password);
    passLabel->setBuddy(txtPass);
    txtPass->setAccessibleName(u"密码"_s);

    cmdDL = new QPushButton(u"登陆(&O)"_s, this);
    cmdDL->setObjectName(u"cmdDL"_s);
    cmdDL->setDefault(true);
    cmdTC = new QPushButton(u"退出(&X)"_s, this);
    cmdTC->setObjectName(u"cmdTC"_s);

    for (QLabel* label : {nameLabel, passLabel})
        label->setStyleSheet(u"color: #1d3557; font-weight: bold;"_s);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(twips(2700), twips(2400), twips(900), twips(900));
    grid->setVerticalSpacing(twips(180));
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(Combo1, 0, 1, 1, 2);
    grid->addWidget(passLabel, 1, 0);
    grid->addWidget(txtPass, 1, 1, 1, 2);
    grid->addWidget(cmdDL, 2, 1);
    grid->addWidget(cmdTC, 2, 2);
    // The empty fourth row takes the spare height, which keeps the three rows of controls at the
    // top inside the grid's margins.
    grid->setRowStretch(3, 1);

    Shape1 = new QFrame(this);
    Shape1->setObjectName(u"Shape1"_s);
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setStyleSheet(u"QFrame#Shape1 { border: 1px solid #46607a; background: transparent; }"_s);
    // The frame covers the whole form and is raised above the controls, so it has to let mouse
    // events pass through to them.
    Shape1->setAttribute(Qt::WA_TransparentForMouseEvents);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    connect(Timer1, &QTimer::timeout, this, &frmLogin::Timer1_Timer);
    connect(cmdDL, &QPushButton::clicked, this, &frmLogin::cmdDL_Click);
    connect(cmdTC, &QPushButton::clicked, this, &frmLogin::cmdTC_Click);
    connect(txtPass, &QLineEdit::returnPressed, this, &frmLogin::cmdDL_Click);
}

bool frmLogin::load()
{
    Shape1->setGeometry(rect());
    Shape1->raise();
    // The fade starts fully transparent. With 20 ms ticks adding 5 each, the timer reaches 255
    // (opacity 1.0) after 51 ticks and stops on the 52nd, about one second in all.
    mAlpha = 0;
    setWindowOpacity(0.0);
    Timer1->start(20);
    try {
        Combo1->clear();
        Combo1->addItems(CoreDb::operatorNames());
        // No operator is preselected, and cmdDL_Click refuses to log in until one is picked.
        Combo1->setCurrentIndex(-1);
        gCompanyName = CoreDb::companyName();
    } catch (const conn::DbError& e) {
        // A failed read stops the fade, so the timer does not keep running behind the message.
        Timer1->stop();
        Ui::Messages::show(this, Ui::Icon::Critical, u"错误提示"_s, e.message());
        return false;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Combo1->setFocus();
    return true;
}

void frmLogin::Timer1_Timer()
{
    mAlpha += 5;
    if (mAlpha >= 256) {
        Timer1->stop();
        return;
    }
    setWindowOpacity(mAlpha / 255.0);
}

void frmLogin::cmdDL_Click()
{
    // Index -1 (nothing picked) yields an empty name, which is then refused.
    const QString name = Combo1->currentIndex() < 0 ? QString() : Combo1->currentText();
    if (name.isEmpty()) {
        Ui::Messages::warn(this, u"错误提示"_s, u"请选择登陆用户！"_s);
        return;
    }
    bool accepted = false;
    try {
        accepted = CoreDb::checkPassword(name, txtPass->text());
    } catch (const conn::DbError& e) {
        Ui::Messages::warn(this, u"错误提示"_s, e.message());
        return;
    }
    if (!accepted) {
        Ui::Messages::warn(this, u"错误提示"_s, u"密码错误！"_s);
        return;
    }
    // The operator is recorded before the main window is built.
    gCzy = name;
    // A main window left from before a restore belongs to the earlier operator: replace it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* old = qobject_cast<MDIfrm*>(w))
            old->discard();
    auto* main = new MDIfrm;
    main->setAttribute(Qt::WA_DeleteOnClose);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        main->setGeometry(screen->availableGeometry()); // where no window manager maximises
    main->showMaximized();
    Q_EMIT loggedIn();
    close();
    // Deletion is deferred because this slot runs from a child's signal; deleting the form at once
    // would destroy the emitting button in the middle of the call.
    deleteLater();
}

void frmLogin::cmdTC_Click()
{
    Ui::Program::end();
    close();
}

void frmLogin::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_background.isNull())
        painter.fillRect(rect(), QColor(0xe8, 0xee, 0xf4));
    else
        painter.drawPixmap(rect(), m_background);
}

void frmLogin::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Shape1->setGeometry(rect());
}
