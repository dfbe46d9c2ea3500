/*
 * Tracks Num Lock and Caps Lock in two flags, which set() changes and reports through changed().
 * An application-wide event filter toggles a flag on each non-repeated press of a lock key. On X11
 * under xcb, a 250 ms timer also reads the real indicator state, which overrides any guesses made
 * from the key presses.
 */
#include "gui/LockKeyState.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>

#ifdef HRPAY_HAVE_X11
#include <QtGui/qguiapplication_platform.h>
#endif

using namespace Qt::StringLiterals;

LockKeyState::LockKeyState(QObject* parent) : QObject(parent)
{
    // The filter is installed on the application, so it sees key presses meant for every window of
    // the program.
    qApp->installEventFilter(this);
#ifdef HRPAY_HAVE_X11
    if (QGuiApplication::platformName() == u"xcb"_s) {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &LockKeyState::poll);
        timer->start(250);
        poll();
    }
#endif
}

void LockKeyState::set(bool num, bool caps)
{
    if (num == m_num && caps == m_caps)
        return;
    m_num = num;
    m_caps = caps;
    Q_EMIT changed();
}

bool LockKeyState::eventFilter(QObject* watched, QEvent* event)
{
    // Only presses on window objects are counted. The same press delivered on to widgets is not
    // counted again.
    if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat is skipped, so holding a lock key down toggles it only once.
        if (!key->isAutoRepeat()) {
            if (key->key() == Qt::Key_NumLock)
                set(!m_num, m_caps);
            else if (key->key() == Qt::Key_CapsLock)
                set(m_num, !m_caps);
        }
    }
    return QObject::eventFilter(watched, event);
}

// Xlib defines macros such as KeyPress, so it comes last.
#ifdef HRPAY_HAVE_X11
#include <X11/XKBlib.h>
#endif

void LockKeyState::poll()
{
#ifdef HRPAY_HAVE_X11
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return;
    unsigned int state = 0;
    if (XkbGetIndicatorState(x11->display(), XkbUseCoreKbd, &state) == Success)
        set(state & 0x02, state & 0x01);
#endif
}
