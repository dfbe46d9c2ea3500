// Social insurance and housing fund in the database: the scheme and its refusals, each employee's
// bases, the July adjustment of the bases, the two reports' figures, and the restore proof of the
// three tables.
#include "core/Connection.h"
#include "core/DemoCompany.h"
#include "core/ProgramHome.h"
#include "core/Schema.h"
#include "core/payroll/InsuranceDb.h"
#include "core/payroll/PayrollCheck.h"
#include "core/payroll/PayrollDb.h"
#include "core/payroll/WageTax.h"
#include "support/InsuranceFixtures.h"
#include "support/TestHome.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Insurance;
using InsuranceFixtures::schemeRow;
using InsuranceFixtures::yuan;

namespace {

// The large city's scheme from July 2024 (floor 6,821, ceiling 35,283; housing from 2,540).
void saveCityScheme(int from = 202407)
{
    // Rates are in hundredths of a percent, as the worked figures below bear out: 800 is 8 %, so a
    // 9,500 base gives 760. The items are saved in this order, and schemeRows lists them grouped
    // in the same order. Deductions are indexed by target instead, so the unemployment share sits
    // at index 1.
    InsuranceDb::saveSchemeRow(schemeRow(u"养老保险"_s, from, 800, 1600, u"6821"_s, u"35283"_s));
    InsuranceDb::saveSchemeRow(schemeRow(u"医疗保险"_s, from, 200, 950, u"6821"_s, u"35283"_s));
    InsuranceDb::saveSchemeRow(schemeRow(u"失业保险"_s, from, 50, 50, u"6821"_s, u"35283"_s));
    // Work injury has no personal share. The employer's 40 (0.4 %) on a 6,821 floor gives the
    // 27.28 used in the month detail.
    InsuranceDb::saveSchemeRow(schemeRow(u"工伤保险"_s, from, 0, 40, u"6821"_s, u"35283"_s));
    // Housing has a lower floor of 2,540, so a 5,000 base stays unclipped there while social clips
    // it to 6,821.
    InsuranceDb::SchemeRow housing = schemeRow(u"住房公积金"_s, from, 700, 700, u"2540"_s, u"35283"_s);
    // Rounding to the yuan turns 35,283 × 7 % = 2,469.81 into 2,470, the figure the reports expect
    // for the over-ceiling case.
    housing.item.roundTo = RoundTo::Yuan;
    InsuranceDb::saveSchemeRow(housing);
}

// Records a payment carrying only the post-tax pay. The name is built from the id, so reports show
// "职工1" for employee 1. The unit decides which row of the labour cost the payment falls in.
void pay(qint64 employeeId, const QString& month, const QString& gross, const QString& unit = u"总厂"_s)
{
    PayrollDb::Payment p;
    p.employeeId = employeeId;
    p.month = month;
    p.name = u"职工%1"_s.arg(employeeId);
    p.unit = unit;
    p.amounts.postPay = yuan(gross);
    PayrollDb::addPayment(p);
}

// Gives the same amount as both the social and the housing fund base from the given month on.
void setBoth(qint64 employeeId, int from, const QString& base)
{
    InsuranceDb::setBase(employeeId, BaseKind::Social, {from, yuan(base)});
    InsuranceDb::setBase(employeeId, BaseKind::HousingFund, {from, yuan(base)});
}

// Every standing salary record, in the order stored.
QList<PayrollDb::SalaryRecord> salaryRecords()
{
    // The keys are read first and the session's scope is closed before each record is loaded
    // through PayrollDb. Each key comes from the table just read, so the optional is dereferenced
    // without a check.
    QList<qint64> keys;
    {
        conn::Session cn;
        cn->stream(u"SELECT gzid FROM 工资管理表 ORDER BY gzid"_s, {},
                   [&](const conn::StreamRow& row) { keys << row.integer(0); });
    }
    QList<PayrollDb::SalaryRecord> records;
    for (const qint64 key : keys)
        records << *PayrollDb::salaryRecord(key);
    return records;
}

PayrollDb::PaymentSelection ofMonth(const QString& month)
{
    PayrollDb::PaymentSelection selection;
    selection.month = month;
    return selection;
}

qint64 count(const QString& table)
{
    conn::Session cn;
    // A missing table counts as 0. Tests can therefore assert both "not created" and "emptied"
    // with one call.
    return Schema::hasTable(*cn, table) ? cn->integer(u"SELECT count(*) FROM \"%1\""_s.arg(table)) : 0;
}

// Formats a planned change as "before→after", adding the clip mark when the scheme's floor or
// ceiling was applied, for example "8000.00→6821.00 下限". It gives "-" when that kind of base has
// no change.
QString baseText(const std::optional<InsuranceDb::BaseChange>& change)
{
    if (!change)
        return u"-"_s;
    const QString clip = change->clip == InsuranceDb::Clip::Floor     ? u" 下限"_s
                         : change->clip == InsuranceDb::Clip::Ceiling ? u" 上限"_s
                                                                      : QString();
    return change->before.toString() + u"→"_s + change->after.toString() + clip;
}

} // namespace

