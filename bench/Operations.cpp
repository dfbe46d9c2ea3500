/*
 * Builds the command-line arguments for the program's headless exports, runs them as child
 * processes to measure their whole-process peak memory, and builds the list operations that pair
 * the program's list loading with the engine's read of the same rows. headlessExport and
 * headlessPeak are used together: the first gives an export's arguments, and the second adds the
 * home, the operator and the password before running them.
 */
#include "Operations.h"

#include "Checks.h"
#include "core/DemoCompany.h"

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

const QStringList& headlessExportNames()
{
    // The position of each name is also the case number in headlessExport's switch and the output
    // file's name, so adding or reordering names means changing both.
    static const QStringList names{u"archive export"_s,   u"month export"_s, u"salary records export"_s,
                                   u"summary export (employee)"_s, u"bank list"_s,    u"payslips PDF (month)"_s};
    return names;
}

QStringList headlessExport(const QString& name, const BenchContext& context)
{
    // Each export writes to the work folder under its index, for example "bank list" at index 4
    // gives workDir/4.xlsx; an unknown name gives index -1 here, and the switch then returns an
    // empty list.
    const QString out = context.workDir + u'/' + QString::number(headlessExportNames().indexOf(name));
    // Only the payslips export writes a PDF; --force is passed on every export.
    const QStringList written{u"--out"_s, out + (name.startsWith(u"payslips"_s) ? u".pdf"_s : u".xlsx"_s), u"--force"_s};
    const QStringList month{u"--month"_s, context.month};
    switch (headlessExportNames().indexOf(name)) {
    case 0:
        return QStringList{u"--export"_s, u"archive"_s} + written;
    case 1:
        return QStringList{u"--export"_s, u"payments"_s} + month + written;
    case 2:
        return QStringList{u"--export"_s, u"salaries"_s} + written;
    case 3:
        // The summary's year is the first four characters of the month, so a month such as
        // "2023-05" gives "2023".
        return QStringList{u"--export"_s, u"summary"_s, u"--year"_s, context.month.left(4), u"--by"_s, u"employee"_s} +
               written;
    case 4:
        return QStringList{u"--export"_s, u"bank"_s} + month + written;
    case 5:
        return QStringList{u"--payslips"_s} + month + written;
    default:
        return {};
    }
}

double headlessPeak(const BenchContext& context, const QStringList& arguments, const QString& home)
{
    // An empty `home` falls back to the context's home, so callers normally pass only the
    // arguments.
    const QStringList command = QStringList{u"--home"_s, home.isEmpty() ? context.home : home, u"--user"_s,
                                            QString::fromLatin1(DemoCompany::kOperator)} +
                                arguments;
    // The demo password followed by a newline is the child's whole standard input.
    const ChildRun run = runChild(context.hrpay, command, QByteArray(DemoCompany::kPassword) + '\n');
    if (!run.succeeded()) {
        std::fprintf(stderr, "hrpay %s ended with %d:\n%s%s", qPrintable(command.join(u' ')), run.exitCode,
                     run.output.constData(), run.errors.constData());
        // A failure returns -1, which runPairs reports as a difference because the operation's
        // processPeak is negative.
        return -1;
    }
    return run.peakMegabytes;
}

Operation listOperation(const QString& name, const std::function<TextTableModel::Rows()>& load, const Engine::Read& read)
{
    // The rows are shared between the copied lambdas, so the check sees what the last project run
    // loaded.
    auto shown = std::make_shared<TextTableModel::Rows>();
    // The column count is taken once, when the operation is built, and captured by value for the
    // check.
    const int columns = int(read.columns.size());
    Operation op;
    op.name = name;
    op.target = 1.2;
    op.project = [=] { *shown = load(); };
    op.engine = [=] { Engine::read(read); };
    // The check reads the engine's rows into a checksum and compares the shown rows against it. It
    // then empties the shown rows so their memory does not stay held.
    op.check = [=] {
        Checksum expected;
        Engine::read(read, &expected);
        const QString differs = Checks::ofRows(*shown, columns).differenceFrom(expected);
        *shown = {};
        // When the engine reads no rows, the comparison would prove nothing, so the result is
        // reported as a difference rather than as agreement.
        return expected.rows() == 0 ? u"no rows to compare"_s : differs;
    };
    return op;
}
