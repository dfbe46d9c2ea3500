// Commands that write workbooks: --export archive, payments, salaries, summary, bank … and audit.
#include "cli/Command.h"

#include "core/payroll/PayrollDb.h"
#include "export/ArchiveExport.h"
#include "export/AuditExport.h"
#include "export/BankListExport.h"
#include "export/InsuranceExport.h"
#include "export/PayrollExport.h"
#include "export/TaxFilingExport.h"

#include <QDateTime>
#include <QDir>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace CommandLine {
namespace {

// This names the option that exportCommand adds to every export command: the workbook to write.
const QString kOut = u"out"_s;

// Called only after a writer has returned, so the path is printed only for a written workbook; a
// writer's exception skips it. It always returns Done.
int written(const Invocation& run)
{
    run.out << QDir::toNativeSeparators(run.target(kOut)) << Qt::endl;
    return Done;
}

int exportArchive(const Invocation& run)
{
    const QString type = run.value(u"type"_s);
    // An empty or absent --type is passed as the text standing for every type.
    ArchiveExport::write(type.isEmpty() ? u"全部"_s : type, run.target(kOut), QDateTime::currentDateTime());
    return written(run);
}

int exportAuditLog(const Invocation& run)
{
    AuditLog::Filter filter;
    // Both dates are mandatory Date options and are read here in the same yyyy-MM-dd form their
    // placeholder shows.
    filter.from = QDate::fromString(run.value(u"from"_s), u"yyyy-MM-dd"_s);
    filter.to = QDate::fromString(run.value(u"to"_s), u"yyyy-MM-dd"_s);
    // Equal dates pass. A start one day after the end is refused before anything is written.
    if (filter.from > filter.to) {
        run.err << u"起始日期晚于截止日期。"_s << Qt::endl;
        return Refused;
    }
    // The entry count follows the path line that written prints, and written's status is returned.
    const qsizetype entries = AuditExport::write(filter, run.target(kOut), QDateTime::currentDateTime());
    const int status = written(run);
    run.out << u"审计日志 %1 条"_s.arg(entries) << Qt::endl;
    return status;
}

int exportPayments(const Invocation& run)
{
    PayrollExport::writeMonth(run.value(u"month"_s), run.target(kOut), QDateTime::currentDateTime());
    return written(run);
}

int exportSalaryRecords(const Invocation& run)
{
    PayrollExport::writeSalaryRecords(run.target(kOut), QDateTime::currentDateTime());
    return written(run);
}

int exportSummary(const Invocation& run)
{
    const QString year = run.value(u"year"_s);
    // Only --by employee groups by employee; --by unit or no --by groups by unit.
    const bool byEmployee = run.value(u"by"_s) == u"employee"_s;
    PayrollExport::writeSummary(PayrollDb::summarise(year, byEmployee), year, run.target(kOut),
                                QDateTime::currentDateTime());
    return written(run);
}

int exportBankList(const Invocation& run)
{
    // The bank list is written first. Its counts of accounts, entries without a bank and accounts
    // set aside follow the path line.
    const BankListExport::Result result = BankListExport::write(run.value(u"month"_s), run.target(kOut));
    const int status = written(run);
    run.out << u"银行清单 %1 个帐号，未填银行 %2 条，待处理 %3 个帐号"_s.arg(result.accounts).arg(result.unfilled).arg(
                   result.setAside)
            << Qt::endl;
    // Each notice is printed only when it is non-empty.
    if (const QString notice = BankListExport::setAsideNotice(result); !notice.isEmpty())
        run.out << notice << Qt::endl;
    if (const QString notice = BankListExport::bonusNotice(result); !notice.isEmpty())
        run.out << notice << Qt::endl;
    return status;
}

int exportInsurance(const Invocation& run)
{
    const QString month = run.value(u"month"_s);
    // The detail is fetched once and serves both the workbook and the person count printed after
    // the path.
    const InsuranceDb::MonthDetail detail = InsuranceDb::monthDetail(month);
    InsuranceExport::writeMonthDetail(detail, month, run.target(kOut), QDateTime::currentDateTime());
    const int status = written(run);
    run.out << u"社保公积金明细 %1 人"_s.arg(detail.rows.size()) << Qt::endl;
    return status;
}

int exportLabourCost(const Invocation& run)
{
    const QString year = run.value(u"year"_s);
    InsuranceExport::writeLabourCost(InsuranceDb::labourCost(year), year, run.target(kOut), QDateTime::currentDateTime());
    return written(run);
}

int exportTaxFiling(const Invocation& run)
{
    // The month option's YYYYMM text is passed on as a single integer.
    const int month = run.value(u"month"_s).toInt();
    // --bonuses selects the one-off bonus filing; without it the wage filing is written. Either
    // result's notice follows the path.
    const TaxFilingExport::Result result = run.isSet(u"bonuses"_s) ? TaxFilingExport::writeBonuses(month, run.target(kOut))
                                                                    : TaxFilingExport::writeWages(month, run.target(kOut));
    const int status = written(run);
    run.out << TaxFilingExport::notice(result) << Qt::endl;
    return status;
}

// Builds one --export subject. Each shares the name export and the failure prefix, and after its
// own options gets a mandatory --out workbook and a --force switch.
Command exportCommand(const QString& subject, std::vector<Option> options, Operator::Right right, Handler handler,
                      const QString& description)
{
    Command command;
    command.name = u"export"_s;
    command.subject = subject;
    // These are appended last, so out and force follow the subject's own options in every export
    // command.
    options.push_back(Option::mandatory(kOut, Value::OutFile, u"FILE.xlsx"_s));
    options.push_back(Option::flag(u"force"_s));
    command.options = std::move(options);
    command.right = right;
    command.run = handler;
    command.description = description;
    command.failurePrefix = u"导出失败："_s;
    return command;
}

} // namespace

