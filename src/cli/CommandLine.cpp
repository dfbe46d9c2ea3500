#include "cli/CommandLine.h"

#include "core/Backup.h"
#include "core/Connection.h"
#include "core/DemoCompany.h"
#include "core/HomeLock.h"
#include "core/ProgramHome.h"
#include "core/users/OperatorsDb.h"
#include "export/ArchiveExport.h"
#include "export/BankListExport.h"
#include "export/PayrollExport.h"
#include "print/Payslips.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace CommandLine {

Options parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption home(u"home"_s, u"Program home folder."_s, u"DIR"_s);
    const QCommandLineOption version(u"version"_s, u"Print the version."_s);
    const QCommandLineOption initDemo(u"init-demo"_s, u"Create a demo company in an empty home."_s);
    const QCommandLineOption employees(u"employees"_s, u"Employees of the demo company."_s, u"N"_s);
    const QCommandLineOption months(u"months"_s, u"Months of demo payments."_s, u"M"_s);
    const QCommandLineOption user(u"user"_s, u"Operator (password on standard input)."_s, u"NAME"_s);
    const QCommandLineOption backup(u"backup"_s, u"Back up the database into backup/."_s);
    const QCommandLineOption restore(u"restore"_s, u"Restore the database from a backup."_s, u"FILE"_s);
    const QCommandLineOption exportWhat(u"export"_s, u"Export archive, payments, salaries or summary."_s, u"WHAT"_s);
    const QCommandLineOption month(u"month"_s, u"Month of the payroll run or the payments export (yyyymm)."_s,
                                   u"YYYYMM"_s);
    const QCommandLineOption payroll(u"payroll"_s, u"Pay every standing salary record for a month."_s);
    const QCommandLineOption incomeTax(u"income-tax"_s, u"Compute the wage tax in the payroll run."_s);
    const QCommandLineOption payslips(u"payslips"_s, u"Write a month's payslips as a PDF."_s);
    const QCommandLineOption year(u"year"_s, u"Year of the summary export."_s, u"YYYY"_s);
    const QCommandLineOption by(u"by"_s, u"Summary per unit or per employee."_s, u"unit|employee"_s);
    const QCommandLineOption type(u"type"_s, u"Employee type of the archive export."_s, u"TYPE"_s);
    const QCommandLineOption out(u"out"_s, u"Workbook the export writes."_s, u"FILE"_s);
    const QCommandLineOption force(u"force"_s, u"Let the export replace an existing workbook."_s);
    parser.addOptions(
        {home, version, initDemo, employees, months, user, backup, restore, payroll, incomeTax, payslips, exportWhat, type, month,
         year, by, out, force});

    Options options;
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        options.error = unknown.isEmpty() ? u"参数有误：%1"_s.arg(parser.errorText())
                                          : u"无法识别的选项：%1"_s.arg(unknown.join(u"、"_s));
        return options;
    }
    auto fail = [&options](const QString& why) {
        if (options.error.isEmpty())
            options.error = why;
    };
    options.home = parser.value(home);
    options.version = parser.isSet(version);
    options.initDemo = parser.isSet(initDemo);
    options.user = parser.value(user);
    options.backup = parser.isSet(backup);
    options.restore = parser.value(restore);
    options.payroll = parser.isSet(payroll);
    options.incomeTax = parser.isSet(incomeTax);
    options.payslips = parser.isSet(payslips);
    options.exportWhat = parser.value(exportWhat);
    options.type = parser.value(type);
    options.out = parser.value(out);
    options.month = parser.value(month);
    options.year = parser.value(year);
    options.byEmployee = parser.value(by) == u"employee"_s;
    options.force = parser.isSet(force);
    if (parser.isSet(home) && options.home.trimmed().isEmpty())
        fail(u"--home 不能为空"_s);
    auto number = [&](const QCommandLineOption& option, int low, int high, int& target) {
        if (!parser.isSet(option))
            return;
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value < low || value > high)
            fail(u"--%1 需要 %2 到 %3 之间的整数"_s.arg(option.names().first()).arg(low).arg(high));
        else
            target = value;
    };
    number(employees, 1, 1000000, options.employees);
    number(months, 1, 120, options.months);

    QStringList commands;
    for (const QCommandLineOption* command : {&version, &initDemo, &backup, &restore, &payroll, &payslips, &exportWhat})
        if (parser.isSet(*command))
            commands << u"--"_s + command->names().first();
    if (commands.size() > 1)
        fail(u"一次只能执行一个命令，不能同时使用 %1"_s.arg(commands.join(u"、"_s)));
    if ((parser.isSet(employees) || parser.isSet(months)) && !options.initDemo)
        fail(u"--employees 和 --months 只能与 --init-demo 一起使用"_s);
    const bool needsUser =
        options.backup || options.payroll || options.payslips || parser.isSet(restore) || parser.isSet(exportWhat);
    if (parser.isSet(user) && !needsUser)
        fail(u"--user 只能与 --backup、--restore、--payroll、--payslips 或 --export 一起使用"_s);
    if (options.payslips && (!PayrollDb::isMonth(options.month) || options.out.isEmpty()))
        fail(u"--payslips 需要 --month（如 200701）和 --out"_s);
    if (options.incomeTax && !options.payroll)
        fail(u"--income-tax 只能与 --payroll 一起使用"_s);
    if (options.payroll && !PayrollDb::isMonth(options.month))
        fail(u"--payroll 需要 --month，格式为四位年份加两位月份，如：200701"_s);
    if ((parser.isSet(out) || parser.isSet(force)) && !parser.isSet(exportWhat) && !options.payslips)
        fail(u"--out 和 --force 只能与 --export 或 --payslips 一起使用"_s);
    if (needsUser && options.user.isEmpty())
        fail(u"%1 需要用 --user 指定操作员"_s.arg(commands.value(0)));
    if (parser.isSet(restore) && options.restore.isEmpty())
        fail(u"--restore 需要备份文件"_s);
    if (parser.isSet(exportWhat)) {
        static const QStringList kinds{u"archive"_s, u"payments"_s, u"salaries"_s, u"summary"_s, u"bank"_s};
        if (!kinds.contains(options.exportWhat))
            fail(u"--export 只支持 archive、payments、salaries、summary 和 bank"_s);
        else if (options.out.isEmpty())
            fail(u"--export 需要 --out"_s);
    }
    auto onlyWith = [&](const QCommandLineOption& option, const QString& kind) {
        if (parser.isSet(option) && options.exportWhat != kind)
            fail(u"--%1 只能与 --export %2 一起使用"_s.arg(option.names().first(), kind));
    };
    onlyWith(type, u"archive"_s);
    const bool monthly = options.exportWhat == u"payments"_s || options.exportWhat == u"bank"_s;
    if (parser.isSet(month) && !monthly && !options.payroll && !options.payslips)
        fail(u"--month 只能与 --payroll、--payslips、--export payments 或 --export bank 一起使用"_s);
    onlyWith(year, u"summary"_s);
    onlyWith(by, u"summary"_s);
    if (monthly && !PayrollDb::isMonth(options.month))
        fail(u"--export %1 需要 --month，格式为四位年份加两位月份，如：200701"_s.arg(options.exportWhat));
    if (options.exportWhat == u"summary"_s) {
        if (!parser.isSet(year))
            fail(u"--export summary 需要 --year"_s);
        if (parser.isSet(by) && parser.value(by) != u"unit"_s && parser.value(by) != u"employee"_s)
            fail(u"--by 只能是 unit 或 employee"_s);
    }
    if (!parser.positionalArguments().isEmpty())
        fail(u"无法识别的参数：%1"_s.arg(parser.positionalArguments().join(u' ')));
    return options;
}

