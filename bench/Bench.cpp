// What must stay quick with a large company, measured against the engine itself. Not a test:
//   hrpay --home H --init-demo --employees 100000 --months 10
//   cmake --build build --target hrpay_bench && build/bench/hrpay_bench H [NAME]
// Every operation runs as alternating pairs: the program's way, and the engine's own doing the
// same work through the SQLCipher C API on the same file (Pairs.h says what a line tells). Every
// result is checked cell by cell against the engine's rows; the exit status is 1 when a value
// differs. The operations are listed family by family in *Operations.cpp and MonthRun.cpp.
#include "Engine.h"
#include "Operations.h"
#include "core/Connection.h"
#include "core/DatabaseSettings.h"
#include "core/ProgramHome.h"
#include "core/payroll/PayrollDb.h"

#include <QElapsedTimer>

#include <cstdlib>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// One open in a fresh process, where the page key is derived: the program's way or the engine's.
int firstOpen(int argc, char** argv, bool engine)
{
    QCoreApplication app(argc, argv);
    ProgramHome::setPath(QString::fromLocal8Bit(argv[2]));
    QElapsedTimer timer;
    timer.start();
    if (engine) {
        if (argc == 4)
            Engine::setPageSize(std::atoi(argv[3]));
        Engine::close(Engine::openDerivingKey());
    }
    else
        conn::Session cn;
    std::printf("%f\n", double(timer.nsecsElapsed()) / 1e6);
    return 0;
}

BenchContext contextFor(const QString& home, const QString& workDir)
{
    const QString binaries = QCoreApplication::applicationDirPath();
    BenchContext context;
    context.home = home;
    context.hrpay = binaries + u"/../hrpay"_s;
    context.bareWindow = binaries + u"/hrpay_bare_window"_s;
    context.self = QCoreApplication::applicationFilePath();
    context.workDir = workDir;
    ProgramHome::setPath(home);
    context.month = PayrollDb::months(QDate::currentDate()).value(1);
    return context;
}

// The whole-process peak of every headless export on each home, side by side: flat when it does
// not grow with the company.
int exportMemory(const QStringList& homes, const QString& workDir)
{
    std::printf("%-30s", "peak MB of the whole process");
    std::vector<BenchContext> contexts;
    for (const QString& home : homes) {
        contexts.push_back(contextFor(home, workDir));
        sqlite3* db = Engine::open();
        std::printf(" %12s", qPrintable(u"%1 empl."_s.arg(Engine::integer(db, u"SELECT count(*) FROM 基础档案表"_s))));
        Engine::close(db);
    }
    std::printf("\n");
    bool succeeded = true;
    for (const QString& name : headlessExportNames()) {
        std::printf("%-30s", qPrintable(name));
        for (const BenchContext& context : contexts) {
            ProgramHome::setPath(context.home);
            const double peak = headlessPeak(context, headlessExport(name, context));
            succeeded = succeeded && peak > 0;
            std::printf(" %12.0f", peak);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    return succeeded ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--first-open") == 0)
        return firstOpen(argc, argv, false);
    if ((argc == 3 || argc == 4) && qstrcmp(argv[1], "--engine-first-open") == 0)
        return firstOpen(argc, argv, true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // payslips are painted; the start-up's windows too
    QGuiApplication app(argc, argv);
    QTemporaryDir work;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() > 1 && arguments.first() == u"--export-memory"_s)
        return exportMemory(arguments.mid(1), work.path());
    if (arguments.isEmpty() || arguments.size() > 2) {
        std::fprintf(stderr, "usage: hrpay_bench HOME [NAME]         (a home made with --init-demo; NAME picks operations)\n"
                             "       hrpay_bench --export-memory HOME...  (each export's whole-process peak on each home)\n");
        return 2;
    }
    const BenchContext context = contextFor(arguments.first(), work.path());
    const QString only = arguments.value(1);
    if (DatabaseSettings::engine() == DatabaseSettings::Engine::PostgreSql) {
        printHeading();
        bool agreed = true;
        for (const Operation& operation : serverOperations(context))
            agreed = runPairs(operation, only) && agreed;
        return agreed ? 0 : 1;
    }
    {
        conn::Session warm; // the key derivation of a first open is measured on its own
    }
    Engine::close(Engine::open()); // the engine's likewise

    printHeading();
    bool agreed = true;
    for (const auto family : {startOperations, archiveOperations, payrollOperations, monthRunOperations})
        for (const Operation& operation : family(context))
            agreed = runPairs(operation, only) && agreed;
    return agreed ? 0 : 1;
}
