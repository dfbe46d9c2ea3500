/*
 * Stores the tax inputs and reads them back for the computation: each employee's special deduction
 * declarations, opening figures by year, the yearly 60,000 allowance, the cut-off for taxing a
 * bonus separately, and year-end bonuses. Withholding gathers what one month's cumulative
 * withholding needs, for every employee or for one: opening figures, payments and merged bonuses
 * so far, declarations and allowances. It then hands them to WageTax. Tables made after the first
 * schema are checked with Schema::hasTable before reading, so a missing table reads as empty.
 * Writes call Schema::createLaterTables first, run in a transaction, and add an audit entry only
 * when something changed.
 */
#include "core/payroll/TaxDb.h"

#include "core/Connection.h"
#include "core/Schema.h"
#include "core/audit/AuditLog.h"
#include "core/payroll/MonthHistory.h"
#include "core/payroll/PayrollDb.h"

#include <QMap>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;
using SpecialDeductions::Category;
using SpecialDeductions::Declaration;

namespace TaxDb {
namespace {

// Name of the 程序设置 row that holds the cut-off day as yyyy-MM-dd text.
const QString kCutOffSetting = u"单独计税截止日"_s;
// Taxed income of one payment row, summed in SQL: the five earnings less the four insured
// deductions; 房水电, other deductions and the tax itself are not subtracted.
const QString kTaxedIncome = u"(岗位工资 + 补贴 + 加班工资 + 效益工资 + 其它应发 - 养老金 - 失业金 - 医保金 - 公积金)"_s;
// Gross earnings only, for the filing's income and last year's wages in the allowance proposals.
const QString kEarnings = u"(岗位工资 + 补贴 + 加班工资 + 效益工资 + 其它应发)"_s;
// Fifteen columns whose order carries meaning: openingFrom reads them by offset, openingTexts and
// openingDetails pair them by index, and writeOpening binds openingValues in this order.
const QString kOpeningColumns = u"截至月度, 已计月数, 累计收入, 累计养老金, 累计失业金, 累计医保金, 累计公积金, 累计子女教育, "
                                u"累计继续教育, 累计住房贷款利息, 累计住房租金, 累计赡养老人, 累计3岁以下婴幼儿照护, "
                                u"累计个人养老金, 累计已扣税"_s;
// The order bonusFrom reads by index, 0 to 13.
const QString kBonusColumns = u"jjid, zgid, 月度, 发放日期, 金额, 计税方式, 代扣税, 姓名, 单位, 部门, 开户银行, 银行帐号, 记录人, 备注"_s;

int monthFrom(const QString& text)
{
    // 0 stands for no month; callers test for it to skip rows whose 月度 text is not a valid month.
    return PayrollDb::isMonth(text) ? text.toInt() : 0;
}

QString yearMonth(int year, int monthOfYear)
{
    // year * 100 + month as text; month 0 gives a value below every real month of the year, used
    // as "before January" in the string comparisons.
    return QString::number(year * 100 + monthOfYear);
}

QString setting(conn::Connection& cn, const QString& name)
{
    // The settings table is made when first written, so before that every setting reads as empty.
    if (!Schema::hasTable(cn, u"程序设置"_s))
        return {};
    return cn.text(u"SELECT 值 FROM 程序设置 WHERE 名称 = ?"_s, {name});
}

// Reads the opening figures of one row, its column `first` being 截至月度.
WageTax::Opening openingFrom(const conn::StreamRow& row, int first)
{
    WageTax::Opening o;
    o.throughMonth = monthFrom(row.text(first));
    o.months = int(row.integer(first + 1));
    o.earnings = Money::fromCents(row.integer(first + 2));
    // Offsets first+3 to first+6 are 养老金, 失业金, 医保金 and 公积金, in the order of kOpeningColumns.
    for (int i = 0; i < 4; ++i)
        o.insurance[std::size_t(i)] = Money::fromCents(row.integer(first + 3 + i));
    for (int c = 0; c < SpecialDeductions::kCategories; ++c)
        o.special[std::size_t(c)] = Money::fromCents(row.integer(first + 7 + c));
    // The tax is the last column: offset first + 7 + 7 = first + 14.
    o.tax = Money::fromCents(row.integer(first + 7 + SpecialDeductions::kCategories));
    return o;
}

QVariantList openingValues(qint64 employeeId, const WageTax::Opening& o)
{
    // 年度 comes from the year of 截至月度, so a stored row is always filed under the year its opening
    // figures reach into.
    QVariantList values{employeeId, QString::number(MonthHistory::yearOf(o.throughMonth)), QString::number(o.throughMonth),
                        o.months, o.earnings.cents()};
    for (const Money& m : o.insurance)
        values << m.cents();
    for (const Money& m : o.special)
        values << m.cents();
    values << o.tax.cents();
    return values;
}

QStringList openingRefusals(const WageTax::Opening& o)
{
    // An opening without 截至月度 is refused before WageTax::openingProblems sees it.
    if (!o.present())
        return {u"期初累计的截至月度不能为空。"_s};
    return WageTax::openingProblems(o);
}

// Records the yearly allowance of one employee and year (zgid, 年度, 确认人), once.
QString allowanceUpsert(conn::Connection& cn)
{
    // Keyed on zgid and 年度, so granting the same employee and year again leaves one row.
    return cn.dialect().upsert(u"六万元减除"_s, {u"zgid"_s, u"年度"_s}, {u"zgid"_s, u"年度"_s, u"确认人"_s},
                               {u"?"_s, u"?"_s, u"?"_s});
}

void writeOpening(conn::Connection& cn, qint64 employeeId, const WageTax::Opening& o)
{
    // zgid and 年度 followed by the fifteen opening columns: seventeen names, matched by seventeen
    // placeholders and the seventeen values of openingValues.
    const QStringList columns = QStringList{u"zgid"_s, u"年度"_s} + kOpeningColumns.split(u", "_s);
    cn.execute(cn.dialect().upsert(u"期初累计"_s, {u"zgid"_s, u"年度"_s}, columns, QStringList(columns.size(), u"?"_s)),
               openingValues(employeeId, o));
}

std::optional<WageTax::Opening> openingIn(conn::Connection& cn, qint64 employeeId, int year)
{
    std::optional<WageTax::Opening> found;
    // No table means no opening figures for anyone.
    if (!Schema::hasTable(cn, u"期初累计"_s))
        return found;
    cn.stream(u"SELECT "_s + kOpeningColumns + u" FROM 期初累计 WHERE zgid = ? AND 年度 = ?"_s,
              {employeeId, QString::number(year)}, [&](const conn::StreamRow& row) { found = openingFrom(row, 0); });
    return found;
}

// The single figure of before the categories, where the employee has no rows by category.
Money singleFigure(conn::Connection& cn, qint64 employeeId)
{
    if (!Schema::hasTable(cn, u"专项附加扣除"_s))
        return {};
    return Money::fromCents(cn.integer(u"SELECT 每月金额 FROM 专项附加扣除 WHERE zgid = ?"_s, {employeeId}));
}

QList<DeclarationRow> declarationRowsIn(conn::Connection& cn, qint64 employeeId, int thisYear)
{
    QList<DeclarationRow> rows;
    if (Schema::hasTable(cn, u"专项附加扣除明细"_s))
        cn.stream(u"SELECT zxid, 类别, 起始月度, 每月金额, 备注 FROM 专项附加扣除明细 WHERE zgid = ? ORDER BY 起始月度, zxid"_s,
                  {employeeId}, [&](const conn::StreamRow& row) {
                      const std::optional<Category> category = SpecialDeductions::categoryFromName(row.text(1));
                      // A category name not in the list is skipped.
                      if (!category)
                          return; // the restore proof keeps other names out
                      rows << DeclarationRow{row.integer(0),
                                             {*category, monthFrom(row.text(2)), Money::fromCents(row.integer(3))},
                                             row.text(4)};
                  });
    // With no rows by category, the older single figure is offered as one row with key 0, so the
    // caller can tell it was never stored.
    if (rows.isEmpty()) {
        // From January of the year first paid in, so no month already paid loses it.
        const QString firstMonth =
            cn.text(u"SELECT MIN(月度) FROM 工资发放表 WHERE fzgid = ?"_s, {employeeId});
        // MIN over no payments gives nothing that isMonth accepts, so an employee never paid gets
        // January of thisYear.
        const int year = PayrollDb::isMonth(firstMonth) ? MonthHistory::yearOf(firstMonth.toInt()) : thisYear;
        if (const auto carried = SpecialDeductions::carriedOver(singleFigure(cn, employeeId), year, carriedOverCategory()))
            rows << DeclarationRow{0, *carried, carriedOverRemark()};
    }
    // Groups the rows by category in enum order; stable, so within a category the start-month
    // order from the query stays.
    std::stable_sort(rows.begin(), rows.end(), [](const DeclarationRow& a, const DeclarationRow& b) {
        return int(a.declaration.category) < int(b.declaration.category);
    });
    return rows;
}

// Declarations of every employee (or one) that start by `month`, the single figure carried over
// from January of `month`'s year for those without rows.
QHash<qint64, QList<Declaration>> declarationsBy(conn::Connection& cn, int month, qint64 employeeId)
{
    QHash<qint64, QList<Declaration>> result;
    QSet<qint64> withRows;
    // The queries end in WHERE 1 = 1 so this optional condition can always be appended with AND.
    const QString only = employeeId != 0 ? u" AND zgid = ?"_s : QString();
    QVariantList params;
    if (employeeId != 0)
        params << employeeId;
    if (Schema::hasTable(cn, u"专项附加扣除明细"_s))
        cn.stream(u"SELECT zgid, 类别, 起始月度, 每月金额 FROM 专项附加扣除明细 WHERE 1 = 1"_s + only + u" ORDER BY zxid"_s,
                  params, [&](const conn::StreamRow& row) {
                      withRows.insert(row.integer(0));
                      const std::optional<Category> category = SpecialDeductions::categoryFromName(row.text(1));
                      const int from = monthFrom(row.text(2));
                      // Rows with an unknown category or a start month that is no month are
                      // dropped here as well.
                      if (category && from != 0 && from <= month)
                          result[row.integer(0)] << Declaration{*category, from, Money::fromCents(row.integer(3))};
                  });
    if (Schema::hasTable(cn, u"专项附加扣除"_s))
        cn.stream(u"SELECT zgid, 每月金额 FROM 专项附加扣除 WHERE 1 = 1"_s + only, params, [&](const conn::StreamRow& row) {
            // Only employees with no rows by category at all get the single figure.
            if (withRows.contains(row.integer(0)))
                return;
            // The carry-over starts in January of the month's year, so all earlier months of that
            // year count it too.
            if (const auto carried = SpecialDeductions::carriedOver(Money::fromCents(row.integer(1)),
                                                                     MonthHistory::yearOf(month), carriedOverCategory()))
                result[row.integer(0)] << *carried;
        });
    return result;
}

bool yearlyAllowanceIn(conn::Connection& cn, qint64 employeeId, int year)
{
    if (!Schema::hasTable(cn, u"六万元减除"_s))
        return false;
    return cn.exists(u"SELECT 1 FROM 六万元减除 WHERE zgid = ? AND 年度 = ?"_s, {employeeId, QString::number(year)});
}

// ---- What the audit log says of these changes ----

void recordFor(conn::Connection& cn, const QString& table, qint64 employeeId, AuditLog::Action action,
               const AuditLog::Details& details)
{
    // Every entry of these tables is keyed by the employee's id as text and shows the name from
    // the archive.
    AuditLog::record(cn, {table, QString::number(employeeId), action, employeeId,
                          cn.text(u"SELECT 姓名 FROM 基础档案表 WHERE zgid = ?"_s, {employeeId}), details.text()});
}

// The employee's special deductions as one text: "子女教育 202601 2000.00、…".
QString declarationsText(conn::Connection& cn, qint64 employeeId)
{
    // Snapshot of every stored declaration, used by saveDeclarations before and after its writes;
    // the texts differing is what tells it something changed.
    QStringList parts;
    if (Schema::hasTable(cn, u"专项附加扣除明细"_s))
        cn.stream(u"SELECT 类别, 起始月度, 每月金额 FROM 专项附加扣除明细 WHERE zgid = ? ORDER BY zxid"_s, {employeeId},
                  [&](const conn::StreamRow& row) {
                      parts << u"%1 %2 %3"_s.arg(row.text(0), row.text(1), Money::fromCents(row.integer(2)).toString());
                  });
    // The single figure is listed too, so deleting it shows up in the audit entry.
    if (const Money single = singleFigure(cn, employeeId); single != Money())
        parts << u"每月合计 %1"_s.arg(single.toString());
    return parts.join(u"、"_s);
}

// Opening figures as texts, in the order of kOpeningColumns.
QStringList openingTexts(const WageTax::Opening& o)
{
    // Fifteen texts, one per column of kOpeningColumns, so index i names the same figure in both
    // lists.
    QStringList texts{QString::number(o.throughMonth), QString::number(o.months), o.earnings.toString()};
    for (const Money& m : o.insurance)
        texts << m.toString();
    for (const Money& m : o.special)
        texts << m.toString();
    return texts << o.tax.toString();
}

// For a change each figure that changed; for an addition or a deletion every figure but zeros.
AuditLog::Details openingDetails(int year, const std::optional<WageTax::Opening>& before,
                                 const std::optional<WageTax::Opening>& after)
{
    // The same fifteen names as openingTexts, paired by index.
    const QStringList columns = kOpeningColumns.split(u", "_s);
    AuditLog::Details details;
    details.value(u"年度"_s, QString::number(year));
    if (before && after) {
        const QStringList old = openingTexts(*before), now = openingTexts(*after);
        for (qsizetype i = 0; i < columns.size(); ++i)
            details.change(columns.at(i), old.at(i), now.at(i));
        return details;
    }
    const QStringList texts = openingTexts(before ? *before : *after);
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (texts.at(i) != u"0"_s && texts.at(i) != u"0.00"_s)
            details.value(columns.at(i), texts.at(i));
    return details;
}

// Writes the opening figures of the year of their 截至月度, with their entry; nothing when they
// are as stored.
void saveOpening(conn::Connection& cn, qint64 employeeId, const WageTax::Opening& o)
{
    // The year comes from 截至月度. An opening moved to another year writes a new row, and that
    // employee's row for the old year stays.
    const int year = MonthHistory::yearOf(o.throughMonth);
    const std::optional<WageTax::Opening> before = openingIn(cn, employeeId, year);
    // Comparing texts compares every figure, so an unchanged save writes nothing and adds no audit
    // entry.
    if (before && openingTexts(*before) == openingTexts(o))
        return;
    writeOpening(cn, employeeId, o);
    recordFor(cn, u"期初累计"_s, employeeId, before ? AuditLog::Action::Change : AuditLog::Action::Add,
              openingDetails(year, before, o));
}

// The employees granted the yearly allowance of the year.
QSet<qint64> allowancesIn(conn::Connection& cn, int year)
{
    QSet<qint64> employees;
    if (Schema::hasTable(cn, u"六万元减除"_s))
        cn.stream(u"SELECT zgid FROM 六万元减除 WHERE 年度 = ?"_s, {QString::number(year)},
                  [&](const conn::StreamRow& row) { employees.insert(row.integer(0)); });
    return employees;
}

void recordAllowance(conn::Connection& cn, qint64 employeeId, int year, bool granted)
{
    recordFor(cn, u"六万元减除"_s, employeeId, granted ? AuditLog::Action::Add : AuditLog::Action::Delete,
              AuditLog::Details().value(u"年度"_s, QString::number(year)));
}

QDate cutOffIn(conn::Connection& cn)
{
    const QDate day = QDate::fromString(setting(cn, kCutOffSetting), u"yyyy-MM-dd"_s);
    // A missing or unreadable setting falls back to BonusTax::defaultCutOff.
    return day.isValid() ? day : BonusTax::defaultCutOff();
}

bool separateUsedIn(conn::Connection& cn, qint64 employeeId, int year)
{
    if (!Schema::hasTable(cn, u"全年一次性奖金"_s))
        return false;
    // 月度 is compared as text from month 01 to month 12 of the year; only bonuses taxed separately
    // count.
    return cn.exists(u"SELECT 1 FROM 全年一次性奖金 WHERE zgid = ? AND 计税方式 = ? AND 月度 >= ? AND 月度 <= ?"_s,
                   {employeeId, methodName(BonusTax::Method::Separate), yearMonth(year, 1), yearMonth(year, 12)});
}

// The employee's year as the bonus comparison needs it: the months paid so far (payments and
// merged bonuses, after any opening figures), and the months after the last one expected as the
// standing records stand.
WageTax::Year yearFor(conn::Connection& cn, qint64 employeeId, int year)
{
    // Opening figures, the allowance, and the declarations that start by December feed
    // WageTax::Year. The months are taken only after any opening figures, since those already
    // cover the earlier ones.
    WageTax::Year y;
    if (const auto o = openingIn(cn, employeeId, year))
        y.opening = *o;
    y.yearlyAllowance = yearlyAllowanceIn(cn, employeeId, year);
    y.declarations = declarationsBy(cn, yearMonth(year, 12).toInt(), employeeId).value(employeeId);
    // Without opening figures, month 00 takes every month of the year.
    const QString after = y.opening.present() ? QString::number(y.opening.throughMonth) : yearMonth(year, 0);
    QMap<int, Money> months;
    cn.stream(u"SELECT 月度, SUM("_s + kTaxedIncome +
                  u") FROM 工资发放表 WHERE fzgid = ? AND 月度 > ? AND 月度 <= ? GROUP BY 月度"_s,
              {employeeId, after, yearMonth(year, 12)},
              [&](const conn::StreamRow& row) { months[monthFrom(row.text(0))] += Money::fromCents(row.integer(1)); });
    if (Schema::hasTable(cn, u"全年一次性奖金"_s))
        cn.stream(u"SELECT 月度, SUM(金额) FROM 全年一次性奖金 WHERE zgid = ? AND 计税方式 = ? AND 月度 > ? AND 月度 <= ? "
                  u"GROUP BY 月度"_s,
                  {employeeId, methodName(BonusTax::Method::Merged), after, yearMonth(year, 12)},
                  [&](const conn::StreamRow& row) { months[monthFrom(row.text(0))] += Money::fromCents(row.integer(1)); });
    // Rows whose 月度 is no valid month were keyed 0 by monthFrom; they are dropped.
    months.remove(0);
    // What one more month would pay, as the employee's standing records stand now; several records
    // are added together.
    const Money expected = Money::fromCents(
        cn.integer(u"SELECT COALESCE(SUM("_s + kTaxedIncome + u"), 0) FROM 工资管理表 WHERE gzgid = ?"_s, {employeeId}));
    // The projection starts after the later of the last paid month and the opening's 截至月度. With
    // neither, it starts after month 00, so January to December are all expected.
    int last = std::max(months.isEmpty() ? 0 : months.lastKey(), y.opening.throughMonth);
    if (last == 0)
        last = yearMonth(year, 0).toInt();
    // Paid through month 4 adds eight expected months, 5 to 12; with no standing record (expected
    // zero) nothing is projected.
    if (expected != Money())
        for (int m = last + 1; m <= yearMonth(year, 12).toInt(); ++m)
            months.insert(m, expected);
    for (auto it = months.cbegin(); it != months.cend(); ++it)
        y.months << WageTax::PaidMonth{it.key(), it.value()};
    return y;
}

BonusPlan planIn(conn::Connection& cn, qint64 employeeId, int month, const QDate& paid, Money amount)
{
    BonusPlan plan;
    const int year = MonthHistory::yearOf(month);
    // Only one separately taxed bonus is allowed per year, so a used one rules out the separate
    // method. So does a payment day after the cut-off.
    plan.separateUsed = separateUsedIn(cn, employeeId, year);
    // The cut-off day is read from the settings, so changing it changes what a new plan allows.
    plan.separateAllowed = BonusTax::separateAllowed(paid, cutOffIn(cn)) && !plan.separateUsed;
    // The comparison is told whether the separate method may be chosen, so it can pick only
    // between what is allowed.
    plan.comparison = BonusTax::compare(yearFor(cn, employeeId, year), month, amount, plan.separateAllowed);
    plan.deadRange = BonusTax::deadRangeOf(amount);
    return plan;
}

// What is wrong with a bonus before it is written; empty when nothing.
QString bonusProblem(conn::Connection& cn, const Bonus& b)
{
    // Checks run in this order and the first failure is returned, so a bonus is refused for one
    // reason at a time.
    if (!MonthHistory::isMonth(b.month))
        return u"月度“%1”不是有效的月份。"_s.arg(b.month);
    if (b.amount <= Money() || !b.amount.withinCeiling())
        return u"奖金金额应大于 0 且不超过 ¥1,000,000,000.00。"_s;
    if (!cn.exists(u"SELECT 1 FROM 基础档案表 WHERE zgid = ?"_s, {b.employeeId}))
        return u"该职工不在基础档案中。"_s;
    // The cut-off and the once-a-year rule apply only to separate taxation; a merged bonus passes
    // them.
    if (b.method == BonusTax::Method::Separate) {
        if (!BonusTax::separateAllowed(b.paid, cutOffIn(cn)))
            return u"发放日期在单独计税截止日 %1 之后，只能并入综合所得。"_s.arg(cutOffIn(cn).toString(u"yyyy-MM-dd"_s));
        if (separateUsedIn(cn, b.employeeId, MonthHistory::yearOf(b.month)))
            return u"该职工 %1 年已有一笔单独计税的全年一次性奖金，一年只能单独计税一次。"_s.arg(MonthHistory::yearOf(b.month));
    }
    return {};
}

Bonus bonusFrom(const conn::StreamRow& row)
{
    Bonus b;
    b.rowId = row.integer(0);
    b.employeeId = row.integer(1);
    b.month = monthFrom(row.text(2));
    b.paid = QDate::fromString(row.text(3), u"yyyy-MM-dd"_s);
    b.amount = Money::fromCents(row.integer(4));
    // A method text matching neither name is read as merged.
    b.method = methodFromName(row.text(5)).value_or(BonusTax::Method::Merged);
    b.tax = Money::fromCents(row.integer(6));
    b.name = row.text(7);
    b.unit = row.text(8);
    b.department = row.text(9);
    b.bank = row.text(10);
    b.account = row.text(11);
    b.recorder = row.text(12);
    b.remark = row.text(13);
    return b;
}

AuditLog::Details bonusDetails(const Bonus& b)
{
    AuditLog::Details details;
    details.value(u"月度"_s, QString::number(b.month)).value(u"发放日期"_s, b.paid.toString(u"yyyy-MM-dd"_s));
    details.value(u"金额"_s, b.amount.toString()).value(u"计税方式"_s, methodName(b.method));
    details.value(u"代扣税"_s, b.tax.toString()).value(u"备注"_s, b.remark);
    return details;
}

// Takes the bonus by value: the texts and the tax it fills in do not reach the caller.
qint64 writeBonus(conn::Connection& cn, Bonus b)
{
    // The bonus table is made when first written.
    Schema::createLaterTables(cn);
    // The texts the bank list and payslips show, from the standing record, else the archive.
    bool found = false;
    auto take = [&](const conn::StreamRow& row) {
        found = true;
        b.name = row.text(0);
        b.unit = row.text(1);
        b.department = row.text(2);
        b.bank = row.text(3);
        b.account = row.text(4);
    };
    // The first standing record by key gives the texts. Without one, the archive gives name, unit
    // and department, and bank and account stay empty. If neither holds the employee, the texts
    // stay as passed in.
    cn.stream(u"SELECT 姓名, 单位, 部门, 开户银行, 银行帐号 FROM 工资管理表 WHERE gzgid = ? ORDER BY gzid LIMIT 1"_s,
              {b.employeeId}, take);
    if (!found)
        cn.stream(u"SELECT 姓名, 单位, 部门, '', '' FROM 基础档案表 WHERE zgid = ?"_s, {b.employeeId}, take);
    // The tax is always computed here, so a tax set by the caller is replaced.
    if (b.method == BonusTax::Method::Separate)
        b.tax = BonusTax::separateTax(b.amount);
    else
        b.tax = Withholding(cn, b.month, {b.employeeId, 0, false}).taxOn(b.employeeId, b.amount);
    cn.execute(u"INSERT INTO 全年一次性奖金 (zgid, 月度, 发放日期, 金额, 计税方式, 代扣税, 姓名, 单位, 部门, 开户银行, 银行帐号, "
               u"记录人, 备注) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
               {b.employeeId, QString::number(b.month), b.paid.toString(u"yyyy-MM-dd"_s), b.amount.cents(),
                methodName(b.method), Money::checkedItem(b.tax.cents(), u"代扣税"_s).cents(), b.name, b.unit,
                b.department, b.bank, b.account, b.recorder, b.remark});
    // The new row's key is both the audit entry's key and the result.
    const qint64 rowId = cn.lastInsertId();
    AuditLog::record(cn, {u"全年一次性奖金"_s, QString::number(rowId), AuditLog::Action::Add, b.employeeId, b.name,
                          bonusDetails(b).text()});
    return rowId;
}

} // namespace

Category carriedOverCategory()
{
    // Shared by declarationRowsIn and declarationsBy, so the carried-over row shown to the
    // operator and the one the computation uses have the same category.
    return Category::ChildEducation;
}

QString carriedOverRemark()
{
    // Shown as the remark of the carried-over row, which has key 0.
    return u"由原“专项附加扣除”转入，类别请核对"_s;
}

// ---- Special additional deductions ----

QList<DeclarationRow> declarationRows(qint64 employeeId, int thisYear)
{
    conn::Session cn;
    return declarationRowsIn(*cn, employeeId, thisYear);
}

bool hasDeclarationRows(qint64 employeeId)
{
    conn::Session cn;
    // A missing table counts as no rows; the carried-over single figure is never a stored row and
    // does not count.
    return Schema::hasTable(*cn, u"专项附加扣除明细"_s) &&
           cn->exists(u"SELECT 1 FROM 专项附加扣除明细 WHERE zgid = ?"_s, {employeeId});
}

void saveDeclarations(qint64 employeeId, const QList<DeclarationRow>& rows)
{
    QList<Declaration> declarations;
    for (const DeclarationRow& row : rows)
        declarations << row.declaration;
    // Checked before any connection is opened: one problem refuses the whole list, and the
    // messages are joined line by line.
    if (const QStringList problems = SpecialDeductions::problems(declarations); !problems.isEmpty())
        throw TaxInputRefused(problems.join(u"\n"_s));
    conn::Session cn;
    cn->inTransaction([&] {
        Schema::createLaterTables(*cn);
        const QString before = declarationsText(*cn, employeeId);
        // The employee's rows are replaced as a whole, so a row left out of `rows` is deleted.
        cn->execute(u"DELETE FROM 专项附加扣除明细 WHERE zgid = ?"_s, {employeeId});
        // The single figure goes too; otherwise deleting every row later would bring it back
        // through the carry-over in declarationRowsIn and declarationsBy.
        cn->execute(u"DELETE FROM 专项附加扣除 WHERE zgid = ?"_s, {employeeId});
        for (const DeclarationRow& row : rows)
            cn->execute(u"INSERT INTO 专项附加扣除明细 (zgid, 类别, 起始月度, 每月金额, 备注) VALUES (?, ?, ?, ?, ?)"_s,
                        {employeeId, SpecialDeductions::categoryName(row.declaration.category),
                         QString::number(row.declaration.fromMonth), row.declaration.monthly.cents(), row.remark});
        const QString after = declarationsText(*cn, employeeId);
        // Add when there was nothing, delete when nothing is left, change otherwise; no entry when
        // the texts are equal.
        if (after != before)
            recordFor(*cn, u"专项附加扣除明细"_s, employeeId,
                      before.isEmpty() ? AuditLog::Action::Add
                                       : (after.isEmpty() ? AuditLog::Action::Delete : AuditLog::Action::Change),
                      AuditLog::Details().changeOrValue(u"专项附加扣除"_s, before, after));
    });
}

// ---- Opening figures ----

std::optional<WageTax::Opening> opening(qint64 employeeId, int year)
{
    conn::Session cn;
    return openingIn(*cn, employeeId, year);
}

void setOpening(qint64 employeeId, const WageTax::Opening& o)
{
    // Refused with the messages as they stand, with no row number, since the list holds one
    // opening.
    setOpenings({{employeeId, o}});
}

void setOpenings(const QList<std::pair<qint64, WageTax::Opening>>& openings)
{
    QStringList refused;
    // Every opening is checked before anything is written, so one refusal keeps all of them out.
    for (qsizetype i = 0; i < openings.size(); ++i)
        if (const QStringList problems = openingRefusals(openings.at(i).second); !problems.isEmpty())
            refused << (openings.size() == 1 ? problems.join(u"\n"_s)
                                             : u"第 %1 行：%2"_s.arg(i + 1).arg(problems.join(u"；"_s)));
    if (!refused.isEmpty())
        throw TaxInputRefused(refused.join(u"\n"_s));
    conn::Session cn;
    // All openings go in one transaction, each through saveOpening, which writes and records only
    // the ones that differ.
    cn->inTransaction([&] {
        Schema::createLaterTables(*cn);
        for (const auto& [employeeId, o] : openings)
            saveOpening(*cn, employeeId, o);
    });
}

// Returns the refused rows as (row number from 1, reason); when any row is refused nothing is
// saved, and the list says why.
QList<std::pair<int, QString>> importOpenings(const QList<OpeningRow>& rows)
{
    QList<std::pair<int, QString>> refused;
    conn::Session cn;
    cn->inTransaction([&] {
        // Exclusive for the bulk work, so other writers wait while the whole file is checked and
        // saved.
        cn->lockForTransaction(conn::Connection::Exclusive::BulkWork);
        QList<std::pair<qint64, WageTax::Opening>> openings;
        QSet<QString> seen;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const OpeningRow& row = rows.at(i);
            const int line = int(i + 1);
            // A 编号 held by several employees resolves to the lowest key.
            const qint64 employeeId =
                cn->integer(u"SELECT zgid FROM 基础档案表 WHERE 编号 = ? ORDER BY zgid LIMIT 1"_s, {row.number});
            if (row.number.isEmpty() || employeeId == 0) {
                refused << std::pair{line, u"编号“%1”不在基础档案中"_s.arg(row.number)};
                continue;
            }
            // The first row of a 编号 is kept and each later one is refused, which then stops the
            // whole import.
            if (seen.contains(row.number)) {
                refused << std::pair{line, u"编号“%1”在本表中重复"_s.arg(row.number)};
                continue;
            }
            seen.insert(row.number);
            if (const QStringList problems = openingRefusals(row.opening); !problems.isEmpty()) {
                refused << std::pair{line, problems.join(u"；"_s)};
                continue;
            }
            openings << std::pair{employeeId, row.opening};
        }
        // Returns from the transaction's function with nothing written.
        if (!refused.isEmpty())
            return;
        Schema::createLaterTables(*cn);
        for (const auto& [employeeId, o] : openings)
            saveOpening(*cn, employeeId, o);
        // One import entry with the count, besides the entry saveOpening writes for each employee
        // that changed.
        AuditLog::record(*cn, {u"期初累计"_s, {}, AuditLog::Action::Import, 0, {}, u"%1 人"_s.arg(openings.size())});
    });
    return refused;
}

