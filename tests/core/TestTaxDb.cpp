// The wage tax in the database: special deductions by category and month, opening figures and the
// 60,000 rule as the month run withholds them; the single figure of before carried over; 重算本月个税;
// year-end bonuses (both ways, the once-a-year rule, the cut-off, imports all or nothing); the
// restore proof of the new tables.
#include "core/Connection.h"
#include "core/Schema.h"
#include "core/payroll/PayrollCheck.h"
#include "core/payroll/PayrollDb.h"
#include "core/payroll/TaxDb.h"
#include "support/TaxFixtures.h"
#include "support/TestHome.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using SpecialDeductions::Category;

namespace {

// Parses a yuan amount and dereferences it unchecked; callers pass valid text.
Money yuan(const QString& text)
{
    return *Money::parse(text);
}

// The month runs from `first` to `last` (yyyymm); each month's 代扣税 of the employee.
QStringList run(int first, int last, qint64 employeeId)
{
    QStringList taxes;
    // The month is incremented as a plain number, so a range must stay within one year: 202612 + 1
    // would be 202613. Each caller here keeps to one year.
    for (int month = first; month <= last; ++month) {
        // Each month runs for every salary record, but only this employee's tax is read back.
        PayrollDb::runMonth(QString::number(month), u"admin"_s, true);
        conn::Session cn;
        // The tax is read right after the month's run, before the next month is paid.
        taxes << Money::fromCents(cn->integer(u"SELECT 代扣税 FROM 工资发放表 WHERE 月度 = ? AND fzgid = ?"_s,
                                              {QString::number(month), employeeId}))
                     .toString();
    }
    return taxes;
}

// A declaration row with 0 as its first field and an empty remark; only category, start month and
// monthly amount vary.
TaxDb::DeclarationRow declared(Category category, int from, const QString& monthly)
{
    return {0, {category, from, yuan(monthly)}, QString()};
}

} // namespace

// Cases for special deductions, opening figures, the 60,000 rule, 重算本月个税, year-end bonuses and the
// restore check.
class TestTaxDb : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void monthRunWithholds_data();
    void monthRunWithholds();
    void singleFigureCarriedOver();
    void declarationsRefused();
    void recomputeMonth();
    void yearlyAllowanceProposed();
    void bonusBothWays();
    void bonusRefused_data();
    void bonusRefused();
    void mergedBonusCountsInTheMonthRun();
    void bonusImportAllOrNothing();
    void restoreProofTakesTheTables();
    void restoreProofRefusesWhatTheProgramNeverWrites_data();
    void restoreProofRefusesWhatTheProgramNeverWrites();
};

