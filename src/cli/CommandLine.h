#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class QTextStream;

// Options of the hrpay executable. Headless commands run without a window and end with an exit
// status: 0 done, 1 failed, 2 refused (bad arguments, or a home that already holds a database).
namespace CommandLine {

struct Options {
    QString home;        // empty: the executable's folder
    bool version = false;
    bool initDemo = false;
    int employees = 60;
    int months = 3;
    QString user;        // operator for commands that need one; the password comes on standard input
    bool backup = false;
    QString exportWhat;  // "archive"
    QString type;        // employee type for the archive export; empty: 全部
    QString out;         // file the export writes
    QString error;       // set when the arguments cannot be used
    bool isHeadless() const { return version || initDemo || backup || !exportWhat.isEmpty(); }
};

Options parse(const QStringList& arguments);
bool isHeadless(int argc, char** argv);
// Runs a headless command; the program home must already be set.
int runHeadless(const Options& options, QTextStream& in, QTextStream& out, QTextStream& err, const QDate& today);

} // namespace CommandLine
