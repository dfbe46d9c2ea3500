#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

// Ends the program once `window` has painted for the first time: how long a start takes. Header
// only, so the start-up benchmark's bare window uses it without linking the program.
inline void quitAfterFirstPaint(QWidget* window)
{
    class FirstPaint final : public QObject {
    public:
        using QObject::QObject;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            return QObject::eventFilter(watched, event);
        }
    };
    window->installEventFilter(new FirstPaint(window));
}
