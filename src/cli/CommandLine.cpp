// The headless commands: one table, parsed, matched, authorised and run here.
//
// Adding a command: put a row in its family's file (cli/DataCommands.cpp, cli/PayrollCommands.cpp,
// cli/ExportCommands.cpp, or a new family listed in commandTable() below) with
//   - its name (chosen by --name) or name and subject (--export bank),
//   - its options, each with how its value is matched (Value::Month, Year, Path, OutFile, Number,
//     Text, Choice or None for a switch) and whether it is required,
//   - the right the operator needs (Operator::Right; the command then takes --user and reads the
//     password from standard input), or none,
//   - its handler, which returns an exit status (Done, Failed, Refused) or throws an AppError
//     (status 1, after the row's failurePrefix),
//   - one line for --help, and add its usage to the README's commands.
// Parsing, matching, the password, the right, the target checks of OutFile options and the exit
// statuses are done once, here; a handler only does its work.
#include "cli/CommandLine.h"

#include "cli/Command.h"
#include "core/AppError.h"
#include "core/DataLock.h"
#include "core/Leftovers.h"
#include "core/ProgramHome.h"
#include "core/audit/AuditLog.h"
#include "core/payroll/PayrollDb.h"
#include "core/users/LoginThrottle.h"
#include "core/users/OperatorsDb.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace CommandLine {
namespace {

int printVersion(const Invocation& run)
{
    run.out << "hrpay " << QString::fromLatin1(HRPAY_VERSION) << Qt::endl;
    return Done;
}

const std::vector<Command>& commandTable()
{
    static const std::vector<Command> table = [] {
        std::vector<Command> all;
        Command version;
        version.name = u"version"_s;
        version.run = printVersion;
        version.description = u"显示版本号"_s;
        version.usesHome = false;
        all.push_back(version);
        for (const auto& family : {dataCommands(), payrollCommands(), insuranceCommands(), taxCommands(),
                                   exportCommands(), importCommands()})
            all.insert(all.end(), family.begin(), family.end());
        return all;
    }();
    return table;
}

const QString kHome = u"home"_s;
const QString kUser = u"user"_s;

bool takesValue(Value value)
{
    return value != Value::None;
}

// A value as the operator can read it in a message: line breaks and other control characters shown.
QString shown(const QString& value)
{
    QString text;
    for (const QChar c : value) {
        if (c == u'\n')
            text += u"\\n"_s;
        else if (c == u'\r')
            text += u"\\r"_s;
        else if (c == u'\t')
            text += u"\\t"_s;
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            text += u"\\x%1"_s.arg(uint(c.unicode()), 2, 16, QChar(u'0'));
        else
            text += c;
    }
    return text;
}

bool isDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Why `value` does not match; empty when it does.
QString mismatch(Value kind, const QString& value, const Option* option)
{
    switch (kind) {
    case Value::Month:
        return PayrollDb::isMonth(value) ? QString() : u"应为四位年份加两位月份，如：200701"_s;
    case Value::Year:
        return PayrollDb::isYear(value)
                   ? QString()
                   : u"应为四位年份，%1 到 %2 之间，如：2026"_s.arg(PayrollDb::kFirstYear).arg(PayrollDb::kLastYear);
    case Value::Date: {
        const QDate day = QDate::fromString(value, u"yyyy-MM-dd"_s);
        return day.isValid() && PayrollDb::isYear(value.left(4)) ? QString() : u"应为年-月-日，如：2026-12-01"_s;
    }
    case Value::Path:
    case Value::OutFile:
        return value.isEmpty() ? u"不能为空"_s : QString();
    case Value::Number: {
        // Ten digits at most, so the value is read exactly before the range is compared.
        const bool ok = isDigits(value) && value.size() <= 10 && value.toLongLong() >= option->low &&
                        value.toLongLong() <= option->high;
        return ok ? QString() : u"应为 %1 到 %2 之间的整数"_s.arg(option->low).arg(option->high);
    }
    case Value::Choice:
        return option->choices.contains(value) ? QString() : u"只能是 %1"_s.arg(option->choices.join(u" 或 "_s));
    case Value::Text:
    case Value::None:
        break;
    }
    return {};
}

QString placeholderOf(const Option& option)
{
    return option.value == Value::Choice && option.placeholder.isEmpty() ? option.choices.join(u'|')
                                                                         : option.placeholder;
}

bool takesUser(const Command& command)
{
    return command.right || command.makesOperator;
}

// Every command that accepts the option, as a message lists them: "--payroll、--export payments".
QString commandsTaking(const QString& option)
{
    QStringList titles;
    for (const Command& command : commandTable()) {
        const bool takes = option == kUser ? takesUser(command)
                                           : std::any_of(command.options.begin(), command.options.end(),
                                                         [&](const Option& o) { return o.name == option; });
        if (takes)
            titles << command.title();
    }
    return titles.join(u"、"_s);
}

QString onlyWith(const QString& option)
{
    return u"--%1 只能与 %2 一起使用"_s.arg(option, commandsTaking(option));
}

// Registers every option of the table once with the parser.
void addTableOptions(QCommandLineParser& parser)
{
    QMap<QString, bool> valued{{kHome, true}, {kUser, true}};
    for (const Command& command : commandTable()) {
        valued[command.name] = !command.subject.isEmpty() || takesValue(command.value);
        for (const Option& option : command.options) {
            Q_ASSERT(!valued.contains(option.name) || valued.value(option.name) == takesValue(option.value));
            valued[option.name] = takesValue(option.value);
        }
    }
    parser.addOption(QCommandLineOption(QStringList{u"h"_s, u"help"_s}));
    for (auto it = valued.cbegin(); it != valued.cend(); ++it)
        parser.addOption(it.value() ? QCommandLineOption(it.key(), QString(), u"value"_s) : QCommandLineOption(it.key()));
}

// The command the arguments choose; sets `error` when they choose none or several.
const Command* chooseCommand(const QCommandLineParser& parser, const QStringList& given, QString& error)
{
    QStringList names;
    for (const Command& command : commandTable())
        if (given.contains(command.name) && !names.contains(command.name))
            names << command.name;
    if (names.size() > 1) {
        error = u"一次只能执行一个命令，不能同时使用 --%1"_s.arg(names.join(u"、--"_s));
        return nullptr;
    }
    if (names.isEmpty())
        return nullptr;
    QStringList subjects;
    for (const Command& command : commandTable()) {
        if (command.name != names.first())
            continue;
        if (command.subject.isEmpty() || parser.value(command.name) == command.subject)
            return &command;
        subjects << command.subject;
    }
    error = u"--%1 只支持 %2"_s.arg(names.first(), subjects.join(u"、"_s));
    return nullptr;
}

QString checkCommandOptions(const Command& command, const QCommandLineParser& parser, const QStringList& given)
{
    for (const QString& name : given) {
        if (name == kHome || name == command.name)
            continue;
        if (name == kUser ? !takesUser(command)
                          : std::none_of(command.options.begin(), command.options.end(),
                                         [&](const Option& o) { return o.name == name; }))
            return onlyWith(name);
    }
    if (takesUser(command) && !given.contains(kUser))
        return u"%1 需要用 --user 指定操作员"_s.arg(command.title());
    if (command.subject.isEmpty() && takesValue(command.value))
        if (const QString why = mismatch(command.value, parser.value(command.name), nullptr); !why.isEmpty())
            return u"%1 需要 %2"_s.arg(command.option(), command.placeholder);
    for (const Option& option : command.options) {
        if (!given.contains(option.name)) {
            if (option.required)
                return u"%1 需要 --%2 %3"_s.arg(command.title(), option.name, placeholderOf(option)).trimmed();
            continue;
        }
        const QString value = parser.value(option.name);
        if (const QString why = mismatch(option.value, value, &option); !why.isEmpty())
            return u"--%1 的值“%2”不对：%3"_s.arg(option.name, shown(value), why);
    }
    return {};
}

// Why the parser refused the arguments: an unknown option, or one without its value.
QString unparsed(const QCommandLineParser& parser)
{
    const QStringList unknown = parser.unknownOptionNames();
    return unknown.isEmpty() ? u"参数有误：%1"_s.arg(parser.errorText())
                             : u"无法识别的选项：%1"_s.arg(unknown.join(u"、"_s));
}

QString repeatedOption(const QStringList& given)
{
    for (const QString& name : given)
        if (given.count(name) > 1)
            return u"选项 %1%2 只能给一次"_s.arg(name.size() == 1 ? u"-"_s : u"--"_s, name);
    return {};
}

// What is wrong with the arguments that stand without an option: only a command with a subject
// takes one, its file (`takesFile`), and needs it.
QString positionalProblem(const Command* command, bool takesFile, const QStringList& positional)
{
    if (!positional.isEmpty() && (!takesFile || positional.size() > 1))
        return u"无法识别的参数：%1"_s.arg(shown((takesFile ? positional.mid(1) : positional).join(u' ')));
    if (takesFile && positional.isEmpty())
        return u"%1 需要 %2"_s.arg(command->title(), command->placeholder);
    return {};
}

} // namespace

