/*
 * Runs the salary browser's wage-tax commands, each a short exchange with the clerk over
 * PayrollDb, TaxDb and TaxFilingExport. Recomputing a month calls PayrollDb::recomputeMonthTax
 * twice: first with false for a preview that changesText condenses into the question, then with
 * true to write. The filing export hands a writer lambda to exportAndShow and warns afterwards
 * only if the writer ran and left entries to check. The January allowance offer returns silently
 * unless January has no payments yet, no proposal is flagged and at least one employee is
 * eligible.
 */
#include "gui/payroll/TaxCommands.h"

#include "core/payroll/PayrollDb.h"
#include "core/payroll/TaxDb.h"
#include "export/TaxFilingExport.h"
#include "gui/Services.h"
#include "gui/WorkbookViewer.h"
#include "gui/payroll/YearlyAllowanceDialog.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace TaxCommands {
namespace {

// The question lists this many changes; the rest are counted.
constexpr std::size_t kListed = 15;

// Gives one line per change as "name：old → new", capped at kListed. With 20 changes, 15 lines
// follow and a 16th gives the total of 20.
QString changesText(const PayrollDb::RecomputedTax& preview)
{
    QStringList lines;
    for (std::size_t i = 0; i < preview.changes.size() && i < kListed; ++i) {
        const PayrollDb::TaxChange& c = preview.changes[i];
        lines << u"%1：%2 → %3"_s.arg(c.name, c.oldTax.toCurrency(), c.newTax.toCurrency());
    }
    if (preview.changes.size() > kListed)
        lines << u"……等共 %1 条"_s.arg(preview.changes.size());
    return lines.join(u'\n');
}

} // namespace

bool recomputeMonthTax(QWidget* parent, const QString& month)
{
    PayrollDb::RecomputedTax preview;
    // The false argument only previews. On failure the message is shown and the clerk is never
    // asked.
    if (!Messages::attempt(parent, [&] { preview = PayrollDb::recomputeMonthTax(month, false); }, u"重算失败："_s))
        return false;
    // With no payments there is nothing to recompute, so this is a warning rather than a no-change
    // notice.
    if (preview.payments == 0) {
        Messages::warn(parent, u"提示"_s, u"%1 月没有发放记录，无需重算个税。"_s.arg(month));
        return false;
    }
    if (preview.changes.empty()) {
        Messages::info(parent, u"提示"_s, u"%1 月共 %2 条发放记录，重算后代扣税没有变化。"_s.arg(month).arg(preview.payments));
        return false;
    }
    const QString question = u"重算 %1 月个税：共 %2 条发放记录，其中 %3 条的代扣税将改变：\n%4\n代扣税合计变化：%5。\n确定要写入吗？"_s
                                 .arg(month)
                                 .arg(preview.payments)
                                 .arg(preview.changes.size())
                                 .arg(changesText(preview), preview.difference.toCurrency());
    if (!Messages::ask(parent, u"重算本月个税"_s, question))
        return false;
    PayrollDb::RecomputedTax done;
    // The write recomputes afresh instead of reusing the preview, so the figures reported below
    // come from done, not from what was shown in the question.
    if (!Messages::attempt(parent, [&] { done = PayrollDb::recomputeMonthTax(month, true); }, u"重算失败，未做任何改动："_s))
        return false;
    Messages::info(parent, u"提示"_s,
                   u"已重算 %1 月个税：%2 条发放记录的代扣税已改变，合计变化 %3。"_s.arg(month)
                       .arg(done.changes.size())
                       .arg(done.difference.toCurrency()));
    return true;
}

void exportFiling(QWidget* parent, const QString& month, bool bonuses, QWidget* busyPanel)
{
    if (!PayrollDb::isMonth(month)) {
        Messages::warn(parent, u"提示"_s, u"请先选择发放月度。"_s);
        return;
    }
    // Converts the whole month string, already checked by isMonth, into one integer for the
    // export's base name and writers.
    const int m = month.toInt();
    TaxFilingExport::Result result;
    bool written = false;
    exportAndShow(
        parent, bonuses ? TaxFilingExport::bonusesBaseName(m) : TaxFilingExport::wagesBaseName(m),
        [&](const QString& path, const QDateTime& now) {
            result = bonuses ? TaxFilingExport::writeBonuses(m, path, now) : TaxFilingExport::writeWages(m, path, now);
            // Marks that the writer ran. If exportAndShow never calls it, result stays
            // default-built and no warning follows.
            written = true;
        },
        busyPanel);
    if (written && !result.toCheck.isEmpty())
        Messages::warn(parent, u"个税申报"_s, TaxFilingExport::notice(result));
}

void offerYearlyAllowance(QWidget* parent, const QString& recorder, const QString& month)
{
    // Only a January month qualifies. The year is taken from its first four characters.
    if (!PayrollDb::isMonth(month) || !month.endsWith(u"01"_s))
        return;
    const int year = month.left(4).toInt();
    PayrollDb::PaymentSelection january;
    january.month = month;
    QList<TaxDb::Proposal> proposals;
    // Proposals are fetched only while January has no payments. Once any exists, the list stays
    // empty and the offer ends at eligible == 0.
    if (!Messages::attempt(parent, [&] {
            if (PayrollDb::countPayments(january) == 0)
                proposals = TaxDb::proposals(year);
        }))
        return;
    // A flagged proposal means the year was already confirmed, so nothing is offered.
    if (std::any_of(proposals.cbegin(), proposals.cend(), [](const TaxDb::Proposal& p) { return p.flagged; }))
        return;
    const auto eligible =
        std::count_if(proposals.cbegin(), proposals.cend(), [](const TaxDb::Proposal& p) { return p.eligibility.eligible; });
    if (eligible == 0)
        return;
    const QString question =
        u"按上年发放记录，有 %1 名职工符合六万元减除条件（上年各月均由本单位发放工资并申报个税，全年工资收入不超过 "
        u"60,000 元），%2 年尚未确认。\n确认后，他们本年自 1 月起按 60,000 元减除费用预扣个税。是否现在核对并确认？"_s
            .arg(eligible)
            .arg(year);
    if (!Messages::ask(parent, u"六万元减除"_s, question))
        return;
    // Runs modally and its result is ignored, so the caller goes on whether or not anything was
    // confirmed.
    YearlyAllowanceDialog allowance(recorder, year, parent);
    allowance.exec();
}

} // namespace TaxCommands
