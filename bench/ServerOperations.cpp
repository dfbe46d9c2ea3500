// A home whose settings name a PostgreSQL server: the lists, the name search, the archive export and
// the month run, against the server's own handing over of the same rows (COPY (SELECT …) TO STDOUT
// through libpq, on a connection of its own as the program opens one per action) or its own insert.
#include "Operations.h"
#include "core/DatabaseSettings.h"
#include "core/DemoCompany.h"
#include "core/archive/ArchiveDb.h"
#include "core/payroll/PayrollDb.h"
#include "export/ArchiveExport.h"

#include <QDateTime>

#include <libpq-fe.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kList = u"SELECT 编号, zgid, 姓名, 性别, 职务, 民族, 政治面貌, 出生日期, 职工类型, 单位, 部门, 联系电话, "
                      u"移动电话, 最高学历, 职称, 来源, 用工形式 FROM 基础档案表"_s;
const QString kByNumber = u" ORDER BY 编号, zgid"_s;
const QString kExported = u"SELECT 编号, 姓名, 籍贯, 住址, 邮编, 性别, 婚否, 健康状况, 民族, 政治面貌, 身份证号, 出生日期, "
                          u"职工类型, 单位, 部门, 联系电话, 移动电话, 参加工作, 入本单位, 曾经学历, 最高学历, 毕业院校, 岗位, "
                          u"岗别, 档次, 职务, 职称, 来源, 用工形式, 合同开始日, 合同终止日, 备注, 建档人 FROM 基础档案表"_s;
const QString kAmounts = u"岗位工资, 补贴, 加班工资, 效益工资, 其它应发, 养老金, 失业金, 医保金, 公积金, 房水电, 其它应扣, 代扣税"_s;

PGconn* connectToServer()
{
    const DatabaseSettings::Server server = DatabaseSettings::server();
    const QByteArray host = server.host.toUtf8(), port = QByteArray::number(server.port),
                     dbname = server.dbname.toUtf8(), user = server.user.toUtf8();
    const char* keys[] = {"host", "port", "dbname", "user", "client_encoding", nullptr};
    const char* values[] = {host.isEmpty() ? nullptr : host.constData(), port.constData(), dbname.constData(),
                            user.isEmpty() ? nullptr : user.constData(), "UTF8", nullptr};
    PGconn* pg = PQconnectdbParams(keys, values, 0);
    if (PQstatus(pg) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(pg);
        PQfinish(pg);
        throw std::runtime_error(message);
    }
    return pg;
}

// The rows of `select`, each handed over as one line of text; their number.
qint64 copyOut(const QString& select)
{
    PGconn* pg = connectToServer();
    const QByteArray sql = (u"COPY ("_s + select + u") TO STDOUT"_s).toUtf8();
    PGresult* started = PQexec(pg, sql.constData());
    const bool copying = PQresultStatus(started) == PGRES_COPY_OUT;
    PQclear(started);
    qint64 rows = 0;
    char* line = nullptr;
    while (copying && PQgetCopyData(pg, &line, 0) > 0) {
        ++rows;
        PQfreemem(line);
    }
    while (PGresult* rest = PQgetResult(pg))
        PQclear(rest);
    PQfinish(pg);
    return copying ? rows : -1;
}

void executeOnServer(const QString& sql)
{
    PGconn* pg = connectToServer();
    PGresult* result = PQexec(pg, sql.toUtf8().constData());
    const bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    PQfinish(pg);
    if (!done)
        throw std::runtime_error("a statement of the server's side failed");
}

Operation listAgainstCopy(const QString& name, const conn::Query& query, const QString& select)
{
    auto shown = std::make_shared<qint64>(0);
    Operation op;
    op.name = name;
    op.target = 1.3;
    op.project = [=] { *shown = qint64(ArchiveDb::loadList(query).size()); };
    op.engine = [=] { copyOut(select); };
    op.check = [=] {
        const qint64 copied = copyOut(select);
        return copied <= 0 ? u"no rows to compare"_s
                           : copied == *shown ? QString() : u"%1 rows listed, %2 on the server"_s.arg(*shown).arg(copied);
    };
    return op;
}

} // namespace

std::vector<Operation> serverOperations(const BenchContext& context)
{
    std::vector<Operation> operations;
    operations.push_back(
        listAgainstCopy(u"server: list of everyone"_s, ArchiveDb::listOfType(u"全部"_s), kList + kByNumber));
    operations.push_back(listAgainstCopy(u"server: name search"_s, ArchiveDb::listByName(u"明"_s),
                                         kList + u" WHERE 姓名 LIKE '%明%'"_s + kByNumber));

    const QString workbook = context.workDir + u"/archive.xlsx"_s;
    Operation archiveExport;
    archiveExport.name = u"server: archive export"_s;
    archiveExport.target = 3.0;
    archiveExport.project = [=] { ArchiveExport::write(u"全部"_s, workbook, QDateTime::currentDateTime()); };
    archiveExport.engine = [] { copyOut(kExported + kByNumber); };
    operations.push_back(archiveExport);

    // A month after the demo's last: the program's run (without tax, as the insert has none)
    // against one INSERT … SELECT of the same standing records; each taken out again after.
    const QString month = QDate::currentDate().addMonths(1).toString(u"yyyyMM"_s);
    Operation monthRun;
    monthRun.name = u"server: month run"_s;
    monthRun.pairs = 3;
    monthRun.project = [=] { PayrollDb::runMonth(month, QString::fromLatin1(DemoCompany::kOperator), false); };
    monthRun.engine = [=] {
        executeOnServer(u"INSERT INTO 工资发放表 (fzgid, 月度, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, %1) "
                        u"SELECT gzgid, '%2', 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, %1 FROM 工资管理表"_s.arg(kAmounts,
                                                                                                             month));
    };
    monthRun.afterEach = [=](bool) { PayrollDb::deleteMonth(month); };
    operations.push_back(monthRun);
    return operations;
}
