// The yardstick for the start-up benchmark: a bare Qt window, shown and painted once, then gone.
#include "gui/QuitAfterFirstPaint.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(500, 393);
    quitAfterFirstPaint(&window);
    window.show();
    return QApplication::exec();
}
