/*
 * A frameless tool window with a boxed, centred message. It is centred over the main window when
 * one is given.
 */
#include "gui/LoadingNotice.h"

#include "gui/Twips.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

LoadingNotice::LoadingNotice(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint)
{
    // A plain notice: no title, no window buttons, a thin frame of its own.
    setObjectName(u"LoadingNotice"_s);
    setFixedSize(twipsSize(5595, 840));
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(new QLabel(u"正在载入数据，请稍候......"_s, frame), 0, Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    // Subtracting its own rect's centre from the main window's centre puts the notice in the
    // middle. Without a main window the position is left to the window system.
    if (mainWindow)
        move(mainWindow->geometry().center() - rect().center());
}
