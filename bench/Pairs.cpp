/*
 * Runs each Operation as alternating timed pairs of the program's way and the engine's own, then
 * prints one result line. Each line holds the median ratios, the spread, the CPU ratio, the peak
 * memory and whether the values agreed. The peak inside this process comes from the kernel's
 * high-water mark in /proc/self/status, which resetPeak sets back before every project run. Child
 * processes are started by runChild with temporary files for their standard streams. Their peak
 * comes from wait4's resource usage, which headlessPeak feeds back into the operation's
 * processPeak column. Callers print the heading first and then call runPairs once per operation,
 * in order.
 */
#include "Pairs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace Qt::StringLiterals;

namespace {

// The processor time of this process (every thread) and of its children waited for, in ms.
double cpuMs()
{
    // Own CPU time covers every thread. Children count only once they have been waited for, so a
    // child reaped by runChild inside the timed work is included in the difference timeOf takes.
    timespec own{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return double(own.tv_sec) * 1e3 + double(own.tv_nsec) / 1e6 + ms(children.ru_utime) + ms(children.ru_stime);
}

struct Times {
    double ms = 0;    // elapsed
    double cpuMs = 0; // processor time, threads and child processes included
};

Times timeOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    // CPU time is sampled before the timer starts and again after elapsed time is read, so both
    // measures cover the same call.
    const double cpuBefore = cpuMs();
    timer.start();
    work();
    return {double(timer.nsecsElapsed()) / 1e6, cpuMs() - cpuBefore};
}

// Works on a copy. With an even count it averages the two middle values, for example {1, 3, 4, 8}
// gives (3 + 4) / 2 = 3.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

double peakMegabytes()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The line reads like "VmHWM:   123456 kB": the first field after the label is kilobytes, so
    // 123456 / 1024 ≈ 120.6 MB. An unreadable file or a missing line gives 0.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void resetPeak()
{
    malloc_trim(0); // what earlier operations freed goes back, so it is not counted as this peak
    // Writing to clear_refs resets the high-water mark that peakMegabytes reads, so the next
    // reading starts from the current resident size.
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void printHeading()
{
    // The column widths match the row format in runPairs, so the headings line up with the values.
    std::printf("%-30s %10s %10s %7s  %-11s %7s %7s %7s %7s  %s\n", "name", "project_ms", "engine_ms", "ratio",
                "spread", "cpu", "peak_MB", "proc_MB", "target", "values");
    std::fflush(stdout);
}

bool runPairs(const Operation& op, const QString& only)
{
    // A skipped operation returns true, so filtering never counts as a difference.
    if (!only.isEmpty() && !op.name.contains(only))
        return true;
    if (op.prepare)
        op.prepare();
    std::vector<double> ratios, cpuRatios, projectTimes, engineTimes;
    double peak = 0;
    for (int pair = 0; pair < op.pairs; ++pair) {
        Times projectMs, engineMs;
        auto runProject = [&] {
            // Only the project side is measured for peak memory; the engine side runs before the
            // reset or after the reading.
            resetPeak(); // what the engine's side or earlier operations took is not counted
            projectMs = timeOf(op.project);
            peak = std::max(peak, peakMegabytes());
            if (op.afterEach)
                op.afterEach(true);
        };
        auto runEngine = [&] {
            engineMs = timeOf(op.engine);
            if (op.afterEach)
                op.afterEach(false);
        };
        // Even pairs run the project first and odd pairs run the engine first, so whatever running
        // second gains falls on each side in turn.
        if (pair % 2 == 0) {
            runProject();
            runEngine();
        } else {
            runEngine();
            runProject();
        }
        projectTimes.push_back(projectMs.ms);
        engineTimes.push_back(engineMs.ms);
        ratios.push_back(projectMs.ms / engineMs.ms);
        // The engine's CPU time is floored at 0.001 ms so a side that used no measurable CPU does
        // not divide by zero.
        cpuRatios.push_back(projectMs.cpuMs / std::max(engineMs.cpuMs, 0.001));
    }
    QString differs = op.check ? op.check() : QString();
    const double processPeak = op.processPeak ? op.processPeak() : 0;
    // A failed headless command is added to any difference already found, joined with "; ".
    if (processPeak < 0)
        differs += (differs.isEmpty() ? u""_s : u"; "_s) + u"its headless command failed"_s;
    if (op.finish)
        op.finish();
    // The spread is the lowest and highest pair ratio, printed like "0.95-1.30".
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    const double ratio = median(ratios);
    const QByteArray spread = u"%1-%2"_s.arg(*low, 0, 'f', 2).arg(*high, 0, 'f', 2).toLatin1();
    const QByteArray process = processPeak > 0 ? QByteArray::number(processPeak, 'f', 0) : QByteArray("-");
    // For example, a median ratio of 1.1 against a target of 1.2 prints "<=1.2"; a target of 0
    // prints "-".
    const QByteArray target = op.target > 0 ? (ratio <= op.target ? "<=" : ">") + QByteArray::number(op.target, 'f', 1)
                                            : QByteArray("-");
    std::printf("%-*s %10.1f %10.1f %7.2f  %-11s %7.2f %7.0f %7s %7s  %s\n",
                int(30 + op.name.toUtf8().size() - op.name.size()), op.name.toUtf8().constData(),
                median(projectTimes), median(engineTimes), ratio, spread.constData(), median(cpuRatios), peak,
                process.constData(), target.constData(), differs.isEmpty() ? "ok" : "DIFFER");
    if (!differs.isEmpty())
        std::fprintf(stderr, "VALUES DIFFER: %s: %s\n", qPrintable(op.name), qPrintable(differs));
    std::fflush(stdout);
    // The result depends only on value agreement; missing the target does not make it false.
    return differs.isEmpty();
}

ChildRun runChild(const QString& program, const QStringList& arguments, const QByteArray& input,
                  const QStringList& environment)
{
    ChildRun run;
    QTemporaryFile in, out, err;
    // If any temporary file cannot be opened, the default ChildRun is returned, which does not
    // count as succeeded.
    if (!in.open() || !out.open() || !err.open())
        return run;
    in.write(input);
    in.flush();
    // The argument and environment bytes live in these vectors; argv and envp only point into
    // them, so the vectors must outlive the spawn.
    std::vector<QByteArray> argStore{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        argStore.push_back(argument.toLocal8Bit());
    std::vector<QByteArray> envStore;
    // The child gets this process's whole environment, with the extra variables appended after it.
    for (char** e = environ; *e; ++e)
        envStore.emplace_back(*e);
    for (const QString& variable : environment)
        envStore.push_back(variable.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The child opens the input file by name, so it reads from the start even though `in`'s own
    // position sits after the written input.
    posix_spawn_file_actions_addopen(&files, 0, QFile::encodeName(in.fileName()).constData(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, out.handle(), 1);
    posix_spawn_file_actions_adddup2(&files, err.handle(), 2);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    // posix_spawn takes argv[0] as a path and does not search PATH, so `program` must be a path to
    // the executable.
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    // If the spawn fails, no process exists to wait for, and the default (failed) run is returned.
    if (spawned != 0)
        return run;
    int status = 0;
    struct rusage usage {};
    // The wait is retried when a signal interrupts it, so the status and usage always belong to
    // the finished child.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    run.exitedNormally = WIFEXITED(status);
    // A child ended by a signal gets exit code -1.
    run.exitCode = run.exitedNormally ? WEXITSTATUS(status) : -1;
    // On Linux ru_maxrss is in kilobytes, hence the division by 1024 to give MB.
    run.peakMegabytes = double(usage.ru_maxrss) / 1024.0;
    // Both files are rewound before reading, because the child wrote through descriptors
    // duplicated from the parent's handles.
    out.seek(0);
    err.seek(0);
    run.output = out.readAll();
    run.errors = err.readAll();
    return run;
}