void TestTaxDb::monthRunWithholds_data()
{
    QTest::addColumn<QString>("earned");
    QTest::addColumn<QList<TaxDb::DeclarationRow>>("declarations");
    // When set, the opening figures below take the place of January to June.
    QTest::addColumn<bool>("opening");        // January to June withheld elsewhere (below)
    QTest::addColumn<bool>("yearlyAllowance"); // the 60,000 rule for 2026
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QStringList>("taxes");
    // 20,000 a month; 子女教育 2,000 declared from June lowers June only: Jan 15,000 taxable → 450;
    // Feb 900 − 450; Mar 45,000 → 1,980 − 900; Apr 3,480; May 4,980; June 120,000 − 30,000 − 2,000 =
    // 88,000 → 6,280 − 4,980 = 1,300.
    QTest::newRow("deduction declared in June")
        << u"20000"_s << QList<TaxDb::DeclarationRow>{declared(Category::ChildEducation, 202606, u"2000"_s)} << false
        << false << 202601 << 202606
        << QStringList{u"450.00"_s, u"450.00"_s, u"1080.00"_s, u"1500.00"_s, u"1500.00"_s, u"1300.00"_s};
    // A change in April does not re-price January to March: 1,000 赡养老人 from January, 3,000 from
    // April. 12,000 a month: Jan 6,000 → 180; Feb 12,000 → 360; Mar 18,000 → 540; Apr 48,000 −
    // 20,000 − 6,000 = 22,000 → 660 (120 this month); May 60,000 − 25,000 − 9,000 = 26,000 → 780.
    QTest::newRow("deduction changed in April")
        << u"12000"_s
        << QList<TaxDb::DeclarationRow>{declared(Category::ElderlySupport, 202601, u"1000"_s),
                                        declared(Category::ElderlySupport, 202604, u"3000"_s)}
        << false << false << 202601 << 202605
        << QStringList{u"180.00"_s, u"180.00"_s, u"180.00"_s, u"120.00"_s, u"120.00"_s};
    // The 60,000 rule: 7,000 a month withholds nothing until September passes 60,000.
    QTest::newRow("60,000 rule over a year")
        << u"7000"_s << QList<TaxDb::DeclarationRow>{} << false << true << 202601 << 202612
        << (QStringList(8, u"0.00"_s) << u"90.00"_s << u"210.00"_s << u"210.00"_s << u"210.00"_s);
    // Without the rule, 7,000 − 5,000 = 2,000 a month at 3 % gives 60 every month. In the row
    // above, the figures agree with 63,000 − 60,000 = 3,000 → 90 in September, then 10,000 → 300 −
    // 90 = 210 in October.
    QTest::newRow("monthly allowance without the rule")
        << u"7000"_s << QList<TaxDb::DeclarationRow>{} << false << false << 202601 << 202603
        << QStringList(3, u"60.00"_s);
    // Opening through June: 60,000 earned, 10,500 insurance, 12,000 子女教育, 225 withheld; 8,250 a
    // month from July with 2,000 子女教育 from January (not counted twice): 37.50 a month.
    QTest::newRow("starting in July")
        << u"8250"_s << QList<TaxDb::DeclarationRow>{declared(Category::ChildEducation, 202601, u"2000"_s)} << true
        << false << 202607 << 202612 << QStringList(6, u"37.50"_s);
}

// The fixture employee is the only one paid, so the run and the last-payment lookup below concern
// only them.
void TestTaxDb::monthRunWithholds()
{
    QFETCH(QString, earned);
    QFETCH(QList<TaxDb::DeclarationRow>, declarations);
    QFETCH(bool, opening);
    QFETCH(bool, yearlyAllowance);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QStringList, taxes);
    TestHome home;
    const qint64 employee = TaxFixtures::employeeEarning(home, u"001"_s, u"黄明"_s, earned);
    TaxDb::saveDeclarations(employee, declarations);
    // The July row checks out as 68,250 − 10,500 − 35,000 − (12,000 + 2,000) = 8,750 → 262.50,
    // less 225 = 37.50. The declaration counts only from July onward.
    if (opening) {
        WageTax::Opening o;
        o.throughMonth = 202606;
        o.months = 6;
        o.earnings = yuan(u"60000"_s);
        o.insurance = {yuan(u"4800"_s), yuan(u"300"_s), yuan(u"1200"_s), yuan(u"4200"_s)};
        o.special[std::size_t(Category::ChildEducation)] = yuan(u"12000"_s);
        o.tax = yuan(u"225"_s);
        TaxDb::setOpening(employee, o);
        // Opening figures are read back by employee and year.
        QCOMPARE(TaxDb::opening(employee, 2026)->tax.toString(), u"225.00"_s);
    }
    // Set in both directions, so each row states the rule explicitly.
    TaxDb::setYearlyAllowance(employee, 2026, yearlyAllowance, u"admin"_s);
    QCOMPARE(run(first, last, employee), taxes);
    // The payment screen's button agrees with the run for the last month (its own payment left out).
    qint64 ffid = 0;
    {
        conn::Session cn;
        // The highest ffid is the last month's payment, since one employee is paid in order.
        ffid = cn->integer(u"SELECT max(ffid) FROM 工资发放表"_s);
    }
    const auto p = PayrollDb::payment(ffid);
    // Passing the ffid leaves that payment out, so taxFor prices the month as the run did.
    QCOMPARE(PayrollDb::taxFor(employee, p->month, p->amounts, ffid).toString(), taxes.last());
}

