/*
 * Applies the contribution scheme to an employee's bases in whole cents and hundredths of a
 * percent. schemeInForce picks each item's row for the month through MonthHistory::inForce, and
 * baseInForce does the same for a base history. contributions() holds each base between the item's
 * floor and ceiling, rounds both shares with share(), and adds each personal share into the slot
 * of its Target. The rest reads and writes rates as text and collects messages for invalid rows.
 */
#include "core/payroll/Insurance.h"

#include "core/payroll/MonthHistory.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace Insurance {
namespace {

qint64 unitCents(RoundTo roundTo)
{
    switch (roundTo) {
    case RoundTo::Cent:
        return 1;
    case RoundTo::Jiao:
        return 10;
    case RoundTo::Yuan:
        return 100;
    }
    // Reached only for a value outside the enum, which is treated as cents.
    return 1;
}

bool amountOk(Money amount)
{
    // Non-negative and within Money's ceiling.
    return amount.cents() >= 0 && amount.withinCeiling();
}

QString monthText(int month)
{
    return QString::number(month);
}

} // namespace

QString targetName(Target target)
{
    switch (target) {
    case Target::Pension:
        return u"养老金"_s;
    case Target::Unemployment:
        return u"失业金"_s;
    case Target::Medical:
        return u"医保金"_s;
    case Target::HousingFund:
        return u"公积金"_s;
    case Target::None:
        break;
    }
    return {};
}

Money Contributions::personalTotal() const
{
    Money total;
    for (const ItemShare& s : items)
        total += s.personal;
    return total;
}

Money Contributions::employerTotal() const
{
    Money total;
    for (const ItemShare& s : items)
        total += s.employer;
    return total;
}

QList<SchemeItem> schemeInForce(const QList<SchemeItem>& history, int month)
{
    QList<SchemeItem> result;
    QSet<QString> seen;
    // Each item name, matched exactly, is handled once at its first row. All its rows are gathered
    // and inForce picks the one for the month, so the result follows the order of first
    // appearance.
    for (const SchemeItem& row : history) {
        if (seen.contains(row.item))
            continue;
        seen.insert(row.item);
        QList<SchemeItem> rowsOfItem;
        for (const SchemeItem& other : history)
            if (other.item == row.item)
                rowsOfItem << other;
        if (const SchemeItem* current = MonthHistory::inForce(rowsOfItem, month))
            result << *current;
    }
    return result;
}

std::optional<Money> baseInForce(const QList<BaseRow>& history, int month)
{
    const BaseRow* row = MonthHistory::inForce(history, month);
    // A row that ends the base holds no value, so it yields none just as a missing row does.
    return row ? row->base : std::nullopt;
}

Money heldBase(Money base, const SchemeItem& item)
{
    // The ceiling is applied before the floor, so a floor set above the ceiling wins. For example,
    // base 30,000 with ceiling 25,000 and floor 5,000 holds 25,000.
    if (item.baseCeiling && base > *item.baseCeiling)
        base = *item.baseCeiling;
    return std::max(base, item.baseFloor);
}

Money share(Money base, int rate, Money fixed, RoundTo roundTo, RoundMode mode, const QString& what)
{
    if (rate < 0 || rate > kFullRate)
        throw AppError(u"“%1”的比例 %2% 超出范围：应在 0 到 100% 之间。"_s.arg(what, rateText(rate)));
    if (base.cents() < 0)
        throw AppError(u"“%1”的缴费基数不能为负数。"_s.arg(what));
    Money::checkedItem(base.cents(), what);
    // Within the ceiling (10^11 cents) times at most 10^4 the product stays below 10^15.
    const qint64 product = base.cents() * rate;
    const qint64 unit = unitCents(roundTo);
    const qint64 divisor = kFullRate * unit;
    qint64 units = product / divisor;
    const qint64 remainder = product % divisor;
    // HalfUp adds one unit when twice the remainder reaches the divisor; Up adds one for any
    // remainder.
    if (mode == RoundMode::HalfUp ? remainder * 2 >= divisor : remainder > 0)
        ++units;
    // The fixed amount is added after rounding, and the sum is checked against the ceiling again.
    return Money::checkedItem((Money::fromCents(units * unit) + fixed).cents(), what);
}

Contributions compute(const QList<SchemeItem>& schemeHistory, const EmployeeBases& bases, int month)
{
    return contributions(schemeInForce(schemeHistory, month), baseInForce(bases.social, month),
                         baseInForce(bases.housingFund, month));
}

Contributions contributions(const QList<SchemeItem>& schemeInForce, std::optional<Money> socialBase,
                            std::optional<Money> housingFundBase)
{
    Contributions result;
    for (const SchemeItem& item : schemeInForce) {
        const std::optional<Money>& base = item.base == BaseKind::Social ? socialBase : housingFundBase;
        // An item whose base the employee lacks this month is left out of both items and
        // deductions.
        if (!base)
            continue;
        ItemShare s;
        s.item = item.item;
        s.target = item.target;
        s.baseKind = item.base;
        s.base = heldBase(*base, item);
        s.personal = share(s.base, item.personalRate, item.personalFixed, item.roundTo, item.roundMode, item.item);
        s.employer = share(s.base, item.employerRate, item.employerFixed, item.roundTo, item.roundMode, item.item);
        if (item.target != Target::None) {
            // The Target value indexes the slot. The slot stays none until a first item feeds it,
            // then accumulates and is checked under the salary item's name.
            std::optional<Money>& sum = result.deductions[std::size_t(item.target)];
            sum = Money::checkedItem((sum.value_or(Money()) + s.personal).cents(), targetName(item.target));
        }
        result.items << s;
    }
    return result;
}