class TestInsuranceDb : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void schemeKeptAsHistory();
    void badSchemeRowsRefused_data();
    void badSchemeRowsRefused();
    void newSchemeFromAMonth();
    void basesFromAMonthOn();
    void badBasesRefused_data();
    void badBasesRefused();
    void adjustmentFromLastYearsAverage();
    void adjustmentWithoutSchemeRefused();
    void reportsFromRecordedShares();
    void monthRunDeductsTheShares();
    void demoMonthRunAsWorked();
    void restoreProofTakesTheTables();
    void restoreProofRefusesWhatTheProgramNeverWrites_data();
    void restoreProofRefusesWhatTheProgramNeverWrites();
};

void TestInsuranceDb::schemeKeptAsHistory()
{
    TestHome home;
    // count then confirms the table is still absent, not just empty.
    QVERIFY(InsuranceDb::schemeRows().isEmpty()); // read without making the table
    QCOMPARE(count(u"社保公积金方案"_s), 0);
    // Two years of the five city items give 10 rows. The illness row makes 11, and deleting it
    // leaves the 10 checked at the end.
    saveCityScheme(202307);
    saveCityScheme(202407);
    // An empty ceiling string reads back as no ceiling. A zero-rate row with only a fixed personal
    // amount is accepted.
    InsuranceDb::SchemeRow illness = schemeRow(u"大病医疗"_s, 202307, 0, 0, u"0"_s, QString());
    illness.item.personalFixed = yuan(u"3"_s);
    const qint64 illnessId = InsuranceDb::saveSchemeRow(illness);

    const QList<InsuranceDb::SchemeRow> rows = InsuranceDb::schemeRows();
    QStringList shown;
    for (const InsuranceDb::SchemeRow& r : rows)
        shown << u"%1 %2"_s.arg(r.item.item).arg(r.item.fromMonth);
    // Grouped by item in the order first saved, each item's rows by month.
    QCOMPARE(shown.mid(0, 4), (QStringList{u"养老保险 202307"_s, u"养老保险 202407"_s, u"医疗保险 202307"_s,
                                           u"医疗保险 202407"_s}));
    QCOMPARE(shown.last(), u"大病医疗 202307"_s);
    const InsuranceDb::SchemeRow& read = rows.last();
    QCOMPARE(read.rowId, illnessId);
    QCOMPARE(read.item.personalFixed, yuan(u"3"_s));
    QCOMPARE(read.item.target, Target::Medical);
    QVERIFY(!read.item.baseCeiling);
    // With items grouped and each ordered by month, index 8 is the first housing row, the one from
    // 202307.
    const InsuranceDb::SchemeRow& housing = rows.at(8);
    QCOMPARE(housing.item.item, u"住房公积金"_s);
    QCOMPARE(housing.item.roundTo, RoundTo::Yuan);
    QCOMPARE(housing.item.base, BaseKind::HousingFund);
    QCOMPARE(housing.item.baseCeiling, std::optional<Money>(yuan(u"35283"_s)));

    // Changed and deleted by its key.
    InsuranceDb::SchemeRow changed = read;
    changed.item.personalFixed = yuan(u"5"_s);
    InsuranceDb::saveSchemeRow(changed);
    QCOMPARE(InsuranceDb::schemeRows().last().item.personalFixed, yuan(u"5"_s));
    InsuranceDb::deleteSchemeRow(illnessId);
    QCOMPARE(InsuranceDb::schemeRows().size(), 10);
}

void TestInsuranceDb::badSchemeRowsRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message"); // a part of the refusal
    // Rates are whole hundredths of a percent, so 10001 is shown as 100.01 % and -100 as -1 %.
    QTest::newRow("personal rate over 100 %") << u"personal"_s << u"“养老保险”的个人比例 100.01%"_s;
    QTest::newRow("employer rate below 0") << u"employer"_s << u"“养老保险”的单位比例 -1%"_s;
    QTest::newRow("floor above the ceiling") << u"floor"_s << u"“养老保险”的基数下限 ¥40,000.00 高于基数上限"_s;
    QTest::newRow("month 13") << u"month"_s << u"“养老保险”的起始月度“202613”"_s;
    QTest::newRow("a negative fixed amount") << u"fixed"_s << u"“养老保险”的个人固定额 -¥1.00"_s;
    QTest::newRow("no item") << u"item"_s << u"项目不能为空"_s;
    // The final else branch moves the row to 202407, where saveCityScheme already put a 养老保险 row.
    QTest::newRow("two rows of one item from one month") << u"twice"_s << u"“养老保险”从 202407 起已有一行"_s;
}