bool Options::paints() const
{
    return command && command->paints;
}

Options parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    addTableOptions(parser);
    Options options;
    if (!parser.parse(arguments)) {
        options.error = unparsed(parser);
        return options;
    }
    QStringList given = parser.optionNames();
    options.error = repeatedOption(given);
    if (!options.error.isEmpty())
        return options;
    if (parser.isSet(u"help"_s)) {
        options.help = true;
        return options;
    }
    options.home = parser.value(kHome);
    if (parser.isSet(kHome) && options.home.trimmed().isEmpty()) {
        options.error = u"--home 不能为空"_s;
        return options;
    }
    options.command = chooseCommand(parser, given, options.error);
    // A command with a subject may take one file after it (--import archive FILE); nothing else
    // stands without its option.
    const QStringList positional = parser.positionalArguments();
    const bool takesFile = options.command && !options.command->subject.isEmpty() && takesValue(options.command->value);
    if (!options.error.isEmpty())
        return options;
    options.error = positionalProblem(options.command, takesFile, positional);
    if (!options.error.isEmpty()) {
        options.command = nullptr;
        return options;
    }
    if (!options.command) {
        given.removeAll(kHome);
        if (!given.isEmpty())
            options.error = onlyWith(given.first());
        return options;
    }
    options.error = checkCommandOptions(*options.command, parser, given);
    if (!options.error.isEmpty()) {
        options.command = nullptr;
        return options;
    }
    options.user = parser.value(kUser);
    if (options.command->subject.isEmpty())
        options.commandValue = parser.value(options.command->name);
    else if (takesFile)
        options.commandValue = positional.first();
    for (const Option& option : options.command->options)
        if (parser.isSet(option.name))
            options.values.insert(option.name, parser.value(option.name));
    return options;
}