void TestTaxDb::singleFigureCarriedOver()
{
    TestHome home;
    // setSpecialDeduction stores the single figure kept before categories existed.
    const qint64 employee = TaxFixtures::employeeEarning(home, u"001"_s, u"黄明"_s, u"20000"_s);
    // The figure kept before categories: 1,500 every month, as before.
    PayrollDb::setSpecialDeduction(employee, yuan(u"1500"_s));
    // 20,000 − 5,000 − 1,500 = 13,500 → 405 each month.
    QCOMPARE(run(202501, 202502, employee), (QStringList{u"405.00"_s, u"405.00"_s}));
    // Shown as one row from January of the first year paid, with a remark to check its category.
    const QList<TaxDb::DeclarationRow> rows = TaxDb::declarationRows(employee, 2026);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().declaration.category, TaxDb::carriedOverCategory());
    QCOMPARE(rows.first().declaration.fromMonth, 202501);
    QCOMPARE(rows.first().declaration.monthly.toString(), u"1500.00"_s);
    QCOMPARE(rows.first().remark, u"由原“专项附加扣除”转入，类别请核对"_s);
    // The row is only shown; nothing is stored as a category row yet.
    QVERIFY(!TaxDb::hasDeclarationRows(employee));
    // Saved by category, the rows replace the single figure: 住房租金 1,500 from March only.
    TaxDb::saveDeclarations(employee, {declared(Category::HousingRent, 202503, u"1500"_s)});
    QVERIFY(TaxDb::hasDeclarationRows(employee));
    // The single figure reads back as zero Money.
    QCOMPARE(PayrollDb::specialDeduction(employee), Money());
    // March: 60,000 − 15,000 − 1,500 = 43,500 → 1,830, less 810.
    QCOMPARE(run(202503, 202503, employee), QStringList{u"1020.00"_s});
}

// One valid row is saved first, so the check below can show that a refused save leaves it
// untouched.
void TestTaxDb::declarationsRefused()
{
    TestHome home;
    const qint64 employee = home.addEmployee(u"001"_s, u"黄明"_s, u"正式职工"_s);
    TaxDb::saveDeclarations(employee, {declared(Category::HousingRent, 202601, u"1500"_s)});
    try {
        // Two bad rows in one save are refused together. The message lists each problem on its own
        // line, in row order.
        TaxDb::saveDeclarations(employee, {declared(Category::HousingRent, 202601, u"-1"_s),
                                           declared(Category::ChildEducation, 202613, u"1000"_s)});
        QFAIL("refused rows were saved");
    } catch (const TaxDb::TaxInputRefused& e) {
        QCOMPARE(e.message(), u"“住房租金”的每月金额 -¥1.00 超出范围：不能为负数，也不能超过 ¥1,000,000,000.00。\n"
                              u"“子女教育”的起始月度“202613”不是有效的月度（应如 202607）。"_s);
    }
    // Nothing was written.
    const QList<TaxDb::DeclarationRow> rows = TaxDb::declarationRows(employee, 2026);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().declaration.monthly.toString(), u"1500.00"_s);
    // Opening figures that are wrong are refused and name the field.
    WageTax::Opening o;
    o.throughMonth = 202603;
    // Five months counted through March are refused, and nothing is stored for 2026.
    o.months = 5;
    QVERIFY_THROWS_EXCEPTION(TaxDb::TaxInputRefused, TaxDb::setOpening(employee, o));
    QVERIFY(!TaxDb::opening(employee, 2026));
}