void TestInsuranceDb::badSchemeRowsRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, message);
    TestHome home;
    saveCityScheme();
    // A 202507 row clashes with nothing, so each case is bad only through the one field it
    // changes.
    InsuranceDb::SchemeRow r = schemeRow(u"养老保险"_s, 202507, 800, 1600, u"6821"_s, u"35283"_s);
    if (field == u"personal"_s)
        r.item.personalRate = 10001;
    else if (field == u"employer"_s)
        r.item.employerRate = -100;
    else if (field == u"floor"_s)
        r.item.baseFloor = yuan(u"40000"_s);
    else if (field == u"month"_s)
        r.item.fromMonth = 202613;
    else if (field == u"fixed"_s)
        r.item.personalFixed = yuan(u"-1"_s);
    else if (field == u"item"_s)
        r.item.item = u"  "_s;
    else
        r.item.fromMonth = 202407;
    const QList<InsuranceDb::SchemeRow> before = InsuranceDb::schemeRows();
    // The problem list gives the same wording as the refusal, and it can be checked without trying
    // to save.
    QVERIFY(InsuranceDb::schemeRowProblems(r).join(u'\n').contains(message));
    try {
        InsuranceDb::saveSchemeRow(r);
        QFAIL("saved");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // A refused save must leave the table as it was.
    QCOMPARE(InsuranceDb::schemeRows().size(), before.size());
    // Changing a row into a second row of its item's month is refused as well.
    if (field == u"twice"_s) {
        // This row is valid when saved, since 202507 is free. Moving it onto 202407 afterwards
        // must be refused, and it must stay at index 1 with its own month.
        InsuranceDb::SchemeRow later = schemeRow(u"养老保险"_s, 202507, 800, 1600, u"7000"_s, u"36000"_s);
        later.rowId = InsuranceDb::saveSchemeRow(later);
        later.item.fromMonth = 202407;
        QVERIFY_THROWS_EXCEPTION(AppError, InsuranceDb::saveSchemeRow(later));
        QCOMPARE(InsuranceDb::schemeRows().at(1).item.fromMonth, 202507);
    }
}

void TestInsuranceDb::newSchemeFromAMonth()
{
    TestHome home;
    saveCityScheme(202307);
    InsuranceDb::saveSchemeRow(schemeRow(u"养老保险"_s, 202407, 800, 1600, u"6821"_s, u"35283"_s));
    // The items in force in June 2025 (养老 from 2024, the rest from 2023) start again in July.
    QCOMPARE(InsuranceDb::startSchemeFrom(202507), 5);
    // Each item already has a 202507 row, so nothing is copied a second time.
    QCOMPARE(InsuranceDb::startSchemeFrom(202507), 0); // each item has its row from July already
    const QList<SchemeItem> july = schemeInForce(InsuranceDb::schemeHistory(), 202507);
    QCOMPARE(july.size(), 5);
    for (const SchemeItem& item : july)
        QCOMPARE(item.fromMonth, 202507);
    QCOMPARE(july.first().baseFloor, yuan(u"6821"_s));
    QCOMPARE(july.at(1).baseFloor, yuan(u"6821"_s)); // the 2023 row of 医疗保险 was saved with the same figures
    // January copies December of the year before.
    QCOMPARE(InsuranceDb::startSchemeFrom(202601), 5);
    QVERIFY_THROWS_EXCEPTION(AppError, InsuranceDb::startSchemeFrom(202600));
}

void TestInsuranceDb::basesFromAMonthOn()
{
    TestHome home;
    const qint64 id = home.addEmployee(u"001"_s, u"甲"_s, u"正式职工"_s);
    // A new employee has no bases. Bases are a dated history, not a single value.
    QVERIFY(InsuranceDb::basesOf(id).social.isEmpty());
    InsuranceDb::setBase(id, BaseKind::Social, {202401, yuan(u"8000"_s)});
    InsuranceDb::setBase(id, BaseKind::Social, {202607, yuan(u"9000"_s)});
    // Setting a month that already has a base replaces it, so social ends with two entries, not
    // three.
    InsuranceDb::setBase(id, BaseKind::Social, {202607, yuan(u"9500"_s)}); // the same month again: replaced
    InsuranceDb::setBase(id, BaseKind::HousingFund, {202401, yuan(u"6000"_s)});
    // A null amount records a stop. From that month baseInForce gives no base, and no housing
    // share is deducted.
    InsuranceDb::setBase(id, BaseKind::HousingFund, {202603, std::nullopt}); // stops from March
    const EmployeeBases bases = InsuranceDb::basesOf(id);
    QCOMPARE(bases.social.size(), 2);
    // June 2026 still falls under the 202401 entry, because a base holds until the next dated
    // entry.
    QCOMPARE(baseInForce(bases.social, 202606), std::optional<Money>(yuan(u"8000"_s)));
    QCOMPARE(baseInForce(bases.social, 202607), std::optional<Money>(yuan(u"9500"_s)));
    QCOMPARE(baseInForce(bases.housingFund, 202602), std::optional<Money>(yuan(u"6000"_s)));
    QCOMPARE(baseInForce(bases.housingFund, 202603), std::nullopt);

    saveCityScheme();
    // 9,500 × 8 % = 760; × 2 % = 190; × 0.5 % = 47.50; no housing fund from March.
    const Contributions july = InsuranceDb::contributionsOf(id, 202607);
    // The index follows the target order (pension, unemployment, medical, housing), not the order
    // the items were saved in.
    QCOMPARE(july.deductions[0], std::optional<Money>(yuan(u"760"_s)));
    QCOMPARE(july.deductions[1], std::optional<Money>(yuan(u"47.50"_s)));
    QCOMPARE(july.deductions[2], std::optional<Money>(yuan(u"190"_s)));
    QCOMPARE(july.deductions[3], std::nullopt);
    // Deletion is by kind and starting month, and it leaves the 202401 entry in place.
    InsuranceDb::deleteBase(id, BaseKind::Social, 202607);
    QCOMPARE(InsuranceDb::basesOf(id).social.size(), 1);
}