QString helpText()
{
    QString text;
    QTextStream help(&text);
    help << u"企业人事工资管理系统 hrpay "_s << QString::fromLatin1(HRPAY_VERSION) << u"\n\n"_s
         << u"hrpay [--home DIR]\n    打开程序窗口。DIR 是程序目录（数据库、备份、照片、导出都在其中），默认为程序所在的文件夹。\n"_s
         << u"hrpay --help | -h\n    显示本说明。\n\n"_s
         << u"命令（不打开窗口，执行完即退出）：\n"_s;
    for (const Command& command : commandTable()) {
        QStringList parts{u"hrpay"_s};
        if (command.usesHome)
            parts << u"--home DIR"_s;
        if (takesUser(command))
            parts << u"--user NAME"_s;
        parts << command.title();
        if (takesValue(command.value))
            parts << command.placeholder;
        for (const Option& option : command.options) {
            const QString shownOption = QString(u"--"_s + option.name + u' ' + placeholderOf(option)).trimmed();
            parts << (option.required ? shownOption : u'[' + shownOption + u']');
        }
        if (takesUser(command))
            parts << u"< password-file"_s;
        help << parts.join(u' ') << u"\n    "_s << command.description << u'\n';
    }
    help << u"\n需要 --user 的命令从标准输入的第一行读取该操作员的密码（在终端输入时不回显），并检查其权限。\n"_s
         << u"月份为四位年份加两位月份（如 200701），年度为四位年份（"_s << PayrollDb::kFirstYear << u" 到 "_s
         << PayrollDb::kLastYear
         << u"），数字只能是数字；每个值都须完整匹配，前后不能有空格或换行。每个选项只能给一次，一次只能执行一个命令。\n"_s
         << u"退出状态：0 完成；1 失败；2 拒绝（参数有误、密码或权限不对、程序目录正在使用、目标不能写入）。\n"_s;
    return text;
}

QString resolvedTarget(const QString& path)
{
    const QFileInfo given(path);
    return QFileInfo(given.absolutePath()).canonicalFilePath() + u'/' + given.fileName();
}

QString refuseTarget(const QString& path, bool force)
{
    const QFileInfo given(path);
    const QString name = given.fileName();
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        return u"“%1”不是文件名。"_s.arg(path);
    if (!QFileInfo(given.absolutePath()).isDir())
        return u"文件夹不存在：%1"_s.arg(QDir::toNativeSeparators(given.absolutePath()));
    const QString target = resolvedTarget(path);
    auto within = [&target](const QString& dir) {
        const QString own = QFileInfo(dir).canonicalFilePath();
        return !own.isEmpty() && (target == own || target.startsWith(own + u'/'));
    };
    if (within(ProgramHome::dataDir()) || within(ProgramHome::backupDir()) || within(ProgramHome::path() + u"/tmp"_s))
        return u"不能写入程序自己的数据、备份或临时文件夹：%1"_s.arg(QDir::toNativeSeparators(target));
    for (const QString& own : {ProgramHome::settingsFile(), ProgramHome::lockFile(), ProgramHome::loginFailuresFile()})
        if (within(own) || target == QFileInfo(QFileInfo(own).absolutePath()).canonicalFilePath() + u'/' +
                                         QFileInfo(own).fileName())
            return u"不能覆盖程序自己的文件：%1"_s.arg(QDir::toNativeSeparators(target));
    const QFileInfo existing(target);
    if (existing.isSymLink() || (existing.exists() && !existing.isFile()))
        return u"目标不是普通文件：%1"_s.arg(QDir::toNativeSeparators(target));
    if (existing.exists() && !force)
        return u"文件已经存在：%1。如要替换，请加 --force。"_s.arg(QDir::toNativeSeparators(target));
    return {};
}