void deleteOpening(qint64 employeeId, int year)
{
    conn::Session cn;
    cn->inTransaction([&] {
        const std::optional<WageTax::Opening> before = openingIn(*cn, employeeId, year);
        // Nothing stored for that year: no delete and no audit entry.
        if (!before)
            return;
        cn->execute(u"DELETE FROM 期初累计 WHERE zgid = ? AND 年度 = ?"_s, {employeeId, QString::number(year)});
        recordFor(*cn, u"期初累计"_s, employeeId, AuditLog::Action::Delete, openingDetails(year, before, std::nullopt));
    });
}

// ---- The 60,000 rule ----

bool yearlyAllowance(qint64 employeeId, int year)
{
    conn::Session cn;
    return yearlyAllowanceIn(*cn, employeeId, year);
}

void setYearlyAllowance(qint64 employeeId, int year, bool on, const QString& recorder)
{
    conn::Session cn;
    // Made before the transaction, so the check and the upsert below find the table.
    Schema::createLaterTables(*cn);
    cn->inTransaction([&] {
        const bool before = yearlyAllowanceIn(*cn, employeeId, year);
        if (on)
            cn->execute(allowanceUpsert(*cn), {employeeId, QString::number(year), recorder});
        else
            cn->execute(u"DELETE FROM 六万元减除 WHERE zgid = ? AND 年度 = ?"_s, {employeeId, QString::number(year)});
        // An entry only when the state flips; granting what is already granted, or withdrawing
        // what is not, records nothing.
        if (before != on)
            recordAllowance(*cn, employeeId, year, on);
    });
}