void TestTaxDb::recomputeMonth()
{
    TestHome home;
    // 甲 pays 450, 450, 1080 over the run below. 乙 is also paid each month.
    const qint64 a = TaxFixtures::employeeEarning(home, u"001"_s, u"甲"_s, u"20000"_s);
    TaxFixtures::employeeEarning(home, u"002"_s, u"乙"_s, u"6000"_s);
    run(202601, 202603, a);
    // Nothing entered since: nothing changes.
    PayrollDb::RecomputedTax preview = PayrollDb::recomputeMonthTax(u"202603"_s, false);
    // Both employees' March payments are checked, and neither differs yet.
    QCOMPARE(preview.payments, 2);
    QVERIFY(preview.changes.empty());
    // 甲 declares 2,000 子女教育 from March after the run: March 60,000 − 15,000 − 2,000 = 43,000 →
    // 1,780 − 900 = 880 instead of 1,080.
    TaxDb::saveDeclarations(a, {declared(Category::ChildEducation, 202603, u"2000"_s)});
    preview = PayrollDb::recomputeMonthTax(u"202603"_s, false);
    QCOMPARE(preview.changes.size(), std::size_t(1));
    QCOMPARE(preview.changes.front().name, u"甲"_s);
    QCOMPARE(preview.changes.front().oldTax.toString(), u"1080.00"_s);
    QCOMPARE(preview.changes.front().newTax.toString(), u"880.00"_s);
    // The difference is new less old: 880 − 1080 = −200.
    QCOMPARE(preview.difference.toString(), u"-200.00"_s);
    // The preview wrote nothing; applying writes March only.
    auto taxes = [] {
        QStringList result;
        conn::Session cn;
        cn->stream(u"SELECT 代扣税 FROM 工资发放表 WHERE 姓名 = '甲' ORDER BY 月度"_s, {},
                   [&](const conn::StreamRow& row) { result << Money::fromCents(row.integer(0)).toString(); });
        return result;
    };
    QCOMPARE(taxes(), (QStringList{u"450.00"_s, u"450.00"_s, u"1080.00"_s}));
    const PayrollDb::RecomputedTax applied = PayrollDb::recomputeMonthTax(u"202603"_s, true);
    QCOMPARE(applied.difference.toString(), u"-200.00"_s);
    QCOMPARE(taxes(), (QStringList{u"450.00"_s, u"450.00"_s, u"880.00"_s}));
    // Once applied, a second preview finds no difference.
    QVERIFY(PayrollDb::recomputeMonthTax(u"202603"_s, false).changes.empty());
    // 202613 is not a month, and the call throws.
    QVERIFY_THROWS_EXCEPTION(AppError, PayrollDb::recomputeMonthTax(u"202613"_s, false));
}

void TestTaxDb::yearlyAllowanceProposed()
{
    TestHome home;
    // Over 2025, 甲 earns exactly 12 × 5,000 = 60,000, not above the limit, and is eligible.
    const qint64 a = TaxFixtures::employeeEarning(home, u"001"_s, u"甲"_s, u"5000"_s);
    const qint64 b = TaxFixtures::employeeEarning(home, u"002"_s, u"乙"_s, u"5000"_s);
    TaxFixtures::employeeEarning(home, u"003"_s, u"丙"_s, u"5000.01"_s);
    // 2025: 甲 and 丙 every month, 乙 from February; 丙 earns 60,000.12 in the year.
    run(202501, 202512, a);
    {
        conn::Session cn;
        // Deleting 乙's January payment leaves a month without pay in 2025.
        cn->execute(u"DELETE FROM 工资发放表 WHERE fzgid = ? AND 月度 = '202501'"_s, {b});
    }
    const QList<TaxDb::Proposal> proposals = TaxDb::proposals(2026);
    // Proposals come in number order: 001, 002, 003.
    QCOMPARE(proposals.size(), 3);
    QCOMPARE(proposals.at(0).number, u"001"_s);
    QVERIFY(proposals.at(0).eligibility.eligible);
    QVERIFY(!proposals.at(1).eligibility.eligible);
    QVERIFY2(proposals.at(1).eligibility.reason.contains(u"1月"_s), qPrintable(proposals.at(1).eligibility.reason));
    QVERIFY(!proposals.at(2).eligibility.eligible);
    // 丙's 12 × 5,000.01 = 60,000.12 passes 60,000; the reason quotes the limit.
    QVERIFY2(proposals.at(2).eligibility.reason.contains(u"60,000.00"_s), qPrintable(proposals.at(2).eligibility.reason));
    // The clerk confirms 甲 only; then 甲's 2026 runs withhold nothing on 7,000 until the year passes 60,000.
    TaxDb::confirmYearlyAllowance(2026, {a}, u"admin"_s);
    QVERIFY(TaxDb::yearlyAllowance(a, 2026));
    QVERIFY(!TaxDb::yearlyAllowance(b, 2026));
    QVERIFY(TaxDb::proposals(2026).at(0).flagged);
    // Record 1 is 甲's, the first created.
    PayrollDb::SalaryRecord r = *PayrollDb::salaryRecord(1);
    r.amounts.postPay = yuan(u"7000"_s);
    PayrollDb::saveSalaryRecord(r);
    // 7,000 in January stays far below 60,000 for the year, so nothing is withheld.
    QCOMPARE(run(202601, 202601, a), QStringList{u"0.00"_s});
}

