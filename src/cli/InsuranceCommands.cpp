// Commands of social insurance and housing fund: the July adjustment of the contribution bases.
#include "cli/Command.h"

#include "core/payroll/InsuranceDb.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

namespace CommandLine {
namespace {

int adjustBases(const Invocation& run)
{
    // Both options are declared mandatory in insuranceCommands, and toInt turns their digits into
    // the plain numbers the plan takes.
    const int from = run.value(u"from"_s).toInt();
    const int year = run.value(u"year"_s).toInt();
    InsuranceDb::AdjustmentPlan plan;
    // Only the plan's refusal is caught here: its message goes to the error stream and the command
    // returns Refused before applyAdjustment is reached, so nothing is changed.
    try {
        plan = InsuranceDb::planAdjustment(from, year);
    } catch (const InsuranceDb::AdjustmentRefused& e) {
        run.err << e.message() << Qt::endl;
        return Refused;
    }
    // changed counts the people whose base changed and fills the third slot of the report, which
    // is followed by the plan's own summary.
    const int changed = InsuranceDb::applyAdjustment(plan);
    run.out << u"自 %1 起按 %2 年月平均应发合计调整缴费基数：%3 人的基数已改变。"_s.arg(from).arg(year).arg(changed)
            << Qt::endl
            << InsuranceDb::adjustmentSummary(plan) << Qt::endl;
    return Done;
}

} // namespace

std::vector<Command> insuranceCommands()
{
    Command bases;
    bases.name = u"insurance-bases"_s;
    bases.options = {Option::mandatory(u"from"_s, Value::Month, u"YYYYMM"_s),
                     Option::mandatory(u"year"_s, Value::Year, u"YYYY"_s)};
    bases.right = Operator::Right::Payroll;
    bases.run = adjustBases;
    bases.description = u"调整缴费基数：自 --from 月起，按 --year 年的月平均应发合计重定每人的社保基数和公积金基数，"
                        u"限于该月方案的下限和上限之间，一次完成；需要工资管理权限"_s;
    bases.failurePrefix = u"调整缴费基数失败，未做任何改动："_s;
    return {bases};
}

} // namespace CommandLine
