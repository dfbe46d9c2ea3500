#include "cli/CommandLine.h"
#include "core/ProgramHome.h"
#include "gui/Services.h"
#include "gui/Startup.h"

#include <QApplication>
#include <QDate>
#include <QIcon>
#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    if (CommandLine::isHeadless(argc, argv)) {
        QCoreApplication app(argc, argv);
        const CommandLine::Options options = CommandLine::parse(app.arguments());
        if (!options.home.isEmpty())
            ProgramHome::setPath(options.home);
        QTextStream in(stdin);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return CommandLine::runHeadless(options, in, out, err, QDate::currentDate());
    }

    Application app(argc, argv);
    QApplication::setApplicationName(u"hrpay"_s);
    QApplication::setWindowIcon(QIcon(u":/bg/icon.png"_s));
    installChineseTranslation();
    const CommandLine::Options options = CommandLine::parse(app.arguments());
    if (!options.error.isEmpty()) {
        QTextStream(stderr) << options.error << Qt::endl;
        return 2;
    }
    if (!options.home.isEmpty())
        ProgramHome::setPath(options.home);
    const Startup started = startProgram();
    if (!started.started())
        return 1;
    return QApplication::exec();
}