void TestTaxDb::bonusBothWays()
{
    TestHome home;
    const qint64 low = TaxFixtures::employeeEarning(home, u"001"_s, u"低薪"_s, u"4000"_s);
    const qint64 high = TaxFixtures::employeeEarning(home, u"002"_s, u"高薪"_s, u"50000"_s);
    // 4,000 a month expected all year. Merged in January: 24,000 − 5,000 → 570 withheld then, and
    // nothing later (withholding gives nothing back; the annual return does); separately 600.
    const TaxDb::BonusPlan lowPlan = TaxDb::planBonus(low, 202601, QDate(2026, 1, 20), yuan(u"20000"_s));
    QCOMPARE(lowPlan.comparison.mergedYear.toString(), u"570.00"_s);
    QCOMPARE(lowPlan.comparison.separateYear.toString(), u"600.00"_s);
    QCOMPARE(lowPlan.comparison.cheaper, BonusTax::Method::Merged);
    QVERIFY(!lowPlan.deadRange);
    // High wages: separately is cheaper; 37,000 lies in the range above 36,000, where 36,000 keeps 1,410 more.
    const TaxDb::BonusPlan highPlan = TaxDb::planBonus(high, 202601, QDate(2026, 1, 20), yuan(u"37000"_s));
    QCOMPARE(highPlan.comparison.cheaper, BonusTax::Method::Separate);
    QVERIFY(highPlan.comparison.separateYear < highPlan.comparison.mergedYear);
    QVERIFY(highPlan.deadRange);
    QCOMPARE(highPlan.deadRange->lowerKeepsMore.toString(), u"1410.00"_s);
    // Stored with its tax: 37,000 × 10 % − 210.
    TaxDb::Bonus bonus = TaxFixtures::bonus(high, 202601, yuan(u"37000"_s), BonusTax::Method::Separate);
    bonus.recorder = u"admin"_s;
    TaxDb::addBonus(bonus);
    const QList<TaxDb::Bonus> stored = TaxDb::bonusesOfMonth(202601);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().tax.toString(), u"3490.00"_s);
    QCOMPARE(stored.first().name, u"高薪"_s);
    QCOMPARE(stored.first().unit, u"总厂"_s);
    // A second bonus that year can only be merged.
    const TaxDb::BonusPlan second = TaxDb::planBonus(high, 202606, QDate(2026, 6, 20), yuan(u"10000"_s));
    QVERIFY(second.separateUsed);
    QVERIFY(!second.separateAllowed);
    QCOMPARE(second.comparison.cheaper, BonusTax::Method::Merged);
    // After the cut-off date only merging is offered.
    TaxDb::setSeparateCutOff(QDate(2026, 3, 31));
    QCOMPARE(TaxDb::separateCutOff(), QDate(2026, 3, 31));
    // Paid the day after the cut-off, the separate way is not allowed.
    QVERIFY(!TaxDb::planBonus(low, 202604, QDate(2026, 4, 1), yuan(u"20000"_s)).separateAllowed);
    // Paid on the cut-off day itself, it still is.
    QVERIFY(TaxDb::planBonus(low, 202603, QDate(2026, 3, 31), yuan(u"20000"_s)).separateAllowed);
}

void TestTaxDb::bonusRefused_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("month");
    QTest::addColumn<QDate>("paid");
    QTest::addColumn<bool>("separate");
    QTest::addColumn<qint64>("employee");
    QTest::addColumn<QString>("message");
    // Employee 1 already holds a separate bonus for 2026 (added in bonusRefused), which the
    // "second separate" row runs into. The cut-off in the last row is the default, as no test row
    // sets one.
    const QDate paid(2026, 1, 20);
    QTest::newRow("negative") << u"-1"_s << 202601 << paid << true << qint64(2)
                              << u"奖金金额应大于 0 且不超过 ¥1,000,000,000.00。"_s;
    QTest::newRow("zero") << u"0"_s << 202601 << paid << false << qint64(2)
                          << u"奖金金额应大于 0 且不超过 ¥1,000,000,000.00。"_s;
    QTest::newRow("no month") << u"100"_s << 202613 << paid << false << qint64(2) << u"月度“202613”不是有效的月份。"_s;
    QTest::newRow("unknown employee") << u"100"_s << 202601 << paid << false << qint64(99) << u"该职工不在基础档案中。"_s;
    QTest::newRow("second separate in a year")
        << u"100"_s << 202612 << QDate(2026, 12, 20) << true << qint64(1)
        << u"该职工 2026 年已有一笔单独计税的全年一次性奖金，一年只能单独计税一次。"_s;
    QTest::newRow("separate after the cut-off")
        << u"100"_s << 202801 << QDate(2028, 1, 5) << true << qint64(2)
        << u"发放日期在单独计税截止日 2027-12-31 之后，只能并入综合所得。"_s;
}

