#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class QTextStream;

// Options of the hrpay executable. Headless commands run without a window and end with an exit
// status: 0 done, 1 failed, 2 refused (bad arguments, a wrong password or right, a home in use or
// already holding a database, a target the command may not write).
namespace CommandLine {

struct Options {
    QString home;        // empty: the executable's folder
    bool version = false;
    bool initDemo = false;
    int employees = 60;
    int months = 3;
    QString user;        // operator for commands that need one; the password comes on standard input
    bool backup = false;
    QString restore;     // backup file to restore
    bool payroll = false;   // the month's payroll run
    bool incomeTax = false; // the run computes the wage tax
    bool payslips = false;  // the month's payslips as a PDF (needs a QGuiApplication)
    QString exportWhat;  // "archive", "payments", "salaries" or "summary"
    QString type;        // employee type for the archive export; empty: 全部
    QString month;       // yyyymm of the payments export
    QString year;        // year of the summary export
    bool byEmployee = false; // the summary per unit and employee rather than per unit
    QString out;         // file the export writes
    bool force = false;  // the export may replace an existing workbook
    QString error;       // set when the arguments cannot be used
    bool isHeadless() const
    {
        return version || initDemo || backup || payroll || payslips || !restore.isEmpty() || !exportWhat.isEmpty() ||
               !error.isEmpty();
    }
};

// Reads the arguments (the program's name first). Unknown options, two commands at once, options
// that belong to a command given without it, and an empty --home are errors.
Options parse(const QStringList& arguments);

// Why an export may not write `path`, or empty when it may: the program's own data, backups,
// temporary files, settings and lock are never targets, nor is anything but a regular file or a
// new name; an existing workbook is replaced only with --force.
QString refuseTarget(const QString& path, bool force);

// Runs a headless command; the program home must already be set. A password read from a terminal
// is not echoed.
int runHeadless(const Options& options, QTextStream& in, QTextStream& out, QTextStream& err, const QDate& today,
                bool inputIsTerminal = false);

} // namespace CommandLine
