// The yardstick for the start-up benchmark: a bare Qt window, shown and painted once, then gone.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(500, 393);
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
    window.installEventFilter(new FirstPaint(&window));
    window.show();
    return QApplication::exec();
}