void TestTaxDb::bonusRefused()
{
    QFETCH(QString, amount);
    QFETCH(int, month);
    QFETCH(QDate, paid);
    QFETCH(bool, separate);
    QFETCH(qint64, employee);
    QFETCH(QString, message);
    TestHome home;
    home.addEmployee(u"001"_s, u"甲"_s, u"正式职工"_s);
    home.addEmployee(u"002"_s, u"乙"_s, u"正式职工"_s);
    TaxDb::addBonus(TaxFixtures::bonus(1, 202601, yuan(u"1000"_s), BonusTax::Method::Separate));
    const TaxDb::Bonus b = TaxFixtures::bonus(employee, month, yuan(amount),
                                              separate ? BonusTax::Method::Separate : BonusTax::Method::Merged, paid);
    try {
        TaxDb::addBonus(b);
        QFAIL("the bonus was taken");
    } catch (const TaxDb::TaxInputRefused& e) {
        QCOMPARE(e.message(), message);
    }
    // Only the seeded bonus remains, so a refusal writes nothing.
    conn::Session cn;
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 全年一次性奖金"_s), 1);
}

void TestTaxDb::mergedBonusCountsInTheMonthRun()
{
    TestHome home;
    const qint64 employee = TaxFixtures::employeeEarning(home, u"001"_s, u"甲"_s, u"4000"_s);
    TaxDb::addBonus(TaxFixtures::bonus(employee, 202601, yuan(u"20000"_s)));
    // The bonus alone: 20,000 − 5,000 → 450. The wages then: 24,000 − 5,000 = 19,000 → 570 − 450.
    QCOMPARE(TaxDb::bonusesOfMonth(202601).first().tax.toString(), u"450.00"_s);
    // February: 8,000 + 20,000 − 10,000 = 18,000 → 540, already covered by 450 + 120, so nothing
    // more.
    QCOMPARE(run(202601, 202602, employee), (QStringList{u"120.00"_s, u"0.00"_s}));
}

void TestTaxDb::bonusImportAllOrNothing()
{
    TestHome home;
    TaxFixtures::employeeEarning(home, u"001"_s, u"低薪"_s, u"4000"_s);
    TaxFixtures::employeeEarning(home, u"002"_s, u"高薪"_s, u"50000"_s);
    const QDate paid(2026, 1, 20);
    // Rows are numbered from 1. Row 1 is valid but not added, because any refusal stops the whole
    // import. Row 4 repeats row 1's number.
    TaxDb::BonusImport refused = TaxDb::importBonuses(
        {{u"001"_s, yuan(u"20000"_s)}, {u"999"_s, yuan(u"100"_s)}, {u"002"_s, yuan(u"-5"_s)}, {u"001"_s, yuan(u"1"_s)}},
        202601, paid, u"admin"_s);
    QCOMPARE(refused.added, 0);
    QCOMPARE(refused.refused.size(), 3);
    QCOMPARE(refused.refused.at(0), (std::pair{2, u"编号“999”不在基础档案中"_s}));
    QCOMPARE(refused.refused.at(1), (std::pair{3, u"奖金金额应大于 0 且不超过 ¥1,000,000,000.00。"_s}));
    QCOMPARE(refused.refused.at(2), (std::pair{4, u"编号“001”在本表中重复"_s}));
    QVERIFY(TaxDb::bonusesOfMonth(202601).isEmpty());
    // The cheaper way for each.
    const TaxDb::BonusImport done =
        TaxDb::importBonuses({{u"001"_s, yuan(u"20000"_s)}, {u"002"_s, yuan(u"100000"_s)}}, 202601, paid, u"admin"_s);
    QCOMPARE(done.added, 2);
    QCOMPARE(done.total.toString(), u"120000.00"_s);
    const QList<TaxDb::Bonus> stored = TaxDb::bonusesOfMonth(202601);
    QCOMPARE(stored.at(0).method, BonusTax::Method::Merged);
    QCOMPARE(stored.at(1).method, BonusTax::Method::Separate);
    // 100,000 ÷ 12 falls in the 10 % bracket.
    QCOMPARE(stored.at(1).tax.toString(), u"9790.00"_s); // 100,000 × 10 % − 210
}

