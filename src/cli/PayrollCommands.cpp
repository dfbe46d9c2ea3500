// Commands of the payroll: the month's run and its payslips.
#include "cli/Command.h"

#include "core/payroll/PayrollDb.h"
#include "print/Payslips.h"

#include <QDir>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace CommandLine {
namespace {

const QString kMonth = u"month"_s;

int runPayroll(const Invocation& run)
{
    const QString month = run.value(kMonth);
    try {
        const PayrollDb::RunResult result = PayrollDb::runMonth(month, run.user, run.isSet(u"income-tax"_s));
        run.out << u"%1 月工资已发放：%2 条，实发合计 %3"_s.arg(month).arg(result.payments).arg(result.totalNet.toCurrency())
                << Qt::endl;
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
    const Payslips::Slips slips = Payslips::ofMonth(run.value(kMonth));
    Payslips::writePdf(slips, target);
    run.out << QDir::toNativeSeparators(target) << Qt::endl
            << u"%1 月工资条 %2 张"_s.arg(slips.month).arg(slips.payments.size()) << Qt::endl;
    return Done;
}

} // namespace

std::vector<Command> payrollCommands()
{
    std::vector<Command> commands;
    const Option month = Option::mandatory(kMonth, Value::Month, u"YYYYMM"_s);

    Command payroll;
    payroll.name = u"payroll"_s;
    payroll.options = {month, Option::flag(u"income-tax"_s)};
    payroll.right = Operator::Right::Payroll;
    payroll.run = runPayroll;
    payroll.description = u"发放本月工资：每条工资档案发放一条，整月一次完成；--income-tax 按累计预扣法计算代扣税；需要工资管理权限"_s;
    payroll.failurePrefix = u"工资发放失败，未做任何改动："_s;
    commands.push_back(payroll);

    Command payslips;
    payslips.name = u"payslips"_s;
    payslips.options = {month, Option::mandatory(u"out"_s, Value::OutFile, u"FILE.pdf"_s), Option::flag(u"force"_s)};
    payslips.right = Operator::Right::Payroll;
    payslips.run = writePayslips;
    payslips.description = u"该月的工资条，存为 PDF（每页四张）；需要工资管理权限"_s;
    payslips.paints = true;
    payslips.failurePrefix = u"工资条生成失败："_s;
    commands.push_back(payslips);

    return commands;
}

} // namespace CommandLine