QList<Proposal> proposals(int year)
{
    QList<Proposal> result;
    QHash<qint64, qsizetype> at;
    // The proposals for a year are based on the year before it.
    const QString last = QString::number(year - 1);
    conn::Session cn;
    // Every employee with a standing record, once, in 编号 order.
    cn->stream(u"SELECT a.zgid, a.编号, a.姓名, a.单位 FROM 基础档案表 a WHERE a.zgid IN (SELECT gzgid FROM 工资管理表) "
               u"ORDER BY a.编号, a.zgid"_s,
               {}, [&](const conn::StreamRow& row) {
                   Proposal p;
                   p.employeeId = row.integer(0);
                   p.number = row.text(1);
                   p.name = row.text(2);
                   p.unit = row.text(3);
                   at.insert(p.employeeId, result.size());
                   result << p;
               });
    // Each month of last year with a payment is marked declared, and its gross earnings (before
    // insurance) are added up.
    cn->stream(u"SELECT fzgid, 月度, SUM("_s + kEarnings +
                   u") FROM 工资发放表 WHERE 月度 >= ? AND 月度 <= ? GROUP BY fzgid, 月度"_s,
               {QString(last + u"01"_s), QString(last + u"12"_s)}, [&](const conn::StreamRow& row) {
                   const auto found = at.constFind(row.integer(0));
                   const int month = monthFrom(row.text(1));
                   // Payments of employees without a standing record, or whose 月度 is no month, are
                   // ignored.
                   if (found == at.cend() || month == 0)
                       return;
                   WageTax::LastYear& y = result[*found].lastYear;
                   y.declared[std::size_t(MonthHistory::monthOfYear(month) - 1)] = true;
                   y.grossWages += Money::fromCents(row.integer(2));
               });
    // Months covered by last year's opening figures were declared by the company too, when every
    // month up to them was counted.
    if (Schema::hasTable(*cn, u"期初累计"_s))
        cn->stream(u"SELECT zgid, "_s + kOpeningColumns + u" FROM 期初累计 WHERE 年度 = ?"_s, {last},
                   [&](const conn::StreamRow& row) {
                       const auto found = at.constFind(row.integer(0));
                       if (found == at.cend())
                           return;
                       const WageTax::Opening o = openingFrom(row, 1);
                       WageTax::LastYear& y = result[*found].lastYear;
                       y.grossWages += o.earnings;
                       // Opening figures that count as many months as they reach (through month 6
                       // with 6 months counted) mark months 1 to 6 declared. With fewer counted,
                       // none are marked, though their earnings still count.
                       if (o.present() && o.months >= MonthHistory::monthOfYear(o.throughMonth))
                           for (int m = 0; m < MonthHistory::monthOfYear(o.throughMonth); ++m)
                               y.declared[std::size_t(m)] = true;
                   });
    if (Schema::hasTable(*cn, u"全年一次性奖金"_s))
        cn->stream(u"SELECT zgid, SUM(金额) FROM 全年一次性奖金 WHERE 月度 >= ? AND 月度 <= ? GROUP BY zgid"_s,
                   {QString(last + u"01"_s), QString(last + u"12"_s)}, [&](const conn::StreamRow& row) {
                       if (const auto found = at.constFind(row.integer(0)); found != at.cend())
                           result[*found].lastYear.bonuses += Money::fromCents(row.integer(1));
                   });
    if (Schema::hasTable(*cn, u"六万元减除"_s))
        cn->stream(u"SELECT zgid FROM 六万元减除 WHERE 年度 = ?"_s, {QString::number(year)}, [&](const conn::StreamRow& row) {
            if (const auto found = at.constFind(row.integer(0)); found != at.cend())
                result[*found].flagged = true;
        });
    // WageTax judges eligibility from last year's declared months, wages and bonuses.
    for (Proposal& p : result)
        p.eligibility = WageTax::yearlyAllowanceEligibility(p.lastYear);
    return result;
}

