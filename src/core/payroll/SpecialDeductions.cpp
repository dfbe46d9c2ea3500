/*
 * Turns declarations into the amounts in force per category, month by month. inMonth picks each
 * category's row in force through MonthHistory::inForce, and cumulative adds those picks over a
 * run of months. carriedOver turns the single older figure into one January row, and problems
 * checks rows before they are stored.
 */
#include "core/payroll/SpecialDeductions.h"

#include "core/payroll/MonthHistory.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace SpecialDeductions {
namespace {

// Indexed by the Category value, so this order must stay that of the enum: categoryName and
// categoryFromName both go through the position.
const QStringList& names()
{
    static const QStringList list{u"子女教育"_s, u"继续教育"_s,         u"住房贷款利息"_s, u"住房租金"_s,
                                  u"赡养老人"_s, u"3岁以下婴幼儿照护"_s, u"个人养老金"_s};
    return list;
}

} // namespace

QString categoryName(Category category)
{
    // QList::value returns an empty text for a value outside the seven positions.
    return names().value(int(category));
}

std::optional<Category> categoryFromName(const QString& name)
{
    // Blanks around the name are ignored; otherwise the match is exact, so any other spelling
    // gives no category.
    const qsizetype index = names().indexOf(name.trimmed());
    if (index < 0)
        return std::nullopt;
    return Category(index);
}

Money total(const ByCategory& amounts)
{
    Money sum;
    for (const Money& amount : amounts)
        sum += amount;
    return sum;
}

ByCategory inMonth(const QList<Declaration>& declarations, int month)
{
    ByCategory result{};
    for (int c = 0; c < kCategories; ++c) {
        QList<Declaration> ofCategory;
        for (const Declaration& d : declarations)
            if (int(d.category) == c)
                ofCategory << d;
        // Rows are filtered per category first, so inForce only weighs rows of one category; a
        // category with no row in force stays zero.
        if (const Declaration* current = MonthHistory::inForce(ofCategory, month))
            result[std::size_t(c)] = current->monthly;
    }
    return result;
}

ByCategory cumulative(const QList<Declaration>& declarations, int firstMonth, int month)
{
    ByCategory result{};
    // Counts every month from firstMonth through month: months 3 to 5 of one year add three months
    // of amounts. The monthOfYear test ends the walk after December instead of stepping into month
    // numbers above 12.
    for (int m = firstMonth; m <= month && MonthHistory::monthOfYear(m) <= 12; ++m) {
        const ByCategory current = inMonth(declarations, m);
        for (std::size_t c = 0; c < result.size(); ++c)
            result[c] += current[c];
    }
    return result;
}

std::optional<Declaration> carriedOver(Money monthly, int year, Category category)
{
    if (monthly.cents() == 0)
        return std::nullopt;
    // year * 100 + 1 is January of that year in yyyymm form, so every month of the year counts it.
    return Declaration{category, year * 100 + 1, monthly};
}

QStringList problems(const QList<Declaration>& declarations)
{
    QStringList result;
    QSet<QPair<int, int>> rows;
    for (const Declaration& d : declarations) {
        const QString name = categoryName(d.category);
        if (!MonthHistory::isMonth(d.fromMonth))
            result << u"“%1”的起始月度“%2”不是有效的月度（应如 202607）。"_s.arg(name, QString::number(d.fromMonth));
        if (d.monthly.cents() < 0 || !d.monthly.withinCeiling())
            result << u"“%1”的每月金额 %2 超出范围：不能为负数，也不能超过 ¥1,000,000,000.00。"_s.arg(
                          name, d.monthly.toCurrency());
        // The pair is inserted only after the test, so the first row of a category and month
        // passes and each later one is reported.
        if (rows.contains({int(d.category), d.fromMonth}))
            result << u"“%1”从 %2 起有两行：同一类别同一起始月度只能有一行。"_s.arg(name, QString::number(d.fromMonth));
        rows.insert({int(d.category), d.fromMonth});
    }
    return result;
}

} // namespace SpecialDeductions