std::vector<Command> exportCommands()
{
    using Right = Operator::Right;
    // One month option is copied into payments, bank, insurance and tax-filing.
    const Option month = Option::mandatory(u"month"_s, Value::Month, u"YYYYMM"_s);
    // audit alone requires the Operators right, archive requires Archive and the rest require
    // Payroll.
    return {
        exportCommand(u"archive"_s, {Option::optional(u"type"_s, Value::Text, u"职工类型"_s)}, Right::Archive, exportArchive,
                      u"职工档案，如档案浏览中的导出Excel（xlt/jcda.xltx）；需要基础档案权限"_s),
        exportCommand(u"payments"_s, {month}, Right::Payroll, exportPayments,
                      u"该月的工资发放记录，如工资浏览中的导出（xlt/gzff.xltx）；需要工资管理权限"_s),
        exportCommand(u"salaries"_s, {}, Right::Payroll, exportSalaryRecords,
                      u"全部工资档案，如工资设置中的导出（xlt/dagz.xltx）；需要工资管理权限"_s),
        exportCommand(u"summary"_s,
                      {Option::mandatory(u"year"_s, Value::Year, u"YYYY"_s),
                       Option::choice(u"by"_s, {u"unit"_s, u"employee"_s})},
                      Right::Payroll, exportSummary,
                      u"年度分类汇总，按单位或按单位和姓名（xlt/ndhz.xltx）；需要工资管理权限"_s),
        exportCommand(u"bank"_s, {month}, Right::Payroll, exportBankList,
                      u"该月的代发工资清单，每个银行一页；需要工资管理权限"_s),
        exportCommand(u"insurance"_s, {month}, Right::Payroll, exportInsurance,
                      u"该月的社保公积金明细：每人的缴费基数、各项目个人和单位缴纳及合计（xlt/sbmx.xltx）；需要工资管理权限"_s),
        exportCommand(u"labour-cost"_s, {Option::mandatory(u"year"_s, Value::Year, u"YYYY"_s)}, Right::Payroll,
                      exportLabourCost,
                      u"年度人工成本，按单位和月份：应发合计加单位缴纳的社保公积金（xlt/rgcb.xltx）；需要工资管理权限"_s),
        exportCommand(u"tax-filing"_s, {month, Option::flag(u"bonuses"_s)}, Right::Payroll, exportTaxFiling,
                      u"该月的个税申报表，供扣缴客户端导入正常工资薪金所得（xlt/gssb.xltx）；加 --bonuses 为单独计税的全年一次性奖金"
                      u"（xlt/gsjj.xltx）；证件号码未通过核对的列在“需核对”表中；需要工资管理权限"_s),
        exportCommand(u"audit"_s,
                      {Option::mandatory(u"from"_s, Value::Date, u"YYYY-MM-DD"_s),
                       Option::mandatory(u"to"_s, Value::Date, u"YYYY-MM-DD"_s)},
                      Right::Operators, exportAuditLog,
                      u"审计日志：起止日期之间每次改动的时间、操作员、机器、表、键和新旧值（xlt/sjrz.xltx）；需要登陆用户管理权限"_s),
    };
}

} // namespace CommandLine