// Replaces the whole set of employees granted the year: those left out of `employees` lose it.
void confirmYearlyAllowance(int year, const QList<qint64>& employees, const QString& recorder)
{
    conn::Session cn;
    cn->inTransaction([&] {
        Schema::createLaterTables(*cn);
        const QSet<qint64> before = allowancesIn(*cn, year);
        cn->execute(u"DELETE FROM 六万元减除 WHERE 年度 = ?"_s, {QString::number(year)});
        for (const qint64 employeeId : employees)
            cn->execute(allowanceUpsert(*cn), {employeeId, QString::number(year), recorder});
        QSet<qint64> after;
        // A key listed twice is recorded once; the upsert keeps a single row too.
        for (const qint64 employeeId : employees)
            if (!after.contains(employeeId)) {
                after.insert(employeeId);
                if (!before.contains(employeeId))
                    recordAllowance(*cn, employeeId, year, true);
            }
        QList<qint64> withdrawn(before.cbegin(), before.cend());
        // Withdrawals are recorded in ascending key order, so the log does not depend on the order
        // of the set.
        std::sort(withdrawn.begin(), withdrawn.end());
        for (const qint64 employeeId : std::as_const(withdrawn))
            if (!after.contains(employeeId))
                recordAllowance(*cn, employeeId, year, false);
    });
}

