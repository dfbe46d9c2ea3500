#pragma once

#include "core/Operator.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class QTextStream;

// The table of headless commands. Each family of commands lives in its own file and hands its rows
// to CommandLine.cpp, which parses, matches values, reads the password, authorises and turns what
// a handler returns or throws into the exit status.
namespace CommandLine {

enum Status { Done = 0, Failed = 1, Refused = 2 };

// How an option's value is matched. Every value is matched whole: nothing before or after it, no
// blank or line break; a value that does not match refuses the command.
enum class Value {
    None,    // a switch: given or not
    Month,   // yyyymm, a year of PayrollDb::isYear and a month 01-12
    Year,    // yyyy within PayrollDb::isYear
    Date,    // yyyy-mm-dd, a real day of a year within PayrollDb::isYear
    Path,    // a file name, not empty
    OutFile, // a file the command writes; refused before anything else when it may not be written
    Number,  // decimal digits within [low, high]
    Text,    // any text, empty too
    Choice,  // one of `choices`
};

struct Option {
    QString name;        // without the leading "--"
    Value value = Value::None;
    QString placeholder; // how the usage line shows the value: "YYYYMM", "FILE.xlsx"
    bool required = false;
    QStringList choices; // Value::Choice
    qint64 low = 0, high = 0; // Value::Number

    static Option mandatory(QString name, Value value, QString placeholder)
    {
        return {std::move(name), value, std::move(placeholder), true, {}, 0, 0};
    }
    static Option optional(QString name, Value value, QString placeholder)
    {
        return {std::move(name), value, std::move(placeholder), false, {}, 0, 0};
    }
    static Option flag(QString name) { return {std::move(name), Value::None, {}, false, {}, 0, 0}; }
    static Option number(QString name, QString placeholder, qint64 low, qint64 high)
    {
        return {std::move(name), Value::Number, std::move(placeholder), false, {}, low, high};
    }
    static Option choice(QString name, QStringList choices)
    {
        return {std::move(name), Value::Choice, {}, false, std::move(choices), 0, 0};
    }
};

struct Invocation;
using Handler = int (*)(const Invocation&);

struct Command {
    QString name;      // chosen by --name
    QString subject;   // chosen by --name subject (--export summary); empty when the option is a switch
    // The command option's own value when it has no subject (--restore FILE), or with a subject
    // the one file that follows it (--import archive FILE).
    Value value = Value::None;
    QString placeholder;
    std::vector<Option> options;
    // The right the operator must hold: the command then needs --user and reads the password from
    // standard input. Nothing: the command needs no operator.
    std::optional<Operator::Right> right;
    // Takes --user for an operator the command makes, and reads that operator's new password from
    // standard input instead of checking one (--server-init).
    bool makesOperator = false;
    Handler run = nullptr;
    QString description; // one line of --help
    bool usesHome = true; // false: runs without touching the program home (--version)
    bool paints = false;  // draws documents: needs a GUI application (offscreen without a display)
    // Put before the message of an AppError the handler throws (which ends the command with
    // status 1): "导出失败："
    QString failurePrefix;

    QString option() const { return QStringLiteral("--") + name; }
    // "--export summary", "--restore", "--backup"
    QString title() const { return subject.isEmpty() ? option() : option() + u' ' + subject; }
};

// What a handler gets: the values as given and matched, the operator once authorised.
struct Invocation {
    const Command& command;
    QHash<QString, QString> values; // options given (a switch maps to an empty text), by name
    QString commandValue;           // the command option's own value (--restore FILE)
    QString user;                   // the authorised operator; empty for commands without a right
    QDate today;
    QTextStream& out;
    QTextStream& err;
    QString newPassword; // the password read for the operator a command makes

    bool isSet(const QString& option) const { return values.contains(option); }
    QString value(const QString& option) const { return values.value(option); }
    qint64 number(const QString& option, qint64 fallback) const;
    // The file an OutFile option names, its folder resolved (links and "..").
    QString target(const QString& option) const;
};

// The families; CommandLine.cpp joins them into one table.
std::vector<Command> dataCommands();
std::vector<Command> payrollCommands();
std::vector<Command> insuranceCommands();
std::vector<Command> taxCommands();
std::vector<Command> exportCommands();
std::vector<Command> importCommands();

} // namespace CommandLine