void TestInsuranceDb::badBasesRefused_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("message");
    // Amounts are given in cents, so -100 is shown as -¥1.00.
    QTest::newRow("negative") << 202607 << qint64(-100) << u"社保基数 -¥1.00 超出范围"_s;
    // 100,000,000,001 cents is one cent above a billion yuan, which lies above the largest amount
    // allowed.
    QTest::newRow("beyond the ceiling of one amount")
        << 202607 << qint64(100'000'000'001) << u"社保基数 ¥1,000,000,000.01 超出范围"_s;
    QTest::newRow("month 00") << 202600 << qint64(500000) << u"社保基数的起始月度“202600”"_s;
}

void TestInsuranceDb::badBasesRefused()
{
    QFETCH(int, month);
    QFETCH(qint64, cents);
    QFETCH(QString, message);
    TestHome home;
    try {
        // Employee 1 was never added. The refusal comes from the figures themselves, and nothing
        // is written, as the count of 0 shows.
        InsuranceDb::setBase(1, BaseKind::Social, {month, Money::fromCents(cents)});
        QFAIL("saved");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    QCOMPARE(count(u"缴费基数"_s), 0);
}

// The bases of July 2026 from the payments of 2025, held between the scheme's floor and ceiling.
void TestInsuranceDb::adjustmentFromLastYearsAverage()
{
    TestHome home;
    saveCityScheme();
    const qint64 low = home.addEmployee(u"001"_s, u"低"_s, u"正式职工"_s, u"总厂"_s);
    const qint64 high = home.addEmployee(u"002"_s, u"高"_s, u"正式职工"_s, u"总厂"_s);
    const qint64 hired = home.addEmployee(u"003"_s, u"新"_s, u"正式职工"_s, u"分厂"_s);
    const qint64 unpaid = home.addEmployee(u"004"_s, u"未发"_s, u"正式职工"_s);
    const qint64 without = home.addEmployee(u"005"_s, u"无基数"_s, u"正式职工"_s);
    const qint64 stopped = home.addEmployee(u"006"_s, u"停缴"_s, u"正式职工"_s);
    for (int m = 1; m <= 12; ++m) {
        // Pads the month to two digits, so m = 1 gives "202501".
        const QString month = u"2025%1"_s.arg(m, 2, 10, QChar(u'0'));
        pay(low, month, u"5000"_s);
        pay(high, month, u"40000"_s);
        pay(without, month, u"9000"_s);
    }
    // Payments outside 2025 are ignored, or the 99,999 amounts would lift the low earner's 5,000
    // average.
    pay(low, u"202401"_s, u"99999"_s); // other years do not count
    pay(low, u"202601"_s, u"99999"_s);
    // Hired in October: 10,000 + (6,000 + 4,000 in two payments of one month) + 10,001.50 over three
    // months = 10,000.50 → 10,001 to the yuan.
    pay(hired, u"202510"_s, u"10000"_s);
    // Two payments in one month are summed and counted as one month paid, so monthsPaid is 3 and
    // not 4.
    pay(hired, u"202511"_s, u"6000"_s);
    pay(hired, u"202511"_s, u"4000"_s);
    pay(hired, u"202512"_s, u"10001.50"_s);
    // 未发 has bases but no 2025 payments. 无基数 is paid but has no bases. 停缴 has social stopped from
    // 2026 and no housing base. Only the first of these three appears in the plan.
    for (const qint64 id : {low, high, hired, unpaid})
        setBoth(id, 202401, u"8000"_s);
    InsuranceDb::setBase(stopped, BaseKind::Social, {202401, yuan(u"8000"_s)});
    InsuranceDb::setBase(stopped, BaseKind::Social, {202601, std::nullopt});

    // Plans the bases starting in 202607 from the averages of the 2025 payments, against the
    // scheme in force that month.
    const InsuranceDb::AdjustmentPlan plan = InsuranceDb::planAdjustment(202607, 2025);
    QStringList shown;
    for (const InsuranceDb::Adjustment& a : plan.rows)
        shown << u"%1 %2 %3 %4 %5"_s.arg(a.name).arg(a.monthsPaid).arg(a.average.toString(), baseText(a.social),
                                                                          baseText(a.housingFund));
    // Low: 5,000 is under the social floor of 6,821 but above housing's 2,540. High: 40,000 is cut
    // to 35,283 for both kinds. Unpaid: average 0.00, so both bases stay at 8,000.
    QCOMPARE(shown, (QStringList{u"低 12 5000.00 8000.00→6821.00 下限 8000.00→5000.00"_s,
                                 u"高 12 40000.00 8000.00→35283.00 上限 8000.00→35283.00 上限"_s,
                                 u"新 3 10001.00 8000.00→10001.00 8000.00→10001.00"_s,
                                 u"未发 0 0.00 8000.00→8000.00 8000.00→8000.00"_s}));
    // Unpaid's bases stay as they are, so three of the four rows count as changed.
    QCOMPARE(plan.social.changed, 3);
    QCOMPARE(plan.social.belowFloor, 1);
    QCOMPARE(plan.social.aboveCeiling, 1);
    QCOMPARE(plan.housingFund.changed, 3);
    QCOMPARE(plan.housingFund.belowFloor, 0);
    QCOMPARE(plan.housingFund.aboveCeiling, 1);
    QCOMPARE(plan.withoutPayments, 1);
    QCOMPARE(InsuranceDb::adjustmentSummary(plan),
             u"社保基数调整 3 人（低于下限 1 人，高于上限 1 人）；公积金基数调整 3 人（低于下限 0 人，高于上限 1 人）；"
             u"2025 年无发放记录、基数不变 1 人"_s);

    // Three employees get new bases. Unpaid gets no new entry, as the next checks confirm.
    QCOMPARE(InsuranceDb::applyAdjustment(plan), 3);
    QCOMPARE(baseInForce(InsuranceDb::basesOf(low).social, 202607), std::optional<Money>(yuan(u"6821"_s)));
    // The change is a new entry from July. The 202401 base still applies to June.
    QCOMPARE(baseInForce(InsuranceDb::basesOf(low).social, 202606), std::optional<Money>(yuan(u"8000"_s)));
    QCOMPARE(baseInForce(InsuranceDb::basesOf(hired).housingFund, 202607), std::optional<Money>(yuan(u"10001"_s)));
    QCOMPARE(InsuranceDb::basesOf(unpaid).social.size(), 1); // nothing written for those left as they are
    QVERIFY(InsuranceDb::basesOf(without).social.isEmpty());
    // Applied again it changes nothing.
    QCOMPARE(InsuranceDb::applyAdjustment(InsuranceDb::planAdjustment(202607, 2025)), 0);
}

void TestInsuranceDb::adjustmentWithoutSchemeRefused()
{
    TestHome home;
    setBoth(home.addEmployee(u"001"_s, u"甲"_s, u"正式职工"_s), 202401, u"8000"_s);
    // Planning needs a scheme in force in the target month.
    QVERIFY_THROWS_EXCEPTION(AppError, InsuranceDb::planAdjustment(202607, 2025));
    saveCityScheme(202607);
    // A scheme that begins in 202607 does not cover 202606.
    QVERIFY_THROWS_EXCEPTION(AppError, InsuranceDb::planAdjustment(202606, 2025)); // the scheme starts later
    QVERIFY_THROWS_EXCEPTION(AppError, InsuranceDb::planAdjustment(202613, 2025));
    QCOMPARE(InsuranceDb::planAdjustment(202607, 2025).rows.size(), std::size_t(1));
}

// The month's detail and the year's labour cost from the shares recorded with payments.
void TestInsuranceDb::reportsFromRecordedShares()
{
    TestHome home;
    QVERIFY(InsuranceDb::monthDetail(u"202607"_s).rows.empty());
    saveCityScheme();
    // Payments get ids 1 to 4 in the order added. The tests refer to them by these ids, and no
    // employees need to exist.
    pay(1, u"202607"_s, u"5000"_s, u"总厂"_s);  // ffid 1: bases under the floor
    pay(2, u"202607"_s, u"12000"_s, u"分厂"_s); // ffid 2: no bases, nothing recorded
    pay(3, u"202607"_s, u"50000"_s, u"总厂"_s); // ffid 3: over the ceiling
    pay(1, u"202608"_s, u"5000"_s, u"总厂"_s);  // ffid 4
    setBoth(1, 202401, u"5000"_s);
    setBoth(3, 202401, u"50000"_s);
    {
        conn::Session cn;
        // Shares are recorded against payment ids. Payment 2 gets none, so it is left out of the
        // month detail, which has two rows.
        InsuranceDb::ShareRecorder recorder(*cn);
        const QList<SchemeItem> scheme = InsuranceDb::schemeHistory();
        recorder.record(1, compute(scheme, InsuranceDb::basesOf(1), 202607));
        recorder.record(3, compute(scheme, InsuranceDb::basesOf(3), 202607));
        recorder.record(4, compute(scheme, InsuranceDb::basesOf(1), 202608));
        recorder.finish();
    }
    const InsuranceDb::MonthDetail detail = InsuranceDb::monthDetail(u"202607"_s);
    QCOMPARE(detail.items, (QStringList{u"养老保险"_s, u"医疗保险"_s, u"失业保险"_s, u"工伤保险"_s, u"住房公积金"_s}));
    QCOMPARE(detail.rows.size(), std::size_t(2));
    const InsuranceDb::MonthDetail::Row& first = detail.rows.front();
    QCOMPARE(first.name, u"职工1"_s);
    // The social base shows clipped to the floor. The housing base of 5,000 is above its 2,540
    // floor and shows as given.
    QCOMPARE(first.socialBase, std::optional<Money>(yuan(u"6821"_s)));
    QCOMPARE(first.housingFundBase, std::optional<Money>(yuan(u"5000"_s)));
    // 545.68 + 136.42 + 34.11 + 0 + 350; 1,091.36 + 648.00 + 34.11 + 27.28 + 350.
    QCOMPARE(first.personalTotal, yuan(u"1066.21"_s));
    QCOMPARE(first.employerTotal, yuan(u"2150.75"_s));
    // The second row's base of 50,000 is capped at 35,283, and 7 % of that rounds to the yuan as
    // 2,470.
    QCOMPARE(detail.rows.back().personal[4], std::optional<Money>(yuan(u"2470"_s)));
    QCOMPARE(detail.totals.socialBase, std::optional<Money>(yuan(u"42104"_s))); // 6,821 + 35,283
    // 35,283 × 16 % = 5,645.28 for the capped row.
    QCOMPARE(detail.totals.employer[0], std::optional<Money>(yuan(u"6736.64"_s))); // 1,091.36 + 5,645.28
    QCOMPARE(detail.totals.personalTotal, first.personalTotal + detail.rows.back().personalTotal);

    const InsuranceDb::LabourCost cost = InsuranceDb::labourCost(u"2026"_s);
    QCOMPARE(cost.months, (QStringList{u"202607"_s, u"202608"_s}));
    QCOMPARE(cost.rows.size(), std::size_t(2));
    // Cells are grouped by unit and month. 分厂 has only payment 2, which has no recorded shares, so
    // its cost equals its earnings. It has no cell for 202608.
    QCOMPARE(cost.rows.at(0).unit, u"分厂"_s); // ascending by unit: 分 before 总
    QCOMPARE(cost.rows.at(0).cells.at(0)->cost(), yuan(u"12000"_s));
    QVERIFY(!cost.rows.at(0).cells.at(1));
    const InsuranceDb::LabourCost::Row& main = cost.rows.at(1);
    // July's 总厂 earnings are payments 1 and 3: 5,000 + 50,000.
    QCOMPARE(main.cells.at(0)->earnings, yuan(u"55000"_s));
    QCOMPARE(main.cells.at(0)->employer, first.employerTotal + detail.rows.back().employerTotal);
    QCOMPARE(main.cells.at(1)->cost(), yuan(u"5000"_s) + first.employerTotal);
    // All earnings are 5,000 + 12,000 + 50,000 + 5,000 = 72,000. The employer shares are those of
    // payments 1, 4 (same base, same total) and 3.
    QCOMPARE(cost.total.cost(),
             yuan(u"72000"_s) + first.employerTotal + first.employerTotal + detail.rows.back().employerTotal);
    // July across both units: 55,000 + 12,000 = 67,000.
    QCOMPARE(cost.monthTotals.at(0).earnings, yuan(u"67000"_s));
    QVERIFY(InsuranceDb::labourCost(u"2025"_s).rows.empty());

    // Deleting the payments forgets their shares.
    {
        conn::Session cn;
        // Each recorded payment has one share row per item, so three payments give 15 rows.
        // Forgetting July removes payments 1 and 3 and leaves the 5 rows of payment 4.
        InsuranceDb::forgetMonth(*cn, u"202607"_s);
    }
    QCOMPARE(count(u"社保公积金缴费"_s), 5);
    {
        conn::Session cn;
        InsuranceDb::forgetPayment(*cn, 4);
    }
    QCOMPARE(count(u"社保公积金缴费"_s), 0);
}

// The month run: computed shares replace the typed deductions of employees with bases, before the
// tax, which deducts them; each item's base and shares are recorded with the payment.
void TestInsuranceDb::monthRunDeductsTheShares()
{
    TestHome home;
    saveCityScheme();
    const qint64 both = home.addEmployee(u"001"_s, u"甲"_s, u"正式职工"_s);
    const qint64 housingOnly = home.addEmployee(u"002"_s, u"乙"_s, u"正式职工"_s);
    const qint64 none = home.addEmployee(u"003"_s, u"丙"_s, u"正式职工"_s);
    for (const qint64 id : {both, housingOnly, none}) {
        PayrollDb::SalaryRecord r;
        r.employeeId = id;
        r.name = u"职工%1"_s.arg(id);
        r.amounts.postPay = yuan(u"20000"_s);
        r.amounts.pension = yuan(u"100"_s);
        r.amounts.unemployment = yuan(u"10"_s);
        r.amounts.medical = yuan(u"20"_s);
        r.amounts.housingFund = yuan(u"30"_s);
        PayrollDb::saveSalaryRecord(r);
    }
    setBoth(both, 202401, u"5000"_s);
    InsuranceDb::setBase(housingOnly, BaseKind::HousingFund, {202401, yuan(u"3000"_s)});
    PayrollDb::runMonth(u"202607"_s, u"admin"_s, true);

    QStringList paid;
    PayrollDb::streamPayments(ofMonth(u"202607"_s), [&](const PayrollDb::Payment& p) {
        QStringList figures;
        // kInsuredDeductions points at the four insured deduction fields in the order pension,
        // unemployment, medical, housing fund.
        for (Money PayrollDb::Amounts::*deduction : PayrollDb::kInsuredDeductions)
            figures << (p.amounts.*deduction).toString();
        paid << figures.join(u' ') + u" 税 "_s + p.amounts.tax.toString();
    });
    // 甲: 545.68, 34.11, 136.42 from 6,821 and 350 from 5,000; taxed 20,000 − 1,066.21 − 5,000 =
    // 13,933.79 × 3 % = 418.01. 乙: typed social, 3,000 × 7 % = 210; 14,660 × 3 % = 439.80. 丙: all typed,
    // 14,840 × 3 % = 445.20.
    QCOMPARE(paid, (QStringList{u"545.68 34.11 136.42 350.00 税 418.01"_s, u"100.00 10.00 20.00 210.00 税 439.80"_s,
                                u"100.00 10.00 20.00 30.00 税 445.20"_s}));
    // Five items for 甲 and the housing item alone for 乙. 丙 has no bases, so nothing is recorded
    // for it.
    QCOMPARE(count(u"社保公积金缴费"_s), 6);
    QCOMPARE(InsuranceDb::monthDetail(u"202607"_s).rows.size(), std::size_t(2));
    // Taking the month back forgets its shares; so does deleting one payment.
    QCOMPARE(PayrollDb::deleteMonth(u"202607"_s), 3);
    QCOMPARE(count(u"社保公积金缴费"_s), 0);
    PayrollDb::runMonth(u"202607"_s, u"admin"_s, false);
    QCOMPARE(count(u"社保公积金缴费"_s), 6);
    // The second run's payments follow the first three deleted ids, and 甲 comes first, so id 4 is
    // 甲's. Only 乙's single housing row remains.
    PayrollDb::deletePayment(4); // 甲's payment of the second run
    QCOMPARE(count(u"社保公积金缴费"_s), 1);
}

// On the demo company: three employees given the worked cases' bases are paid exactly the worked
// figures in the next month's run, and their tax deducts them; everyone else with bases is paid what
// the rule gives, and those without keep their typed amounts.
void TestInsuranceDb::demoMonthRunAsWorked()
{
    // Starts without a database. The demo company is created at the program's own data file and
    // then used by the calls below.
    TestHome home(TestHome::Empty);
    ProgramHome::ensureFolders();
    DemoCompany::create(ProgramHome::dataFile(), ProgramHome::databasePassword(), {60, 3, QDate(2026, 12, 13)});
    QVERIFY(!InsuranceDb::monthDetail(u"202612"_s).rows.empty()); // the demo's months have figures
    QVERIFY(InsuranceDb::labourCost(u"2026"_s).total.employer > Money());
    QList<qint64> withBases, withoutBases;
    for (const PayrollDb::SalaryRecord& r : salaryRecords())
        (InsuranceDb::basesOf(r.employeeId).social.isEmpty() ? withoutBases : withBases) << r.employeeId;
    // At least three employees with bases are needed to take the worked cases, and three without
    // to check kept amounts.
    QVERIFY(withBases.size() > 40 && withoutBases.size() >= 3);
    // The worked cases: under the floor, over the ceiling, housing rounded to the yuan.
    const QList<std::tuple<QString, QString, QStringList>> worked{
        {u"5000"_s, u"5000"_s, {u"545.68"_s, u"34.11"_s, u"139.42"_s, u"350.00"_s}},
        {u"50000"_s, u"50000"_s, {u"2822.64"_s, u"176.42"_s, u"708.66"_s, u"2470.00"_s}},
        {u"10000"_s, u"12345.67"_s, {u"800.00"_s, u"50.00"_s, u"203.00"_s, u"864.00"_s}}};
    for (int i = 0; i < worked.size(); ++i) {
        // The bases start in 202701, the month run next, so the worked figures apply from that
        // run.
        InsuranceDb::setBase(withBases.at(i), BaseKind::Social, {202701, yuan(std::get<0>(worked.at(i)))});
        InsuranceDb::setBase(withBases.at(i), BaseKind::HousingFund, {202701, yuan(std::get<1>(worked.at(i)))});
    }
    // The typed amounts are captured before the run so that employees without bases can be
    // compared against them afterwards.
    QHash<qint64, PayrollDb::Amounts> standing;
    for (const PayrollDb::SalaryRecord& r : salaryRecords())
        standing.insert(r.employeeId, r.amounts);
    PayrollDb::runMonth(u"202701"_s, u"admin"_s, true);
    int checked = 0;
    PayrollDb::streamPayments(ofMonth(u"202701"_s), [&](const PayrollDb::Payment& p) {
        QStringList deductions;
        for (Money PayrollDb::Amounts::*deduction : PayrollDb::kInsuredDeductions)
            deductions << (p.amounts.*deduction).toString();
        const qsizetype at = withBases.indexOf(p.employeeId);
        // The first three employees with bases hold the worked cases, in the order of the worked
        // list.
        if (at >= 0 && at < worked.size()) {
            QCOMPARE(deductions, std::get<2>(worked.at(at)));
            ++checked;
        } else if (at >= 0) {
            // Every other employee with bases must match the rule's own figures. Each target's
            // deduction is dereferenced, so each must be present.
            const Contributions rule = InsuranceDb::contributionsOf(p.employeeId, 202701);
            for (int t = 0; t < kTargets; ++t)
                QCOMPARE(p.amounts.*PayrollDb::kInsuredDeductions.at(std::size_t(t)), *rule.deductions[std::size_t(t)]);
        } else {
            for (Money PayrollDb::Amounts::*deduction : PayrollDb::kInsuredDeductions)
                QCOMPARE(p.amounts.*deduction, standing.value(p.employeeId).*deduction);
        }
        // January: the first month of the year; the tax is on earnings less the four deductions.
        Money income = p.amounts.earnings();
        for (Money PayrollDb::Amounts::*deduction : PayrollDb::kInsuredDeductions)
            income -= p.amounts.*deduction;
        // After every branch, each payment's tax must come from its earnings less the four insured
        // deductions as paid.
        QCOMPARE(p.amounts.tax, WageTax::monthTax({income, 1, Money()}, Money()));
    });
    QCOMPARE(checked, 3);
    // The detail has one row per employee with bases, and none for those keeping typed amounts.
    QCOMPARE(InsuranceDb::monthDetail(u"202701"_s).rows.size(), std::size_t(withBases.size()));
}

void TestInsuranceDb::restoreProofTakesTheTables()
{
    SKIP_ON_SERVER(); // the proof reads a backup, which is an embedded database file
    TestHome home;
    saveCityScheme();
    setBoth(home.addEmployee(u"001"_s, u"甲"_s, u"正式职工"_s), 202401, u"5000"_s);
    // The stop and the recorded shares put every kind of row the program writes into the three
    // tables.
    InsuranceDb::setBase(1, BaseKind::Social, {202601, std::nullopt});
    pay(1, u"202607"_s, u"5000"_s);
    {
        conn::Session cn;
        // The shares come from 202512, when the social base was still in force, so a full set of
        // items is recorded.
        InsuranceDb::ShareRecorder(*cn).record(1, InsuranceDb::contributionsOf(1, 202512));
    }
    conn::Session cn;
    // Neither check reports a problem for the rows as the program wrote them.
    QCOMPARE(Schema::foreignParts(*cn).value_or(QString()), QString());
    QCOMPARE(PayrollCheck::problemIn(*cn).value_or(QString()), QString());
}

void TestInsuranceDb::restoreProofRefusesWhatTheProgramNeverWrites_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("problem"); // a part of the reason
    const QString scheme = u"社保公积金方案"_s, bases = u"缴费基数"_s, shares = u"社保公积金缴费"_s;
    // Rates are stored as whole hundredths, so 10001 is out of range and 9.5 has the wrong form.
    QTest::newRow("rate over 100 %") << scheme << u"个人比例"_s << QVariant(10001) << u"“个人比例”有 1 个比例"_s;
    QTest::newRow("rate as a decimal") << scheme << u"单位比例"_s << QVariant(9.5) << u"“单位比例”"_s;
    QTest::newRow("negative floor") << scheme << u"基数下限"_s << QVariant(-1) << u"“基数下限”有 1 个金额"_s;
    QTest::newRow("month of the scheme") << scheme << u"起始月度"_s << QVariant(u"2026-7"_s) << u"“起始月度”"_s;
    QTest::newRow("unknown rounding") << scheme << u"舍入单位"_s << QVariant(u"毛"_s) << u"“舍入单位”有 1 个值"_s;
    QTest::newRow("unknown salary item") << scheme << u"计入项目"_s << QVariant(u"代扣税"_s) << u"“计入项目”"_s;
    QTest::newRow("base as text") << bases << u"基数"_s << QVariant(u"5000元"_s) << u"“基数”"_s;
    QTest::newRow("stop flag 2") << bases << u"停缴"_s << QVariant(2) << u"“停缴”"_s;
    QTest::newRow("unknown kind of base") << bases << u"基数类别"_s << QVariant(u"基数"_s) << u"“基数类别”"_s;
    // 100,000,000,001 cents is beyond the largest amount, as in badBasesRefused.
    QTest::newRow("share beyond the ceiling")
        << shares << u"单位缴纳"_s << QVariant(qint64(100'000'000'001)) << u"“单位缴纳”"_s;
}

void TestInsuranceDb::restoreProofRefusesWhatTheProgramNeverWrites()
{
    SKIP_ON_SERVER(); // the proof reads a backup, which is an embedded database file
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, problem);
    TestHome home;
    saveCityScheme();
    setBoth(1, 202401, u"5000"_s);
    pay(1, u"202607"_s, u"5000"_s);
    {
        conn::Session cn;
        InsuranceDb::ShareRecorder(*cn).record(1, InsuranceDb::contributionsOf(1, 202607));
    }
    conn::Session cn;
    // Overwrites one column of the table's first row with a value the program never writes. The
    // check must then name both the column and the table.
    cn->execute(u"UPDATE \"%1\" SET \"%2\" = ? WHERE rowid = (SELECT min(rowid) FROM \"%1\")"_s.arg(table, column),
                {value});
    const QString found = PayrollCheck::problemIn(*cn).value_or(QString());
    QVERIFY2(found.contains(problem) && found.contains(table), qPrintable(found));
}

QTEST_GUILESS_MAIN(TestInsuranceDb)
#include "TestInsuranceDb.moc"