qint64 Invocation::number(const QString& option, qint64 fallback) const
{
    return isSet(option) ? value(option).toLongLong() : fallback;
}

QString Invocation::target(const QString& option) const
{
    return resolvedTarget(value(option));
}

namespace {

QString readPassword(QTextStream& in, QTextStream& err, bool fromTerminal)
{
    if (!fromTerminal)
        return in.readLine();
    err << u"密码："_s << Qt::flush;
    termios saved{};
    const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    const QString password = in.readLine();
    if (quiet)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    err << Qt::endl;
    return password;
}

// Checks the operator's password (one line of standard input) and the command's right.
int authorise(const Options& options, QTextStream& in, QTextStream& err, bool fromTerminal)
{
    const QString password = readPassword(in, err, fromTerminal);
    // Wrong passwords in a row slow the answer here as in the login window; the count is the home's.
    if (const int wait = LoginThrottle::beginAttempt(options.user); wait > 0) {
        err << u"此前密码已连续输错多次，%1 秒后再检查密码。"_s.arg(wait / 1000) << Qt::endl;
        QThread::msleep(ulong(wait));
    }
    try {
        if (!OperatorsDb::checkPassword(options.user, password)) {
            err << u"用户名或密码错误。"_s << Qt::endl;
            return Refused;
        }
        LoginThrottle::recordSuccess(options.user);
        const Operator who{options.user, OperatorsDb::operatorRights(options.user)};
        if (!who.has(*options.command->right)) {
            err << u"操作员“%1”没有执行此操作的权限。"_s.arg(options.user) << Qt::endl;
            return Refused;
        }
        AuditLog::setOperator(options.user);
    } catch (const AppError& e) {
        err << e.message() << Qt::endl;
        return Failed;
    }
    return Done;
}

} // namespace

void keepQtQuiet()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg) // the process ends: say why
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
}

int runHeadless(const Options& options, QTextStream& in, QTextStream& out, QTextStream& err, const QDate& today,
                bool inputIsTerminal)
{
    if (!options.error.isEmpty()) {
        err << options.error << Qt::endl;
        return Refused;
    }
    if (options.help) {
        out << helpText() << Qt::flush;
        return Done;
    }
    if (!options.command)
        return Done;
    const Command& command = *options.command;
    // Every command in a home works under its data lock, so none writes while a restore replaces
    // the database (the restore takes it alone); what a killed one left is cleared first.
    std::unique_ptr<DataLock::Hold> held;
    if (command.usesHome) {
        ProgramHome::cleanPrivateTemp();
        if (const QString cleared = Leftovers::clear(); !cleared.isEmpty())
            err << cleared << Qt::endl;
        try {
            held = std::make_unique<DataLock::Hold>(DataLock::Mode::Shared);
        } catch (const DataLock::Busy& e) {
            err << e.message() << Qt::endl;
            return Refused;
        }
    }
    for (const Option& option : command.options) {
        if (option.value != Value::OutFile || !options.values.contains(option.name))
            continue;
        if (const QString refused = refuseTarget(options.values.value(option.name), options.values.contains(u"force"_s));
            !refused.isEmpty()) {
            err << refused << Qt::endl;
            return Refused;
        }
    }
    if (command.right)
        if (const int refused = authorise(options, in, err, inputIsTerminal))
            return refused;
    QString newPassword;
    if (command.makesOperator)
        newPassword = readPassword(in, err, inputIsTerminal);
    const Invocation invocation{command, options.values, options.commandValue, options.user, today, out, err,
                                newPassword};
    try {
        return command.run(invocation);
    } catch (const AppError& e) {
        err << command.failurePrefix << e.message() << Qt::endl;
    } catch (const std::exception& e) {
        err << command.failurePrefix << QString::fromLocal8Bit(e.what()) << Qt::endl;
    }
    return Failed;
}

} // namespace CommandLine
