#include "cli/CommandLine.h"

#include "core/Backup.h"
#include "core/Connection.h"
#include "core/DemoCompany.h"
#include "core/ProgramHome.h"
#include "core/archive/ArchiveDb.h"
#include "core/users/OperatorsDb.h"
#include "export/ArchiveExport.h"
#include "export/WorkbookTemplate.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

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
    const QCommandLineOption exportWhat(u"export"_s, u"Export a list (archive) to a workbook."_s, u"WHAT"_s);
    const QCommandLineOption type(u"type"_s, u"Employee type of the archive export."_s, u"TYPE"_s);
    const QCommandLineOption out(u"out"_s, u"Workbook the export writes."_s, u"FILE"_s);
    parser.addOptions({home, version, initDemo, employees, months, user, backup, exportWhat, type, out});

    Options options;
    if (!parser.parse(arguments)) {
        options.error = parser.errorText();
        return options;
    }
    options.home = parser.value(home);
    options.version = parser.isSet(version);
    options.initDemo = parser.isSet(initDemo);
    options.user = parser.value(user);
    options.backup = parser.isSet(backup);
    options.exportWhat = parser.value(exportWhat);
    options.type = parser.value(type);
    options.out = parser.value(out);
    auto number = [&](const QCommandLineOption& option, int low, int high, int& target) {
        if (!parser.isSet(option))
            return;
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value < low || value > high)
            options.error = u"--%1 需要 %2 到 %3 之间的整数"_s.arg(option.names().first()).arg(low).arg(high);
        else
            target = value;
    };
    number(employees, 1, 1000000, options.employees);
    number(months, 1, 120, options.months);
    if ((parser.isSet(employees) || parser.isSet(months)) && !options.initDemo && options.error.isEmpty())
        options.error = u"--employees 和 --months 只能与 --init-demo 一起使用"_s;
    if (options.backup && options.user.isEmpty() && options.error.isEmpty())
        options.error = u"--backup 需要用 --user 指定操作员"_s;
    if (parser.isSet(exportWhat) && options.error.isEmpty()) {
        if (options.exportWhat != u"archive"_s)
            options.error = u"--export 只支持 archive"_s;
        else if (options.user.isEmpty() || options.out.isEmpty())
            options.error = u"--export 需要 --user 和 --out"_s;
    }
    if (!parser.positionalArguments().isEmpty() && options.error.isEmpty())
        options.error = u"无法识别的参数：%1"_s.arg(parser.positionalArguments().join(u' '));
    return options;
}

bool isHeadless(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--version" || arg == "--init-demo" || arg == "--backup" || arg == "--export" ||
            arg.startsWith("--export=") || arg == "-v")
            return true;
    }
    return false;
}

namespace {

// Checks the operator's password (one line of standard input) and the right at `rightIndex` (1-6).
int authorise(const Options& options, int rightIndex, QTextStream& in, QTextStream& err)
{
    const QString password = in.readLine();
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

} // namespace

int runHeadless(const Options& options, QTextStream& in, QTextStream& out, QTextStream& err, const QDate& today)
{
    if (!options.error.isEmpty()) {
        err << options.error << Qt::endl;
        return 2;
    }
    if (options.version) {
        out << "hrpay " << QString::fromLatin1(HRPAY_VERSION) << Qt::endl;
        return 0;
    }
    if (options.initDemo) {
        const QString file = ProgramHome::dataFile();
        if (QFileInfo::exists(file)) {
            err << u"程序目录中已经有数据库，未做任何改动："_s << QDir::toNativeSeparators(file) << Qt::endl;
            return 2;
        }
        QString problem;
        if (!ProgramHome::ensureFolders(&problem)) {
            err << problem << Qt::endl;
            return 1;
        }
        try {
            DemoCompany::create(file, ProgramHome::databasePassword(), {options.employees, options.months, today});
        } catch (const conn::DbError& e) {
            err << u"演示数据创建失败："_s << e.message() << Qt::endl;
            return 1;
        }
        out << u"演示公司已创建："_s << QDir::toNativeSeparators(file) << Qt::endl
            << u"操作员 %1，密码 %2"_s.arg(QString::fromLatin1(DemoCompany::kOperator),
                                           QString::fromLatin1(DemoCompany::kPassword))
            << Qt::endl;
        return 0;
    }
    if (options.backup) {
        if (const int refused = authorise(options, 6, in, err))
            return refused;
        try {
            out << QDir::toNativeSeparators(Backup::makeBackup(today)) << Qt::endl;
        } catch (const Backup::Failed& e) {
            err << u"不能完成数据备份！"_s << e.message() << Qt::endl;
            return 1;
        }
        return 0;
    }
    if (!options.exportWhat.isEmpty()) {
        if (const int refused = authorise(options, 1, in, err))
            return refused;
        const QString type = options.type.isEmpty() ? u"全部"_s : options.type;
        try {
            ArchiveExport::write(type, QFileInfo(options.out).absoluteFilePath(), QDateTime::currentDateTime());
        } catch (const AppError& e) {
            err << u"导出失败："_s << e.message() << Qt::endl;
            return 1;
        }
        out << QDir::toNativeSeparators(QFileInfo(options.out).absoluteFilePath()) << Qt::endl;
        return 0;
    }
    return 0;
}

} // namespace CommandLine
