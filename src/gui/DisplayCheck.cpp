/*
 * Holds Qt's log messages while the application starts. StartGuard installs holdOrEnd, which
 * stores each message. The guard's destructor reinstalls the previous handler and replays the
 * stored messages with their categories. A fatal message instead prints noDisplayMessage and ends
 * the process.
 */
#include "gui/DisplayCheck.h"

#include <QString>

#include <cstdio>
#include <unistd.h>

namespace DisplayCheck {
namespace {

struct Held {
    QtMsgType type;
    QByteArray category;
    QString text;
};

QtMessageHandler g_previous = nullptr;
QList<Held> g_held;

void holdOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fputs(noDisplayMessage(), stderr);
        std::fputc('\n', stderr);
        // Flushed by hand because _exit skips stdio cleanup and atexit handlers.
        std::fflush(stderr);
        ::_exit(1);
    }
    g_held.append({type, QByteArray(context.category), text});
}

} // namespace

const char* noDisplayMessage()
{
    return "没有可用的图形显示（未设置 DISPLAY 或 WAYLAND_DISPLAY，或无法连接），不能打开程序窗口。"
           "不打开窗口的命令见 hrpay --help。";
}

bool displayNamed()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // An empty QT_QPA_PLATFORM counts as X11 or Wayland. Setting QT_QPA_PLATFORM=offscreen needs
    // no display, so the function returns true.
    const bool needsDisplay = platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
    return !needsDisplay || !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

StartGuard::StartGuard()
{
    g_held.clear();
    g_previous = qInstallMessageHandler(holdOrEnd);
}

StartGuard::~StartGuard()
{
    qInstallMessageHandler(g_previous);
    for (const Held& held : std::as_const(g_held))
        g_previous(held.type, QMessageLogContext(nullptr, 0, nullptr, held.category.constData()), held.text);
    g_held.clear();
}

} // namespace DisplayCheck
