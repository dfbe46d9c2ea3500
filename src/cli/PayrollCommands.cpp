// Commands of the payroll: the month's run (and taking it back) and its payslips.
#include "cli/Command.h"

#include "core/Backup.h"
#include "core/payroll/PayrollDb.h"
#include "print/Payslips.h"

#include <QDir>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace CommandLine {
namespace {

// Shared by the option declared in payrollCommands and by the value lookups of all three handlers,
// so the name is spelled once.
const QString kMonth = u"month"_s;

int undoPayroll(const Invocation& run)
{
    const QString month = run.value(kMonth);
    // Read before the deletion, since afterwards the month has no records left to total; its net
    // sum is what the report shows as taken back.
    const PayrollDb::MonthTotal total = PayrollDb::monthTotal(month);
    // An empty month is refused before any backup is made, so undoing nothing leaves no backup
    // file behind.
    if (total.payments == 0) {
        run.err << u"%1 月没有发放记录，无需撤销，未做任何改动。"_s.arg(month) << Qt::endl;
        return Refused;
    }
    // A backup first, so the month can be had back.
    const QString backup = Backup::makeBackup(run.today);
    // makeBackup throws when it cannot make or check its copy, so the month is deleted only after
    // a backup exists.
    const int deleted = PayrollDb::deleteMonth(month);
    run.out << u"已撤销 %1 月的工资发放：删除 %2 条发放记录，实发合计 %3。"_s.arg(month).arg(deleted).arg(
                   total.totalNet.toCurrency())
            << Qt::endl
            << u"撤销前的数据已备份在：%1"_s.arg(QDir::toNativeSeparators(backup)) << Qt::endl;
    return Done;
}

int runPayroll(const Invocation& run)
{
    if (run.isSet(u"undo"_s)) {
        // --income-tax only matters to a new run, so pairing it with --undo is refused rather than
        // silently ignored.
        if (run.isSet(u"income-tax"_s)) {
            run.err << u"--undo 不能与 --income-tax 一起使用"_s << Qt::endl;
            return Refused;
        }
        return undoPayroll(run);
    }
    const QString month = run.value(kMonth);
    try {
        // The third argument asks runMonth to compute withheld tax; a RunRefused becomes Refused,
        // while any other exception leaves this function.
        const PayrollDb::RunResult result = PayrollDb::runMonth(month, run.user, run.isSet(u"income-tax"_s));
        run.out << u"%1 月工资已发放：%2 条，实发合计 %3"_s.arg(month).arg(result.payments).arg(result.totalNet.toCurrency())
                << Qt::endl;
        // Negative net pay is only a warning: the run stands and the command still returns Done.
        if (!result.negative.isEmpty())
            run.out << u"实发工资为负数的职工：%1"_s.arg(result.negative.join(u"、"_s)) << Qt::endl;
    } catch (const PayrollDb::RunRefused& e) {
        run.err << e.message() << Qt::endl;
        return Refused;
    }
    return Done;
}

int writePayslips(const Invocation& run)
{
    const QString target = run.target(u"out"_s);
    PayrollDb::PaymentSelection selection;
    selection.month = run.value(kMonth);
    selection.unit = run.value(u"unit"_s);
    selection.employeeNumber = run.value(u"employee"_s);
    // Counting first means an empty selection is refused without writing a PDF to target.
    if (PayrollDb::countPayments(selection) == 0) {
        run.err << u"%1 月没有符合条件的发放记录，未生成工资条。"_s.arg(selection.month) << Qt::endl;
        return Refused;
    }
    const int slips = Payslips::writePdf(selection, target);
    run.out << QDir::toNativeSeparators(target) << Qt::endl
            << u"%1 月工资条 %2 张"_s.arg(selection.month).arg(slips) << Qt::endl;
    return Done;
}

} // namespace

std::vector<Command> payrollCommands()
{
    std::vector<Command> commands;
    // One option object serves both commands, so payroll and payslips take --month the same way.
    const Option month = Option::mandatory(kMonth, Value::Month, u"YYYYMM"_s);

    Command payroll;
    payroll.name = u"payroll"_s;
    payroll.options = {month, Option::flag(u"income-tax"_s), Option::flag(u"undo"_s)};
    payroll.right = Operator::Right::Payroll;
    payroll.run = runPayroll;
    payroll.description = u"发放本月工资：每条工资档案发放一条，整月一次完成；--income-tax 按累计预扣法计算代扣税；"
                          u"--undo 先备份再删除该月全部发放记录（撤销本月发放）；需要工资管理权限"_s;
    payroll.failurePrefix = u"工资发放失败，未做任何改动："_s;
    commands.push_back(payroll);

    Command payslips;
    payslips.name = u"payslips"_s;
    payslips.options = {month, Option::optional(u"unit"_s, Value::Text, u"单位"_s),
                        Option::optional(u"employee"_s, Value::Text, u"编号"_s),
                        Option::mandatory(u"out"_s, Value::OutFile, u"FILE.pdf"_s), Option::flag(u"force"_s)};
    payslips.right = Operator::Right::Payroll;
    payslips.run = writePayslips;
    payslips.description = u"该月的工资条，存为 PDF（每页四张）；--unit 只打一个单位，--employee 只打一名职工（编号）；"
                           u"需要工资管理权限"_s;
    payslips.paints = true;
    payslips.failurePrefix = u"工资条生成失败："_s;
    commands.push_back(payslips);

    return commands;
}

} // namespace CommandLine
