/*
 * Checks whether a database's payroll tables hold only values this program writes. checks() lists,
 * for each table, which columns are amounts, rates, months, fixed texts or flags. problemInTable
 * turns one table's rules into a single SELECT that counts the offending rows per rule. problemIn
 * walks the tables in order and returns the first message found, skipping tables made on first use
 * when they are absent.
 */
#include "core/payroll/PayrollCheck.h"

#include "core/Connection.h"
#include "core/Money.h"
#include "core/Schema.h"
#include "core/payroll/Insurance.h"
#include "core/payroll/InsuranceDb.h"
#include "core/payroll/PayrollDb.h"
#include "core/payroll/TaxDb.h"

using namespace Qt::StringLiterals;

namespace PayrollCheck {
namespace {

// What one table may hold beyond its columns' types: amounts (whole cents within the ceiling,
// `nonNegative` ones not below zero), rates (whole hundredths of 0 to 100 %), a month column and
// texts that take one of a few values, and whole numbers 0 or 1.
struct TableCheck {
    QString table;
    QStringList amounts;
    bool nonNegative = false;
    QStringList rates;
    QString monthColumn;
    // Each pair is a column and the only texts it may hold.
    QList<std::pair<QString, QStringList>> choices;
    QStringList flags;
};

// Counts, per condition, the rows that break it, in one statement; the first broken condition is
// named.
QString problemInTable(conn::Connection& cn, const TableCheck& check)
{
    QStringList counts;
    QStringList problems;
    QVariantList params;
    // Every value is passed as a numbered parameter; the placeholder number is the value's
    // position in params, so both stay aligned however many values are bound.
    auto bind = [&params](const QVariant& value) {
        params << value;
        return u"?%1"_s.arg(params.size());
    };
    // The low bound is 0 for nonNegative tables, otherwise minus the ceiling; amounts are whole
    // cents.
    const QString low = bind(check.nonNegative ? qint64(0) : -Money::kCeilingCents);
    const QString high = bind(Money::kCeilingCents);
    const QString amountProblem = check.nonNegative
                                      ? u"“%1”的“%2”有 %3 个金额不是整数分、为负数或超出每项 ¥1,000,000,000.00 的上限"_s
                                      : u"“%1”的“%2”有 %3 个金额不是整数分或超出每项 ¥1,000,000,000.00 的上限"_s;
    for (const QString& column : check.amounts) {
        // In SQLite a comparison yields 0 or 1, so SUM counts the bad rows; COALESCE turns the
        // NULL of an empty table into 0. A NULL cell has type 'null', so it counts as bad.
        counts << u"COALESCE(SUM(typeof(\"%1\") <> 'integer' OR \"%1\" < %2 OR \"%1\" > %3), 0)"_s.arg(column, low, high);
        problems << amountProblem.arg(check.table, column);
    }
    if (!check.rates.isEmpty()) {
        // The full rate is bound once and shared by every rate column.
        const QString full = bind(Insurance::kFullRate);
        for (const QString& column : check.rates) {
            counts << u"COALESCE(SUM(typeof(\"%1\") <> 'integer' OR \"%1\" < 0 OR \"%1\" > %2), 0)"_s.arg(column, full);
            problems << u"“%1”的“%2”有 %3 个比例不是 0 到 100% 之间的百分之一的整数倍"_s.arg(check.table, column);
        }
    }
    if (!check.monthColumn.isEmpty()) {
        // GLOB matches the whole text; then the first and last year as text, and the month.
        const QString first = bind(QString::number(PayrollDb::kFirstYear));
        const QString last = bind(QString::number(PayrollDb::kLastYear));
        // Example: '202613' passes the GLOB because [01][0-9] admits 13, but its month text '13'
        // is above '12'. Years compare as four-digit text against the bound first and last years.
        counts << u"COALESCE(SUM(typeof(\"%1\") <> 'text' OR \"%1\" NOT GLOB '[0-9][0-9][0-9][0-9][01][0-9]' OR "
                  u"substr(\"%1\", 1, 4) < %2 OR substr(\"%1\", 1, 4) > %3 OR substr(\"%1\", 5, 2) NOT BETWEEN '01' AND "
                  u"'12'), 0)"_s.arg(check.monthColumn, first, last);
        // For a column named 月度 the message leaves out the column name; the %3 left in every
        // message is filled in with the count afterwards.
        problems << (check.monthColumn == u"月度"_s
                         ? u"“%1”有 %3 个月度不是四位年份加两位月份"_s.arg(check.table)
                         : u"“%1”的“%2”有 %3 个月度不是四位年份加两位月份"_s.arg(check.table, check.monthColumn));
    }
    for (const auto& [column, values] : check.choices) {
        QStringList marks;
        for (const QString& value : values)
            marks << bind(value);
        // Each allowed text is bound separately, so the IN list is all placeholders.
        counts << u"COALESCE(SUM(typeof(\"%1\") <> 'text' OR \"%1\" NOT IN (%2)), 0)"_s.arg(column, marks.join(u", "_s));
        problems << u"“%1”的“%2”有 %3 个值不是本程序写入的"_s.arg(check.table, column);
    }
    for (const QString& column : check.flags) {
        counts << u"COALESCE(SUM(typeof(\"%1\") <> 'integer' OR \"%1\" NOT IN (0, 1)), 0)"_s.arg(column);
        problems << u"“%1”的“%2”有 %3 个值不是本程序写入的"_s.arg(check.table, column);
    }
    QString found;
    // counts and problems run in parallel, so result column i belongs to message i; the loop stops
    // at the first nonzero count.
    cn.stream(u"SELECT "_s + counts.join(u", "_s) + u" FROM \"%1\""_s.arg(check.table), params,
              [&](const conn::StreamRow& row) {
                  for (int i = 0; i < counts.size() && found.isEmpty(); ++i)
                      if (const qint64 bad = row.integer(i); bad > 0)
                          found = QString(problems.at(i)).replace(u"%3"_s, QString::number(bad));
              });
    return found;
}

QStringList categoryNames()
{
    QStringList names;
    for (int c = 0; c < SpecialDeductions::kCategories; ++c)
        names << SpecialDeductions::categoryName(SpecialDeductions::Category(c));
    return names;
}

QStringList openingAmounts()
{
    // The five insurance and income totals come first, then one 累计 column per special-deduction
    // category in category order, then 累计已扣税.
    QStringList columns{u"累计收入"_s, u"累计养老金"_s, u"累计失业金"_s, u"累计医保金"_s, u"累计公积金"_s};
    for (const QString& name : categoryNames())
        columns << u"累计"_s + name;
    return columns << u"累计已扣税"_s;
}

QList<TableCheck> checks()
{
    // An empty 计入项目 is allowed, besides the first kTargets texts of targetTexts().
    const QStringList targets = QStringList{QString()} + InsuranceDb::targetTexts().mid(0, Insurance::kTargets);
    // Fields in order: table, amounts, nonNegative, rates, month column, choices, flags. The two
    // salary tables and 专项附加扣除 allow negative amounts; the rest do not.
    return {
        {u"工资管理表"_s, PayrollDb::itemNames(), false, {}, {}, {}, {}},
        {u"工资发放表"_s, PayrollDb::itemNames(), false, {}, u"月度"_s, {}, {}},
        {u"专项附加扣除"_s, {u"每月金额"_s}, false, {}, {}, {}, {}},
        {u"社保公积金方案"_s,
         {u"个人固定额"_s, u"单位固定额"_s, u"基数下限"_s, u"基数上限"_s},
         true,
         {u"个人比例"_s, u"单位比例"_s},
         u"起始月度"_s,
         {{u"舍入单位"_s, InsuranceDb::roundToNames()},
          {u"舍入方式"_s, InsuranceDb::roundModeNames()},
          {u"计入项目"_s, targets},
          {u"缴费基数"_s, InsuranceDb::baseKindNames()}},
         {}},
        {u"缴费基数"_s,
         {u"基数"_s},
         true,
         {},
         u"起始月度"_s,
         {{u"基数类别"_s, InsuranceDb::baseKindNames()}},
         {u"停缴"_s}},
        {u"社保公积金缴费"_s,
         {u"基数"_s, u"个人缴纳"_s, u"单位缴纳"_s},
         true,
         {},
         {},
         {{u"缴费基数"_s, InsuranceDb::baseKindNames()}, {u"计入项目"_s, targets}},
         {}},
        {u"专项附加扣除明细"_s, {u"每月金额"_s}, true, {}, u"起始月度"_s, {{u"类别"_s, categoryNames()}}, {}},
        {u"期初累计"_s, openingAmounts(), true, {}, u"截至月度"_s, {}, {}},
        {u"全年一次性奖金"_s,
         {u"金额"_s, u"代扣税"_s},
         true,
         {},
         u"月度"_s,
         {{u"计税方式"_s, {TaxDb::methodName(BonusTax::Method::Separate), TaxDb::methodName(BonusTax::Method::Merged)}}},
         {}},
    };
}

} // namespace

std::optional<QString> problemIn(conn::Connection& cn)
{
    // 工资管理表 and 工资发放表 are checked without testing that they exist; every other table is skipped
    // when missing.
    for (const TableCheck& check : checks()) {
        // Tables the program makes on first use may be missing.
        if (check.table != u"工资管理表"_s && check.table != u"工资发放表"_s && !Schema::hasTable(cn, check.table))
            continue;
        // The first table with a problem ends the check, so only one message is ever returned.
        if (QString problem = problemInTable(cn, check); !problem.isEmpty())
            return problem;
    }
    return std::nullopt;
}

} // namespace PayrollCheck
