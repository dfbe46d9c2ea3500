#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Whether the windows can start: without a display the program says so and ends with status 1
// rather than aborting inside the window system.
namespace DisplayCheck {

// What the operator reads on the console.
const char* noDisplayMessage();

// False when the window system named by QT_QPA_PLATFORM (X11 or Wayland when none is named) has no
// display to connect to.
bool displayNamed();

// Held while the application object is made: a window system that still cannot start ends the
// process with noDisplayMessage() and status 1 (instead of Qt's abort), without Qt's own lines.
// Once the application is made, what Qt said meanwhile is passed on as usual.
class StartGuard final {
    Q_DISABLE_COPY_MOVE(StartGuard)
public:
    StartGuard();
    ~StartGuard();
};

} // namespace DisplayCheck
