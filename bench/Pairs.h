#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Each operation runs as alternating pairs: the program's way and the engine's own, each side
// first in every other pair. One line tells the median of the pairs' ratios and their spread, the
// medians of both sides' times, the median ratio of their processor time (threads and child
// processes included: what a machine busy with other work sees), the program's peak memory inside
// this process and, where the
// program has a headless command for it, the peak of that command's whole process (its login
// included), the target ratio and whether every value agreed.
struct Operation {
    QString name;
    double target = 0; // the ratio the program should stay within; 0: none set
    int pairs = 7;
    std::function<void()> prepare; // once, before the pairs, not timed
    std::function<void()> project; // the program's way
    std::function<void()> engine;  // the engine's own
    // After every run of either side, not timed: puts back what the run changed.
    std::function<void(bool projectRan)> afterEach;
    // After the pairs, not timed: what differs from the engine's values, empty when all agree.
    std::function<QString()> check;
    // After the pairs: the program's whole-process peak in MB (a headless command run as a child
    // process); 0 when the operation has none, negative when that command failed.
    std::function<double()> processPeak;
    std::function<void()> finish; // last of all, not timed
};

void printHeading();
// Runs the operation unless `only` is set and not part of its name; false when a value differed.
bool runPairs(const Operation& operation, const QString& only);

// Peak memory of this process since the last reset, in MB.
double peakMegabytes();
void resetPeak();

// A child process run to its end.
struct ChildRun {
    bool exitedNormally = false;
    int exitCode = -1;
    double ms = 0;
    double peakMegabytes = 0; // its maximum resident set, from wait4
    QByteArray output;        // standard output
    QByteArray errors;        // standard error
    bool succeeded() const { return exitedNormally && exitCode == 0; }
};
// Runs `program` with `arguments`, `input` as its standard input and `environment` (NAME=value)
// added to this process's; waits for its end.
ChildRun runChild(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                  const QStringList& environment = {});
