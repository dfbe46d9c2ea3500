// Opening the database and starting the program.
#include "Engine.h"
#include "Operations.h"
#include "core/Connection.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace {

Operation openAndClose()
{
    Operation op;
    op.name = u"open+close"_s;
    op.project = [] { conn::Session cn; };
    op.engine = [] { Engine::close(Engine::open()); };
    return op;
}

// Children that must end well; what failed is told by the check.
struct Children {
    QStringList failed;
    double projectPeak = 0;
    void note(const ChildRun& run, const QString& what, bool project)
    {
        if (!run.succeeded())
            failed << u"%1 ended with %2: %3"_s.arg(what).arg(run.exitCode).arg(QString::fromUtf8(run.errors.trimmed()));
        if (project)
            projectPeak = std::max(projectPeak, run.peakMegabytes);
    }
    QString differences() const { return failed.join(u"; "_s); }
};

// The first open in a fresh process, where the page key is derived: the program's derivation
// against the engine's own.
Operation firstOpen(const BenchContext& context)
{
    auto children = std::make_shared<Children>();
    Operation op;
    op.name = u"first open (key)"_s;
    op.project = [=] { children->note(runChild(context.self, {u"--first-open"_s, context.home}), u"program"_s, true); };
    op.engine = [=] {
        const QStringList arguments{u"--engine-first-open"_s, context.home, QString::number(Engine::pageSize())};
        children->note(runChild(context.self, arguments), u"engine"_s, false);
    };
    op.check = [=] { return children->differences(); };
    return op;
}

// From starting the program to its login window's first paint, against the yardstick: a bare Qt
// window that derives the page key beside its start as the program does (the slower of the two
// decides), both whole processes.
Operation startToLogin(const BenchContext& context)
{
    auto children = std::make_shared<Children>();
    const QStringList painted{u"HRPAY_QUIT_AFTER_FIRST_PAINT=1"_s};
    Operation op;
    op.name = u"start to login"_s;
    op.target = 1.5;
    op.project = [=] {
        children->note(runChild(context.hrpay, {u"--home"_s, context.home}, {}, painted), u"hrpay"_s, true);
    };
    op.engine = [=] { children->note(runChild(context.bareWindow, {context.home}, {}, painted), u"bare window"_s, false); };
    op.check = [=] { return children->differences(); };
    op.processPeak = [=] { return children->projectPeak; };
    return op;
}

} // namespace

std::vector<Operation> startOperations(const BenchContext& context)
{
    return {openAndClose(), firstOpen(context), startToLogin(context)};
}
