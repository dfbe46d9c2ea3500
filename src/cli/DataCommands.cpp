// Commands that make or replace the whole database: the demo company, the backup, the restore.
#include "cli/Command.h"

#include "core/Backup.h"
#include "core/Connection.h"
#include "core/DatabaseSettings.h"
#include "core/DemoCompany.h"
#include "core/HomeLock.h"
#include "core/ProgramHome.h"
#include "core/Schema.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace CommandLine {
namespace {

// Every command that finds the home's lock taken prints this text through homeInUse. Each caller
// prints it before touching any file, so the claim that nothing was changed holds.
const QString kHomeInUse = u"程序正在使用该程序目录（程序已经运行，或另一个命令正在执行），未做任何改动。"_s;

// The exit status while another program or command holds the home's lock.
int homeInUse(const Invocation& run)
{
    run.err << kHomeInUse << Qt::endl;
    return Refused;
}

// The demo company in the empty server database the home's settings name.
int initDemoOnServer(const Invocation& run, const DemoCompany::Options& options)
{
    // NotEmpty is caught before DbError, so it yields Refused even if it is also a DbError. Any
    // other DbError yields Failed, and any other exception leaves this function.
    try {
        conn::Session cn;
        DemoCompany::createOnServer(*cn, options);
    } catch (const Schema::NotEmpty& e) {
        run.err << u"演示数据创建失败："_s << e.message() << Qt::endl;
        return Refused;
    } catch (const conn::DbError& e) {
        run.err << u"演示数据创建失败："_s << e.message() << Qt::endl;
        return Failed;
    }
    // This is reached only when creation returned. It names the server database from the home's
    // settings, then the demo operator's name and password.
    run.out << u"演示公司已创建：数据库服务器上的数据库 "_s << DatabaseSettings::server().dbname << Qt::endl
            << u"操作员 %1，密码 %2"_s.arg(QString::fromLatin1(DemoCompany::kOperator),
                                           QString::fromLatin1(DemoCompany::kPassword))
            << Qt::endl;
    return Done;
}

int initDemo(const Invocation& run)
{
    // Without --employees or --months the demo has 60 employees over 3 months. The run date is
    // passed on with them.
    const DemoCompany::Options options{int(run.number(u"employees"_s, 60)), int(run.number(u"months"_s, 3)),
                                       run.today};
    // A server database goes to initDemoOnServer, which neither looks for a data file nor takes
    // the home's lock.
    if (DatabaseSettings::engine() == DatabaseSettings::Engine::PostgreSql)
        return initDemoOnServer(run, options);
    const QString file = ProgramHome::dataFile();
    ProgramHome::ensureFolders(); // a home that cannot be written fails the command, saying why
    // The lock is taken before the file is checked. No other holder of the lock can then create
    // the database between the check and the creation.
    const auto lock = HomeLock::acquire();
    if (!lock)
        return homeInUse(run);
    // An existing data file refuses the command; it is never replaced.
    if (QFileInfo::exists(file)) {
        run.err << u"程序目录中已经有数据库，未做任何改动："_s << QDir::toNativeSeparators(file) << Qt::endl;
        return Refused;
    }
    try {
        DemoCompany::create(file, conn::programPassword(), options);
    } catch (const conn::DbError& e) {
        run.err << u"演示数据创建失败："_s << e.message() << Qt::endl;
        // A failure that leaves the data file behind is reported as Refused, one that leaves no
        // file as Failed.
        return QFileInfo::exists(file) ? Refused : Failed;
    }
    run.out << u"演示公司已创建："_s << QDir::toNativeSeparators(file) << Qt::endl
            << u"操作员 %1，密码 %2"_s.arg(QString::fromLatin1(DemoCompany::kOperator),
                                           QString::fromLatin1(DemoCompany::kPassword))
            << Qt::endl;
    return Done;
}

// Says that the command is only for a home whose settings name a server, when they do not.
bool refusedOffServer(const Invocation& run)
{
    // It returns true only after printing why, so each caller only has to return Refused.
    if (DatabaseSettings::engine() == DatabaseSettings::Engine::PostgreSql)
        return false;
    run.err << u"%1 只用于数据库服务器：请先在程序目录的 hrpay.ini 中设置 [database] engine=postgresql "
               u"及服务器的 host、dbname、user。"_s.arg(run.command.option())
            << Qt::endl;
    return true;
}

// Makes the program's tables in the empty server database the home's settings name, with the
// first operator holding every right.
int serverInit(const Invocation& run)
{
    if (refusedOffServer(run))
        return Refused;
    // Only the trimmed name is used, so a name of spaces alone counts as empty.
    const QString name = run.user.trimmed();
    if (name.isEmpty()) {
        run.err << u"请输入操作员名称！"_s << Qt::endl;
        return Refused;
    }
    // Both the name and the password are checked before any session is opened, so a refused
    // command opens no connection to the server.
    if (run.newPassword.isEmpty()) {
        run.err << u"第一位操作员拥有全部权限，不能不设密码。"_s << Qt::endl;
        return Refused;
    }
    try {
        conn::Session cn;
        // The optional company name is trimmed too. Only NotEmpty is caught here; other errors
        // from the session or the schema leave the function.
        Schema::initialiseServer(*cn, {run.value(u"company"_s).trimmed(), name, run.newPassword});
    } catch (const Schema::NotEmpty& e) {
        run.err << e.message() << Qt::endl;
        return Refused;
    }
    run.out << u"已在数据库服务器上建立本程序的数据表，操作员 %1 拥有全部权限。"_s.arg(name) << Qt::endl;
    return Done;
}

// Puts a backup's rows into the empty server database the home's settings name.
int load(const Invocation& run)
{
    if (refusedOffServer(run))
        return Refused;
    try {
        // The backup path is made absolute from the command's own value. The summary's table and
        // row counts are printed only after loadOntoServer has returned.
        const Backup::LoadSummary loaded = Backup::loadOntoServer(QFileInfo(run.commandValue).absoluteFilePath());
        run.out << u"备份已载入数据库服务器上的数据库 %1：%2 张表，共 %3 行，核对无误。"_s.arg(
                       DatabaseSettings::server().dbname, QString::number(loaded.tables), QString::number(loaded.rows))
                << Qt::endl;
    } catch (const Schema::NotEmpty& e) {
        // A target database that is not empty refuses the load. Other errors leave the function.
        run.err << run.command.failurePrefix << e.message() << Qt::endl;
        return Refused;
    }
    return Done;
}

int backUp(const Invocation& run)
{
    // Prints the path that Backup::makeBackup returns for the run date. Unlike restore, this
    // function takes no home lock.
    run.out << QDir::toNativeSeparators(Backup::makeBackup(run.today)) << Qt::endl;
    return Done;
}

int restore(const Invocation& run)
{
    std::unique_ptr<QLockFile> lock;
    try {
        // Acquiring the lock can itself throw; that error counts as Failed. A null lock, held
        // elsewhere, counts as Refused.
        lock = HomeLock::acquire();
    } catch (const AppError& e) { // said without the restore's words before it
        run.err << e.message() << Qt::endl;
        return Failed;
    }
    if (!lock)
        return homeInUse(run);
    try {
        // The lock lives until the function returns, so it covers the whole restore. The returned
        // path is where the data replaced by the restore was saved.
        const QString safety =
            Backup::restore(QFileInfo(run.commandValue).absoluteFilePath(), QDateTime::currentDateTime());
        run.out << u"数据已经成功还原。原有数据保存在："_s << QDir::toNativeSeparators(safety) << Qt::endl;
    } catch (const Backup::InUse& e) {
        // An InUse error refuses the restore with the command's prefix. Other errors leave the
        // function.
        run.err << run.command.failurePrefix << e.message() << Qt::endl;
        return Refused;
    }
    return Done;
}

} // namespace