// ---- The year-end bonus ----

QDate separateCutOff()
{
    conn::Session cn;
    return cutOffIn(*cn);
}

void setSeparateCutOff(const QDate& day)
{
    // Refused before any connection is opened.
    if (!day.isValid())
        throw TaxInputRefused(u"单独计税截止日期不是有效的日期。"_s);
    conn::Session cn;
    Schema::createLaterTables(*cn);
    cn->inTransaction([&] {
        const QString before = setting(*cn, kCutOffSetting);
        const QString after = day.toString(u"yyyy-MM-dd"_s);
        // The same day as stored writes nothing and records nothing.
        if (before == after)
            return;
        cn->execute(cn->dialect().upsert(u"程序设置"_s, {u"名称"_s}, {u"名称"_s, u"值"_s}, {u"?"_s, u"?"_s}),
                    {kCutOffSetting, after});
        AuditLog::record(*cn, {u"程序设置"_s, kCutOffSetting, before.isEmpty() ? AuditLog::Action::Add : AuditLog::Action::Change,
                               0, {}, AuditLog::Details().changeOrValue(u"值"_s, before, after).text()});
    });
}

QString methodName(BonusTax::Method method)
{
    // These texts are what 计税方式 holds and what the queries compare against, so rows stored under
    // another text match neither method.
    return method == BonusTax::Method::Separate ? u"单独计税"_s : u"并入综合所得"_s;
}