namespace {
// The file a path names, its folder resolved (links and "..") as the file system has it.
QString resolvedTarget(const QString& path)
{
    const QFileInfo given(path);
    return QFileInfo(given.absolutePath()).canonicalFilePath() + u'/' + given.fileName();
}
} // namespace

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
    for (const QString& own : {ProgramHome::settingsFile(), ProgramHome::lockFile()})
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

// Checks the operator's password (one line of standard input) and the right at `rightIndex` (1-6).
int authorise(const Options& options, int rightIndex, QTextStream& in, QTextStream& err, bool fromTerminal)
{
    const QString password = readPassword(in, err, fromTerminal);
    try {
        if (!OperatorsDb::checkPassword(options.user, password)) {
            err << u"用户名或密码错误。"_s << Qt::endl;
            return 2;
        }
        const QString rights = OperatorsDb::operatorRights(options.user);
        if (rights.size() < rightIndex || rights.at(rightIndex - 1) != u'1') {
            err << u"操作员“%1”没有执行此操作的权限。"_s.arg(options.user) << Qt::endl;
            return 2;
        }
    } catch (const conn::DbError& e) {
        err << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}

const QString kHomeInUse = u"程序正在使用该程序目录（程序已经运行，或另一个命令正在执行），未做任何改动。"_s;

int initDemo(const Options& options, QTextStream& out, QTextStream& err, const QDate& today)
{
    const QString file = ProgramHome::dataFile();
    QString problem;
    if (!ProgramHome::ensureFolders(&problem)) {
        err << problem << Qt::endl;
        return 1;
    }
    const auto lock = HomeLock::acquire();
    if (!lock) {
        err << kHomeInUse << Qt::endl;
        return 2;
    }
    if (QFileInfo::exists(file)) {
        err << u"程序目录中已经有数据库，未做任何改动："_s << QDir::toNativeSeparators(file) << Qt::endl;
        return 2;
    }
    try {
        DemoCompany::create(file, conn::programPassword(), {options.employees, options.months, today});
    } catch (const conn::DbError& e) {
        err << u"演示数据创建失败："_s << e.message() << Qt::endl;
        return QFileInfo::exists(file) ? 2 : 1;
    }
    out << u"演示公司已创建："_s << QDir::toNativeSeparators(file) << Qt::endl
        << u"操作员 %1，密码 %2"_s.arg(QString::fromLatin1(DemoCompany::kOperator),
                                       QString::fromLatin1(DemoCompany::kPassword))
        << Qt::endl;
    return 0;
}

int restore(const Options& options, QTextStream& in, QTextStream& out, QTextStream& err, bool fromTerminal)
{
    if (const int refused = authorise(options, 6, in, err, fromTerminal))
        return refused;
    const auto lock = HomeLock::acquire();
    if (!lock) {
        err << kHomeInUse << Qt::endl;
        return 2;
    }
    try {
        const QString safety = Backup::restore(QFileInfo(options.restore).absoluteFilePath(), QDateTime::currentDateTime());
        out << u"数据已经成功还原。原有数据保存在："_s << QDir::toNativeSeparators(safety) << Qt::endl;
    } catch (const Backup::Failed& e) {
        err << u"不能完成数据还原："_s << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}

int runPayroll(const Options& options, QTextStream& in, QTextStream& out, QTextStream& err, bool fromTerminal)
{
    if (const int refused = authorise(options, 2, in, err, fromTerminal))
        return refused;
    try {
        const PayrollDb::RunResult result = PayrollDb::runMonth(options.month, options.user, options.incomeTax);
        out << u"%1 月工资已发放：%2 条，实发合计 %3"_s.arg(options.month).arg(result.payments).arg(result.totalNet.toCurrency())
            << Qt::endl;
        if (!result.negative.isEmpty())
            out << u"实发工资为负数的职工：%1"_s.arg(result.negative.join(u"、"_s)) << Qt::endl;
    } catch (const PayrollDb::RunRefused& e) {
        err << e.message() << Qt::endl;
        return 2;
    } catch (const conn::DbError& e) {
        err << u"工资发放失败，未做任何改动："_s << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}

int writePayslips(const Options& options, QTextStream& in, QTextStream& out, QTextStream& err, bool fromTerminal)
{
    if (const QString refused = refuseTarget(options.out, options.force); !refused.isEmpty()) {
        err << refused << Qt::endl;
        return 2;
    }
    if (const int refused = authorise(options, 2, in, err, fromTerminal))
        return refused;
    const QString target = resolvedTarget(options.out);
    try {
        const Payslips::Slips slips = Payslips::ofMonth(options.month);
        Payslips::writePdf(slips, target);
        out << QDir::toNativeSeparators(target) << Qt::endl
            << u"%1 月工资条 %2 张"_s.arg(options.month).arg(slips.payments.size()) << Qt::endl;
    } catch (const AppError& e) {
        err << u"工资条生成失败："_s << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}

int exportWorkbook(const Options& options, QTextStream& in, QTextStream& out, QTextStream& err, bool fromTerminal)
{
    if (const QString refused = refuseTarget(options.out, options.force); !refused.isEmpty()) {
        err << refused << Qt::endl;
        return 2;
    }
    // The archive needs the first right (基础档案), the payroll the second (工资管理).
    const bool archive = options.exportWhat == u"archive"_s;
    if (const int refused = authorise(options, archive ? 1 : 2, in, err, fromTerminal))
        return refused;
    const QString target = resolvedTarget(options.out);
    const QDateTime now = QDateTime::currentDateTime();
    try {
        if (archive)
            ArchiveExport::write(options.type.isEmpty() ? u"全部"_s : options.type, target, now);
        else if (options.exportWhat == u"payments"_s)
            PayrollExport::writeMonth(options.month, target, now);
        else if (options.exportWhat == u"bank"_s)
            BankListExport::write(options.month, target);
        else if (options.exportWhat == u"salaries"_s)
            PayrollExport::writeSalaryRecords(target, now);
        else
            PayrollExport::writeSummary(PayrollDb::summarise(options.year, options.byEmployee), options.year, target,
                                        now);
    } catch (const AppError& e) {
        err << u"导出失败："_s << e.message() << Qt::endl;
        return 1;
    }
    out << QDir::toNativeSeparators(target) << Qt::endl;
    return 0;
}

} // namespace

int runHeadless(const Options& options, QTextStream& in, QTextStream& out, QTextStream& err, const QDate& today,
                bool inputIsTerminal)
{
    if (!options.error.isEmpty()) {
        err << options.error << Qt::endl;
        return 2;
    }
    if (options.version) {
        out << "hrpay " << QString::fromLatin1(HRPAY_VERSION) << Qt::endl;
        return 0;
    }
    ProgramHome::cleanPrivateTemp();
    if (options.initDemo)
        return initDemo(options, out, err, today);
    if (!options.restore.isEmpty())
        return restore(options, in, out, err, inputIsTerminal);
    if (options.payroll)
        return runPayroll(options, in, out, err, inputIsTerminal);
    if (options.payslips)
        return writePayslips(options, in, out, err, inputIsTerminal);
    if (options.backup) {
        if (const int refused = authorise(options, 6, in, err, inputIsTerminal))
            return refused;
        try {
            out << QDir::toNativeSeparators(Backup::makeBackup(today)) << Qt::endl;
        } catch (const Backup::Failed& e) {
            err << u"不能完成数据备份！"_s << e.message() << Qt::endl;
            return 1;
        }
        return 0;
    }
    if (!options.exportWhat.isEmpty())
        return exportWorkbook(options, in, out, err, inputIsTerminal);
    return 0;
}

} // namespace CommandLine