// Declares the five data commands; any field a command does not set keeps its default from
// Command.
std::vector<Command> dataCommands()
{
    std::vector<Command> commands;

    Command demo;
    demo.name = u"init-demo"_s;
    // These declare the accepted ranges for --employees and --months, which initDemo reads with
    // its own defaults.
    demo.options = {Option::number(u"employees"_s, u"N"_s, 1, 1000000), Option::number(u"months"_s, u"M"_s, 1, 120)};
    demo.run = initDemo;
    demo.description = u"在空的程序目录（或设置所指的空的服务器数据库）中建立演示公司（操作员 admin，密码 demo1234）"_s;
    commands.push_back(demo);

    Command serverInitialisation;
    serverInitialisation.name = u"server-init"_s;
    serverInitialisation.options = {Option::optional(u"company"_s, Value::Text, u"NAME"_s)};
    // Marks server-init as making an operator; serverInit uses run.newPassword and refuses it when
    // empty.
    serverInitialisation.makesOperator = true;
    serverInitialisation.run = serverInit;
    serverInitialisation.description =
        u"在设置所指的空的服务器数据库中建立本程序的数据表和第一位操作员（拥有全部权限，密码从标准输入读取）；公司名称也可以以后在公司信息中填写"_s;
    serverInitialisation.failurePrefix = u"不能建立数据表："_s;
    commands.push_back(serverInitialisation);

    Command loading;
    loading.name = u"load"_s;
    // A Path value gives the command a file of its own, which its handler reads as
    // run.commandValue.
    loading.value = Value::Path;
    loading.placeholder = u"FILE.bak"_s;
    loading.run = load;
    loading.description =
        u"把备份（本机或服务器所做）载入设置所指的空的服务器数据库：先校验备份，在一个事务中复制，提交前核对每张表的行数与合计"_s;
    loading.failurePrefix = u"不能载入备份："_s;
    commands.push_back(loading);

    Command backup;
    backup.name = u"backup"_s;
    // Backup and restore both require the DataManagement right; the three commands above set no
    // right.
    backup.right = Operator::Right::DataManagement;
    backup.run = backUp;
    backup.description = u"当天的数据备份，存入 backup/；需要数据管理权限"_s;
    backup.failurePrefix = u"不能完成数据备份！"_s;
    commands.push_back(backup);

    Command restoring;
    restoring.name = u"restore"_s;
    restoring.value = Value::Path;
    restoring.placeholder = u"FILE.bak"_s;
    restoring.right = Operator::Right::DataManagement;
    restoring.run = restore;
    restoring.description = u"用所选备份还原数据库，原有数据先另存；需要数据管理权限"_s;
    restoring.failurePrefix = u"不能完成数据还原："_s;
    commands.push_back(restoring);

    return commands;
}

} // namespace CommandLine
