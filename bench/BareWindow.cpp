// The start-up benchmark's yardstick: a bare Qt window shown and painted once, while the page key
// of the home's database is derived beside it as the program derives it; the process ends when
// both are done, so the slower of the two decides.
#include "core/Connection.h"
#include "core/ProgramHome.h"
#include "gui/QuitAfterFirstPaint.h"

#include <QApplication>

int main(int argc, char** argv)
{
    if (argc > 1)
        ProgramHome::setPath(QString::fromLocal8Bit(argv[1]));
    const std::future<void> keyAhead = conn::deriveKeyAhead();
    QApplication app(argc, argv);
    QWidget window;
    window.resize(500, 393);
    quitAfterFirstPaint(&window);
    window.show();
    return QApplication::exec();
}
