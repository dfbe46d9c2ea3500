#include "cli/CommandLine.h"
#include "core/ProgramHome.h"
#include "gui/Startup.h"

#include <QApplication>
#include <QDate>
#include <QGuiApplication>
#include <QIcon>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    // The arguments decide before any window system is touched, so a command or a mistyped option
    // works (and fails clearly) without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine::Options options = CommandLine::parse(arguments);
    if (!options.home.isEmpty())
        ProgramHome::setPath(options.home);

    if (options.isHeadless()) {
        // Payslips are painted: their fonts need a GUI application, which runs without a display.
        if (options.payslips && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        const std::unique_ptr<QCoreApplication> app(options.payslips ? new QGuiApplication(argc, argv)
                                                                     : new QCoreApplication(argc, argv));
        QTextStream in(stdin);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return CommandLine::runHeadless(options, in, out, err, QDate::currentDate(), isatty(STDIN_FILENO) == 1);
    }

    Application app(argc, argv);
    QApplication::setApplicationName(u"hrpay"_s);
    QApplication::setWindowIcon(QIcon(u":/bg/icon.png"_s));
    installChineseTranslation();
    const Startup started = startProgram();
    if (!started.started())
        return 1;
    return QApplication::exec();
}