std::optional<BonusTax::Method> methodFromName(const QString& name)
{
    // Exact match only; no trimming.
    if (name == methodName(BonusTax::Method::Separate))
        return BonusTax::Method::Separate;
    if (name == methodName(BonusTax::Method::Merged))
        return BonusTax::Method::Merged;
    return std::nullopt;
}

BonusPlan planBonus(qint64 employeeId, int month, const QDate& paid, Money amount)
{
    conn::Session cn;
    return planIn(*cn, employeeId, month, paid, amount);
}

qint64 addBonus(Bonus bonus)
{
    conn::Session cn;
    qint64 rowId = 0;
    // The checks and the write share one transaction, so a refusal thrown here leaves nothing
    // written.
    cn->inTransaction([&] {
        if (const QString problem = bonusProblem(*cn, bonus); !problem.isEmpty())
            throw TaxInputRefused(problem);
        rowId = writeBonus(*cn, bonus);
    });
    return rowId;
}

// Every row shares the month, payment day and recorder. Rows are refused for an unknown or
// repeated 编号 or a failed check, and any refusal saves nothing. The result counts the added
// bonuses and their total.
BonusImport importBonuses(const QList<BonusRow>& rows, int month, const QDate& paid, const QString& recorder)
{
    BonusImport result;
    conn::Session cn;
    cn->inTransaction([&] {
        cn->lockForTransaction(conn::Connection::Exclusive::BulkWork);
        QSet<QString> seen;
        QList<Bonus> bonuses;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const BonusRow& row = rows.at(i);
            const int line = int(i + 1);
            Bonus b;
            b.month = month;
            b.paid = paid;
            b.amount = row.amount;
            b.recorder = recorder;
            const qint64 employeeId =
                cn->integer(u"SELECT zgid FROM 基础档案表 WHERE 编号 = ? ORDER BY zgid LIMIT 1"_s, {row.number});
            if (row.number.trimmed().isEmpty() || employeeId == 0) {
                result.refused << std::pair{line, u"编号“%1”不在基础档案中"_s.arg(row.number)};
                continue;
            }
            b.employeeId = employeeId;
            if (seen.contains(row.number)) {
                result.refused << std::pair{line, u"编号“%1”在本表中重复"_s.arg(row.number)};
                continue;
            }
            seen.insert(row.number);
            // Checked as merged first, so the separate rules do not refuse the row; the method is
            // chosen afterwards.
            b.method = BonusTax::Method::Merged;
            if (const QString problem = bonusProblem(*cn, b); !problem.isEmpty()) {
                result.refused << std::pair{line, problem};
                continue;
            }
            // Takes whichever method the comparison finds cheaper. The comparison sees only
            // bonuses already stored, and a repeated 编号 is refused, so each employee has one bonus
            // in the file.
            b.method = planIn(*cn, b.employeeId, month, paid, b.amount).comparison.cheaper;
            bonuses << b;
        }
        if (!result.refused.isEmpty())
            return;
        // Written only after every row passed, each with its tax computed by writeBonus.
        for (const Bonus& b : bonuses) {
            writeBonus(*cn, b);
            ++result.added;
            result.total += b.amount;
        }
        // The import entry is keyed by the month and names the count and the total.
        AuditLog::record(*cn, {u"全年一次性奖金"_s, QString::number(month), AuditLog::Action::Import, 0, {},
                               u"%1 人，金额合计 %2"_s.arg(result.added).arg(result.total.toString())});
    });
    return result;
}

