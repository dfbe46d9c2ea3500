#include "cli/CommandLine.h"
#include "core/Connection.h"
#include "core/ProgramHome.h"
#include "gui/DisplayCheck.h"
#include "gui/LoginWindow.h"
#include "gui/QuitAfterFirstPaint.h"
#include "gui/Startup.h"

#include <QApplication>
#include <QDate>
#include <QGuiApplication>
#include <QIcon>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <optional>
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
        CommandLine::keepQtQuiet();
        // Payslips are painted: their fonts need a GUI application, which runs without a display.
        if (options.paints() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        const std::unique_ptr<QCoreApplication> app(options.paints() ? new QGuiApplication(argc, argv)
                                                                     : new QCoreApplication(argc, argv));
        QTextStream in(stdin);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return CommandLine::runHeadless(options, in, out, err, QDate::currentDate(), isatty(STDIN_FILENO) == 1);
    }

    if (!DisplayCheck::displayNamed()) {
        std::fprintf(stderr, "%s\n", DisplayCheck::noDisplayMessage());
        return 1;
    }
    // The key derivation runs beside the window system's start rather than after it.
    const std::future<void> keyAhead = conn::deriveKeyAhead();
    std::optional<DisplayCheck::StartGuard> starting(std::in_place);
    QApplication app(argc, argv);
    starting.reset();
    QApplication::setApplicationName(u"hrpay"_s);
    QApplication::setWindowIcon(QIcon(u":/bg/icon.png"_s));
    installChineseTranslation();
    const Startup started = startProgram();
    if (!started.started())
        return 1;
    if (qEnvironmentVariableIsSet("HRPAY_QUIT_AFTER_FIRST_PAINT")) // the start-up benchmark
        quitAfterFirstPaint(started.login);
    return QApplication::exec();
}