void TestTaxDb::restoreProofTakesTheTables()
{
    // One row is put in each new table; neither check may report anything about them.
    SKIP_ON_SERVER(); // the proof reads a backup, which is an embedded database file
    TestHome home;
    const qint64 employee = home.addEmployee(u"001"_s, u"甲"_s, u"正式职工"_s);
    TaxDb::saveDeclarations(employee, {declared(Category::InfantCare, 202601, u"2000"_s)});
    WageTax::Opening o;
    o.throughMonth = 202602;
    o.months = 2;
    o.earnings = yuan(u"10000"_s);
    TaxDb::setOpening(employee, o);
    TaxDb::setYearlyAllowance(employee, 2026, true, u"admin"_s);
    TaxDb::addBonus(TaxFixtures::bonus(employee, 202603, yuan(u"1000"_s)));
    conn::Session cn;
    QCOMPARE(Schema::foreignParts(*cn).value_or(QString()), QString());
    QCOMPARE(PayrollCheck::problemIn(*cn).value_or(QString()), QString());
}

void TestTaxDb::restoreProofRefusesWhatTheProgramNeverWrites_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("problem");
    // Each row writes one value the program never stores. The expected problem text names the
    // offending column.
    QTest::newRow("unknown category") << u"专项附加扣除明细"_s << u"类别"_s << QVariant(u"大病医疗"_s) << u"“类别”有 1 个值"_s;
    QTest::newRow("negative deduction") << u"专项附加扣除明细"_s << u"每月金额"_s << QVariant(-1) << u"“每月金额”"_s;
    QTest::newRow("opening month") << u"期初累计"_s << u"截至月度"_s << QVariant(u"2026-2"_s) << u"“截至月度”"_s;
    QTest::newRow("opening tax as a decimal") << u"期初累计"_s << u"累计已扣税"_s << QVariant(0.5) << u"“累计已扣税”"_s;
    QTest::newRow("unknown method") << u"全年一次性奖金"_s << u"计税方式"_s << QVariant(u"免税"_s) << u"“计税方式”"_s;
    QTest::newRow("bonus beyond the ceiling")
        << u"全年一次性奖金"_s << u"金额"_s << QVariant(qint64(100'000'000'001)) << u"“金额”"_s;
}

void TestTaxDb::restoreProofRefusesWhatTheProgramNeverWrites()
{
    SKIP_ON_SERVER(); // the proof reads a backup, which is an embedded database file
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, problem);
    TestHome home;
    const qint64 employee = home.addEmployee(u"001"_s, u"甲"_s, u"正式职工"_s);
    // The declaration, opening and bonus give each table a first row for the UPDATE to change.
    TaxDb::saveDeclarations(employee, {declared(Category::InfantCare, 202601, u"2000"_s)});
    WageTax::Opening o;
    o.throughMonth = 202602;
    o.months = 2;
    TaxDb::setOpening(employee, o);
    TaxDb::addBonus(TaxFixtures::bonus(employee, 202603, yuan(u"1000"_s)));
    conn::Session cn;
    // Table and column are put into the SQL as quoted names. Only the table's lowest rowid is
    // changed.
    cn->execute(u"UPDATE \"%1\" SET \"%2\" = ? WHERE rowid = (SELECT min(rowid) FROM \"%1\")"_s.arg(table, column),
                {value});
    const QString found = PayrollCheck::problemIn(*cn).value_or(QString());
    // The report must name the column's problem and the table, and QVERIFY2 prints it on failure.
    QVERIFY2(found.contains(problem) && found.contains(table), qPrintable(found));
}

QTEST_GUILESS_MAIN(TestTaxDb)
#include "TestTaxDb.moc"