void deleteBonus(qint64 rowId)
{
    conn::Session cn;
    // No table means no bonus to delete.
    if (!Schema::hasTable(*cn, u"全年一次性奖金"_s))
        return;
    cn->inTransaction([&] {
        std::optional<Bonus> before;
        cn->stream(u"SELECT "_s + kBonusColumns + u" FROM 全年一次性奖金 WHERE jjid = ?"_s, {rowId},
                   [&](const conn::StreamRow& row) { before = bonusFrom(row); });
        // An unknown key writes nothing and records nothing.
        if (!before)
            return;
        cn->execute(u"DELETE FROM 全年一次性奖金 WHERE jjid = ?"_s, {rowId});
        AuditLog::record(*cn, {u"全年一次性奖金"_s, QString::number(rowId), AuditLog::Action::Delete, before->employeeId,
                               before->name, bonusDetails(*before).text()});
    });
}

QList<Bonus> bonusesOfMonth(int month)
{
    QList<Bonus> result;
    conn::Session cn;
    if (!Schema::hasTable(*cn, u"全年一次性奖金"_s))
        return result;
    cn->stream(u"SELECT "_s + kBonusColumns + u" FROM 全年一次性奖金 WHERE 月度 = ? ORDER BY jjid"_s,
               {QString::number(month)}, [&](const conn::StreamRow& row) { result << bonusFrom(row); });
    return result;
}

// ---- The filing of a month ----

namespace {

void readArchive(conn::Connection& cn, std::vector<FilingRow>& rows, const QHash<qint64, qsizetype>& at)
{
    // One pass over the archive: the employees paid are most of it.
    cn.stream(u"SELECT zgid, 编号, 姓名, 身份证号, 出生日期, 性别 FROM 基础档案表"_s, {},
              [&](const conn::StreamRow& row) {
                  // Only the employees being filed are filled; the rest of the archive is passed
                  // over.
                  const auto found = at.constFind(row.integer(0));
                  if (found == at.cend())
                      return;
                  FilingRow& r = rows[std::size_t(*found)];
                  r.number = row.text(1);
                  r.name = row.text(2);
                  r.idNumber = row.text(3);
                  r.birthDate = row.text(4);
                  r.sex = row.text(5);
              });
    // Ordered by 编号 and then key. A row whose employee is missing from the archive keeps an empty
    // 编号 and sorts first.
    std::stable_sort(rows.begin(), rows.end(), [](const FilingRow& a, const FilingRow& b) {
        return std::pair(a.number, a.employeeId) < std::pair(b.number, b.employeeId);
    });
}

} // namespace

// One row per employee paid or given a merged bonus in the month. It carries gross income and the
// four insurance sums, the special deductions accumulated for the year, and the archive's identity
// fields.
std::vector<FilingRow> filingRows(int month)
{
    std::vector<FilingRow> rows;
    QHash<qint64, qsizetype> at;
    const QString monthText = QString::number(month);
    conn::Session cn;
    // Finds the employee's row or appends one; the returned reference is used at once, before any
    // later push_back.
    auto rowOf = [&](qint64 employeeId, const QString& name) -> FilingRow& {
        const auto found = at.constFind(employeeId);
        if (found != at.cend())
            return rows[std::size_t(*found)];
        at.insert(employeeId, qsizetype(rows.size()));
        FilingRow r;
        r.employeeId = employeeId;
        r.name = name;
        rows.push_back(r);
        return rows.back();
    };
    // MIN(姓名) picks one name when the month's payments of an employee differ in it.
    cn->stream(u"SELECT fzgid, MIN(姓名), SUM("_s + kEarnings +
                   u"), SUM(养老金), SUM(失业金), SUM(医保金), SUM(公积金) FROM 工资发放表 WHERE 月度 = ? GROUP BY fzgid"_s,
               {monthText}, [&](const conn::StreamRow& row) {
                   FilingRow& r = rowOf(row.integer(0), row.text(1));
                   r.income += Money::fromCents(row.integer(2));
                   for (int i = 0; i < 4; ++i)
                       r.insurance[std::size_t(i)] += Money::fromCents(row.integer(3 + i));
               });
    if (Schema::hasTable(*cn, u"全年一次性奖金"_s))
        cn->stream(u"SELECT zgid, MIN(姓名), SUM(金额) FROM 全年一次性奖金 WHERE 月度 = ? AND 计税方式 = ? GROUP BY zgid"_s,
                   {monthText, methodName(BonusTax::Method::Merged)}, [&](const conn::StreamRow& row) {
                       // A merged bonus adds to the income; an employee paid only such a bonus
                       // gets a row of their own.
                       rowOf(row.integer(0), row.text(1)).income += Money::fromCents(row.integer(2));
                   });
    const Withholding withholding(*cn, month);
    for (FilingRow& r : rows) {
        // Summed from the first counted month through `month`, then the opening's special
        // deductions added for the months before it. With figures through month 3, months 4 onward
        // come from the declarations and 1 to 3 from the opening.
        r.cumulativeSpecial = SpecialDeductions::cumulative(withholding.declarations(r.employeeId),
                                                            withholding.firstCountedMonth(r.employeeId), month);
        const WageTax::Opening o = withholding.openingOf(r.employeeId);
        for (std::size_t c = 0; c < r.cumulativeSpecial.size(); ++c)
            r.cumulativeSpecial[c] += o.special[c];
    }
    readArchive(*cn, rows, at);
    return rows;
}

// One row per bonus taxed separately in the month, in the order entered, with the bonus as income;
// no table means no rows.
std::vector<FilingRow> bonusFilingRows(int month)
{
    std::vector<FilingRow> rows;
    QHash<qint64, qsizetype> at;
    conn::Session cn;
    if (!Schema::hasTable(*cn, u"全年一次性奖金"_s))
        return rows;
    cn->stream(u"SELECT zgid, 姓名, 金额 FROM 全年一次性奖金 WHERE 月度 = ? AND 计税方式 = ? ORDER BY jjid"_s,
               {QString::number(month), methodName(BonusTax::Method::Separate)}, [&](const conn::StreamRow& row) {
                   FilingRow r;
                   r.employeeId = row.integer(0);
                   r.name = row.text(1);
                   r.income = Money::fromCents(row.integer(2));
                   at.insert(r.employeeId, qsizetype(rows.size()));
                   rows.push_back(r);
               });
    readArchive(*cn, rows, at);
    return rows;
}

