#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

class QTextStream;

// Options of the hrpay executable. Headless commands run without a window and end with an exit
// status: 0 done, 1 failed, 2 refused (bad arguments, a wrong password or right, a home in use or
// already holding a database, a target the command may not write).
namespace CommandLine {

struct Command;

struct Options {
    QString home;                     // empty: the executable's folder
    bool help = false;                // --help or -h
    const Command* command = nullptr; // the headless command given, if any
    QHash<QString, QString> values;   // its options as given (a switch maps to an empty text)
    QString commandValue;             // the command option's own value (--restore FILE)
    QString user;                     // operator for commands that need one
    QString error;                    // set when the arguments cannot be used

    bool isHeadless() const { return help || command || !error.isEmpty(); }
    // The command draws documents (payslips) and needs a GUI application, offscreen without a display.
    bool paints() const;
};

// Reads the arguments (the program's name first). Unknown options, an option given twice, two
// commands at once, options that belong to another command, a value that does not match whole
// (month, year, number, choice) and an empty --home are errors.
Options parse(const QStringList& arguments);

// What --help prints: every command with its options, as the README lists them.
QString helpText();

// Why an export may not write `path`, or empty when it may: the program's own data, backups,
// temporary files, settings and lock are never targets, nor is anything but a regular file or a
// new name; an existing workbook is replaced only with --force.
QString refuseTarget(const QString& path, bool force);
// The file `path` names, its folder resolved (links and "..") as the file system has it.
QString resolvedTarget(const QString& path);

// A headless command prints only its own lines: Qt's diagnostics (such as the runtime folder's
// warning when painting payslips) are dropped from here on.
void keepQtQuiet();

// Runs a headless command; the program home must already be set. A password read from a terminal
// is not echoed.
int runHeadless(const Options& options, QTextStream& in, QTextStream& out, QTextStream& err, const QDate& today,
                bool inputIsTerminal = false);

} // namespace CommandLine