std::optional<int> parseRate(const QString& input)
{
    QString text = input.trimmed();
    if (text.endsWith(u'%'))
        text.chop(1);
    const qsizetype dot = text.indexOf(u'.');
    const QString whole = dot < 0 ? text : text.left(dot);
    QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    // Rejects an empty whole part (".5"), more than three whole digits, more than two decimals and
    // a trailing dot ("8."). A sign or any other non-digit fails the loop below.
    if (whole.isEmpty() || whole.size() > 3 || fraction.size() > 2 || (dot >= 0 && fraction.isEmpty()))
        return std::nullopt;
    for (const QChar c : QString(whole + fraction))
        if (c < u'0' || c > u'9')
            return std::nullopt;
    while (fraction.size() < 2)
        fraction += u'0';
    // "9.5%" becomes whole "9" and fraction "50", so 9 × 100 + 50 = 950. "100.01" gives 10001 and
    // is refused.
    const int rate = whole.toInt() * 100 + fraction.toInt();
    if (rate > kFullRate)
        return std::nullopt;
    return rate;
}

QString rateText(int rate)
{
    const int magnitude = rate < 0 ? -rate : rate;
    QString text = QString::number(magnitude / 100);
    // 950 leaves 50, trimmed to "5", giving "9.5". 25 gives "0.25", and 5 pads to "05", giving
    // "0.05".
    if (magnitude % 100 != 0) {
        QString fraction = QString::number(magnitude % 100).rightJustified(2, u'0');
        if (fraction.endsWith(u'0'))
            fraction.chop(1);
        text += u'.' + fraction;
    }
    // A negative rate keeps its sign, as the out-of-range messages show it.
    return rate < 0 ? u'-' + text : text;
}

QStringList schemeProblems(const QList<SchemeItem>& history)
{
    QStringList problems;
    QSet<QPair<QString, int>> rows;
    for (const SchemeItem& row : history) {
        const QString name = row.item.trimmed();
        // A row without a name reports only that and skips its other checks.
        if (name.isEmpty()) {
            problems << u"项目不能为空。"_s;
            continue;
        }
        if (!MonthHistory::isMonth(row.fromMonth))
            problems << u"“%1”的起始月度“%2”不是有效的月度（应如 202607）。"_s.arg(name, monthText(row.fromMonth));
        if (row.personalRate < 0 || row.personalRate > kFullRate)
            problems << u"“%1”的个人比例 %2% 超出范围：应在 0 到 100% 之间。"_s.arg(name, rateText(row.personalRate));
        if (row.employerRate < 0 || row.employerRate > kFullRate)
            problems << u"“%1”的单位比例 %2% 超出范围：应在 0 到 100% 之间。"_s.arg(name, rateText(row.employerRate));
        const std::pair<QString, Money> amounts[] = {{u"个人固定额"_s, row.personalFixed},
                                                     {u"单位固定额"_s, row.employerFixed},
                                                     {u"基数下限"_s, row.baseFloor}};
        for (const auto& [field, amount] : amounts)
            if (!amountOk(amount))
                problems << u"“%1”的%2 %3 超出范围：不能为负数，也不能超过 ¥1,000,000,000.00。"_s.arg(
                                name, field, amount.toCurrency());
        if (row.baseCeiling && !amountOk(*row.baseCeiling))
            problems << u"“%1”的基数上限 %2 超出范围：不能为负数，也不能超过 ¥1,000,000,000.00。"_s.arg(
                            name, row.baseCeiling->toCurrency());
        else if (row.baseCeiling && row.baseFloor > *row.baseCeiling)
            problems << u"“%1”的基数下限 %2 高于基数上限 %3。"_s.arg(name, row.baseFloor.toCurrency(),
                                                                      row.baseCeiling->toCurrency());
        // Duplicates are keyed by trimmed name and start month; each repeat after the first row
        // reports once.
        if (rows.contains({name, row.fromMonth}))
            problems << u"“%1”从 %2 起有两行：同一项目同一起始月度只能有一行。"_s.arg(name, monthText(row.fromMonth));
        rows.insert({name, row.fromMonth});
    }
    return problems;
}

QStringList baseProblems(const QList<BaseRow>& history, const QString& what)
{
    QStringList problems;
    QSet<int> months;
    for (const BaseRow& row : history) {
        if (!MonthHistory::isMonth(row.fromMonth))
            problems << u"%1的起始月度“%2”不是有效的月度（应如 202607）。"_s.arg(what, monthText(row.fromMonth));
        if (row.base && !amountOk(*row.base))
            problems << u"%1 %2 超出范围：不能为负数，也不能超过 ¥1,000,000,000.00。"_s.arg(what, row.base->toCurrency());
        // Each repeated start month after its first row adds one message.
        if (months.contains(row.fromMonth))
            problems << u"%1从 %2 起有两行：同一起始月度只能有一行。"_s.arg(what, monthText(row.fromMonth));
        months.insert(row.fromMonth);
    }
    return problems;
}

} // namespace Insurance