// ---- The cumulative withholding of one month ----

Withholding::Withholding(conn::Connection& cn, int month, const Scope& scope) : m_month(month)
{
    const QString yearText = QString::number(MonthHistory::yearOf(month));
    const QString first = yearText + u"01"_s;
    const QString monthText = QString::number(month);
    // Appends to the end of the SQL and of the parameters, so it must be called after the
    // parameters already bound.
    auto employeeCondition = [&](const QString& column, QString& sql, QVariantList& params) {
        if (scope.employeeId != 0) {
            sql += u" AND "_s + column + u" = ?"_s;
            params << scope.employeeId;
        }
    };

    // Opening figures count for the months after them.
    const bool openingTable = Schema::hasTable(cn, u"期初累计"_s);
    if (openingTable) {
        // Only opening figures of the month's year that end before it; figures ending in or after
        // the month are not counted.
        QString sql = u"SELECT zgid, "_s + kOpeningColumns + u" FROM 期初累计 WHERE 年度 = ? AND 截至月度 < ?"_s;
        QVariantList params{yearText, monthText};
        employeeCondition(u"zgid"_s, sql, params);
        cn.stream(sql, params, [&](const conn::StreamRow& row) {
            const WageTax::Opening o = openingFrom(row, 1);
            // Opening figures without 截至月度 are left out, which keeps every payment of such an
            // employee counted.
            if (o.present())
                m_openings.insert(row.integer(0), o);
        });
    }
    // The payments and merged bonuses so far, less the months the opening figures cover.
    const bool withOpenings = !m_openings.isEmpty();
    auto openingJoin = [&](const QString& column) {
        // The join's placeholders come before the WHERE clause in the text, which is why their
        // parameters are bound first below.
        return withOpenings ? u" LEFT JOIN 期初累计 o ON o.zgid = %1 AND o.年度 = ? AND o.截至月度 < ?"_s.arg(column)
                            : QString();
    };
    // An employee without opening figures compares against the empty text, which every month
    // exceeds, so all their months count.
    const QString afterOpening = withOpenings ? u" AND x.月度 > COALESCE(o.截至月度, '')"_s : QString();
    auto add = [&](const conn::StreamRow& row) {
        SoFar& s = m_soFar[row.integer(0)];
        s.income += Money::fromCents(row.integer(1));
        s.tax += Money::fromCents(row.integer(2));
        const int firstMonth = monthFrom(row.text(3));
        // The earliest month counted over payments and merged bonuses together.
        if (firstMonth != 0 && (s.firstMonth == 0 || firstMonth < s.firstMonth))
            s.firstMonth = firstMonth;
    };
    {
        QString sql = u"SELECT x.fzgid, SUM("_s + kTaxedIncome + u"), SUM(x.代扣税), MIN(x.月度) FROM 工资发放表 x"_s +
                      openingJoin(u"x.fzgid"_s) + u" WHERE x.月度 >= ? AND x.月度 <= ?"_s + afterOpening;
        QVariantList params;
        if (withOpenings)
            params << yearText << monthText;
        params << first << monthText;
        employeeCondition(u"x.fzgid"_s, sql, params);
        // Leaves out one saved payment so it can be computed anew without counting itself.
        if (scope.excludedPayment != 0) {
            sql += u" AND x.ffid <> ?"_s;
            params << scope.excludedPayment;
        }
        // Stops before the month, so none of the month's payments count.
        if (scope.monthPaymentsLeftOut) {
            sql += u" AND x.月度 < ?"_s;
            params << monthText;
        }
        cn.stream(sql + u" GROUP BY x.fzgid"_s, params, add);
    }
    if (Schema::hasTable(cn, u"全年一次性奖金"_s)) {
        // The two options above apply to payments only; merged bonuses of the month are always
        // counted.
        QString sql = u"SELECT x.zgid, SUM(x.金额), SUM(x.代扣税), MIN(x.月度) FROM 全年一次性奖金 x"_s +
                      openingJoin(u"x.zgid"_s) + u" WHERE x.计税方式 = ? AND x.月度 >= ? AND x.月度 <= ?"_s +
                      afterOpening;
        QVariantList params;
        if (withOpenings)
            params << yearText << monthText;
        params << methodName(BonusTax::Method::Merged) << first << monthText;
        employeeCondition(u"x.zgid"_s, sql, params);
        cn.stream(sql + u" GROUP BY x.zgid"_s, params, add);
    }
    // Declarations that start by this month, with the single figure carried over for those without
    // rows.
    m_declarations = declarationsBy(cn, month, scope.employeeId);
    if (Schema::hasTable(cn, u"六万元减除"_s)) {
        QString sql = u"SELECT zgid FROM 六万元减除 WHERE 年度 = ?"_s;
        QVariantList params{yearText};
        employeeCondition(u"zgid"_s, sql, params);
        cn.stream(sql, params, [&](const conn::StreamRow& row) { m_yearly.insert(row.integer(0)); });
    }
}

WageTax::Cumulative Withholding::cumulative(qint64 employeeId, Money income) const
{
    const SoFar s = m_soFar.value(employeeId);
    // The income given is added to the year so far; an employee with nothing counted yet starts in
    // this month.
    const WageTax::SoFar soFar{s.firstMonth != 0 ? s.firstMonth : m_month, s.income + income, s.tax};
    return WageTax::cumulativeFor(m_month, soFar, m_declarations.value(employeeId), m_openings.value(employeeId),
                                  m_yearly.contains(employeeId));
}

Money Withholding::taxOn(qint64 employeeId, Money income) const
{
    return WageTax::monthTax(cumulative(employeeId, income));
}

// Adds a computed payment to the year so far, so a later cumulative or taxOn for the same employee
// in this month builds on it.
void Withholding::record(qint64 employeeId, Money income, Money tax)
{
    SoFar& s = m_soFar[employeeId];
    s.income += income;
    s.tax += tax;
    // An employee first counted here begins in this month.
    if (s.firstMonth == 0)
        s.firstMonth = m_month;
}

QList<Declaration> Withholding::declarations(qint64 employeeId) const
{
    return m_declarations.value(employeeId);
}

WageTax::Opening Withholding::openingOf(qint64 employeeId) const
{
    return m_openings.value(employeeId);
}

// With opening figures, the month after their 截至月度; through month 3 gives month 4. Since only
// openings ending before `month` are kept, this never passes `month`. Otherwise the first paid
// month, else this month.
int Withholding::firstCountedMonth(qint64 employeeId) const
{
    if (const auto o = m_openings.constFind(employeeId); o != m_openings.cend())
        return o->throughMonth + 1;
    const int first = m_soFar.value(employeeId).firstMonth;
    return first != 0 ? first : m_month;
}

} // namespace TaxDb
