// 社保公积金明细 and 人工成本 as workbooks, read back cell by cell (by the program's reader and by
// openpyxl) against figures worked by hand and sums taken here.
#include "core/Connection.h"
#include "core/payroll/InsuranceDb.h"
#include "core/payroll/PayrollDb.h"
#include "export/InsuranceExport.h"
#include "export/WorkbookTemplate.h"
#include "support/InsuranceFixtures.h"
#include "support/Workbooks.h"
#include "support/TestHome.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Insurance;
using InsuranceFixtures::yuan;
using Workbook::readFirstSheet;

namespace {

// A fixed moment handed to both writers in place of the clock's time; no check below reads it
// back.
const QDateTime kNow(QDate(2026, 8, 3), QTime(9, 30));

// The large city's scheme from July 2024, as the demo company has it.
void saveScheme()
{
    // Rates are in ten-thousandths of the held base: 养老 personal 800 on the floor 6,821 gives
    // 6,821 × 800 / 10,000 = 545.68, the first of 低's worked shares; floor and fixed are yuan
    // amounts given as text.
    struct Item {
        const char16_t* name;
        int personal, employer;
        const char16_t* floor;
        const char16_t* fixed;
    };
    const Item items[] = {{u"养老保险", 800, 1600, u"6821", u"0"},  {u"医疗保险", 200, 950, u"6821", u"0"},
                          {u"大病医疗", 0, 0, u"6821", u"3"},       {u"失业保险", 50, 50, u"6821", u"0"},
                          {u"工伤保险", 0, 40, u"6821", u"0"},      {u"住房公积金", 700, 700, u"2540", u"0"}};
    // Every item starts from 202407, so the scheme holds in both paid months, and all items share
    // the ceiling 35,283.
    for (const Item& item : items) {
        InsuranceDb::SchemeRow row;
        row.item.item = QString::fromUtf16(item.name);
        row.item.fromMonth = 202407;
        row.item.personalRate = item.personal;
        row.item.employerRate = item.employer;
        row.item.baseFloor = yuan(QString::fromUtf16(item.floor));
        row.item.baseCeiling = yuan(u"35283"_s);
        row.item.personalFixed = yuan(QString::fromUtf16(item.fixed));
        // Target and base come from the program's table of known items, looked up by name; each
        // name listed here is taken to be in that table.
        const auto known = InsuranceDb::knownItem(row.item.item);
        row.item.target = known->target;
        row.item.base = known->base;
        // Only 住房公积金 rounds to the whole yuan: 高's 35,283 × 700 / 10,000 = 2,469.81 becomes
        // 2,470.00, and 中's 12,345.67 × 7% = 864.1969 becomes 864.00.
        if (row.item.item == u"住房公积金"_s)
            row.item.roundTo = RoundTo::Yuan;
        InsuranceDb::saveSchemeRow(row);
    }
}

// gross becomes the payment's postPay; social and housing are the bases set for the employee,
// before the scheme's floor and ceiling act on them.
struct Employee {
    QString name, unit, gross, social, housing;
    // Worked by hand: each item's personal and employer share (养老, 医疗, 大病医疗, 失业, 工伤, 公积金).
    QStringList shares;
};

// Under the floor, over the ceiling, within both (housing rounded to the yuan): the worked cases.
const QList<Employee>& employees()
{
    // The other items round to the cent with the half cent going up: 低's 医疗 employer share 6,821 ×
    // 9.5% = 647.995 is 648.00 and 失业 6,821 × 0.5% = 34.105 is 34.11; 大病医疗 has zero rates and a
    // fixed 3.00 whatever the base.
    static const QList<Employee> list{
        {u"低"_s, u"总厂"_s, u"5000"_s, u"5000"_s, u"5000"_s,
         {u"545.68"_s, u"1091.36"_s, u"136.42"_s, u"648.00"_s, u"3.00"_s, u"0.00"_s, u"34.11"_s, u"34.11"_s, u"0.00"_s,
          u"27.28"_s, u"350.00"_s, u"350.00"_s}},
        {u"高"_s, u"总厂"_s, u"50000"_s, u"50000"_s, u"50000"_s,
         {u"2822.64"_s, u"5645.28"_s, u"705.66"_s, u"3351.89"_s, u"3.00"_s, u"0.00"_s, u"176.42"_s, u"176.42"_s,
          u"0.00"_s, u"141.13"_s, u"2470.00"_s, u"2470.00"_s}},
        {u"中"_s, u"分厂"_s, u"10000"_s, u"10000"_s, u"12345.67"_s,
         {u"800.00"_s, u"1600.00"_s, u"200.00"_s, u"950.00"_s, u"3.00"_s, u"0.00"_s, u"50.00"_s, u"50.00"_s, u"0.00"_s,
          u"40.00"_s, u"864.00"_s, u"864.00"_s}},
    };
    return list;
}

// The held bases: 社保 between 6,821 and 35,283, 公积金 from 2,540.
const QStringList kHeldSocial{u"6821.00"_s, u"35283.00"_s, u"10000.00"_s};
// 低's 5,000 is above the 2,540 floor and stays, 高's 50,000 is cut to the 35,283 ceiling, 中's
// 12,345.67 lies within both.
const QStringList kHeldHousing{u"5000.00"_s, u"35283.00"_s, u"12345.67"_s};

// Records one payment whose only item is gross in postPay and returns its id, which the share
// recorder below ties shares to.
qint64 pay(qint64 employeeId, const QString& month, const QString& name, const QString& unit, const QString& gross)
{
    PayrollDb::Payment p;
    p.employeeId = employeeId;
    p.month = month;
    p.name = name;
    p.unit = unit;
    p.department = u"一车间"_s;
    p.amounts.postPay = yuan(gross);
    return PayrollDb::addPayment(p);
}

// July: the three with bases and one without (8,000 at 分厂); August: 低 again.
void payJulyAndAugust()
{
    saveScheme();
    QList<qint64> payments;
    for (int i = 0; i < employees().size(); ++i) {
        const Employee& e = employees().at(i);
        // Employee ids are the list index plus one; bases set from 202401 hold in July and August
        // alike.
        InsuranceDb::setBase(i + 1, BaseKind::Social, {202401, yuan(e.social)});
        InsuranceDb::setBase(i + 1, BaseKind::HousingFund, {202401, yuan(e.housing)});
        payments << pay(i + 1, u"202607"_s, e.name, e.unit, e.gross);
    }
    // Employee 9 gets no base and its payment is never passed to the recorder, so it has no
    // shares: 明细 leaves it out, while 人工成本 still counts its 8,000.
    pay(9, u"202607"_s, u"无基数"_s, u"分厂"_s, u"8000"_s);
    const qint64 august = pay(1, u"202608"_s, u"低"_s, u"总厂"_s, u"5000"_s);
    conn::Session cn;
    InsuranceDb::ShareRecorder recorder(*cn);
    // Shares are worked per month from the held bases and the scheme; July's three payments were
    // added in list order, so payment i belongs to employee i + 1.
    const InsuranceDb::MonthContributions july(*cn, 202607);
    for (int i = 0; i < payments.size(); ++i)
        recorder.record(payments.at(i), july.of(i + 1));
    // August's only payment takes 低's shares worked for 202608, the same figures as July's since
    // neither bases nor scheme changed.
    recorder.record(august, InsuranceDb::MonthContributions(*cn, 202608).of(1));
}

// Adds figures given as yuan text into Money, exact to the cent.
Money sumOf(const QStringList& figures)
{
    Money sum;
    for (const QString& f : figures)
        sum += yuan(f);
    return sum;
}

// Looks only in /usr/bin and returns empty unless that python3 exists and can import openpyxl;
// every call runs that check again.
QString python()
{
    const QString found = QStandardPaths::findExecutable(u"python3"_s, {u"/usr/bin"_s});
    if (found.isEmpty() || QProcess::execute(found, {u"-c"_s, u"import openpyxl"_s}) != 0)
        return {};
    return found;
}

// The first worksheet as openpyxl reads it: row → column → the value's text (numbers to the cent).
QMap<int, QMap<int, QString>> readWithOpenpyxl(const QString& path)
{
    // The script prints one tab-separated line per non-empty cell, row and column one-based,
    // numbers in %.2f so they compare with the reader's two-decimal text.
    QProcess process;
    process.start(python(), {u"-c"_s, uR"(
import sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is None:
            continue
        value = cell.value
        text = "%.2f" % value if isinstance(value, (int, float)) else str(value)
        sys.stdout.write("%d\t%d\t%s\n" % (cell.row, cell.column, text))
)"_s, path});
    // Waits up to 60 seconds; whatever the script wrote by then is parsed.
    process.waitForFinished(60000);
    QMap<int, QMap<int, QString>> cells;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(u'\t');
        // Each line is taken to hold exactly three fields: row, column and text.
        cells[parts.at(0).toInt()][parts.at(1).toInt()] = parts.at(2);
    }
    return cells;
}

} // namespace

class TestInsuranceExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void monthDetail();
    void labourCost();
};

void TestInsuranceExport::monthDetail()
{
    TestHome home;
    payJulyAndAugust();
    const QString path = home.file(u"sbmx.xlsx"_s);
    InsuranceExport::writeMonthDetail(InsuranceDb::monthDetail(u"202607"_s), u"202607"_s, path, kNow);
    const Workbook::ReadSheet sheet = readFirstSheet(path);
    // The title joins the test home's company name with the sheet's name.
    QCOMPARE(sheet.value(1).value(1).text, u"测试公司社保公积金明细"_s);
    QVERIFY(sheet.value(2).value(1).text.contains(u"202607"_s));
    const QStringList items{u"养老保险"_s, u"医疗保险"_s, u"大病医疗"_s, u"失业保险"_s, u"工伤保险"_s, u"住房公积金"_s};
    // Headings run 姓名, 单位, 部门, the two bases, each item's 个人 and 单位 in scheme order, then the two
    // totals: 19 columns in all.
    QStringList headings{u"姓名"_s, u"单位"_s, u"部门"_s, u"社保基数"_s, u"公积金基数"_s};
    for (const QString& item : items)
        headings << item + u"个人"_s << item + u"单位"_s;
    headings << u"个人合计"_s << u"单位合计"_s;
    QStringList read;
    for (int c = 1; c <= headings.size(); ++c)
        read << sheet.value(3).value(c).text;
    QCOMPARE(read, headings);

    // One row per paid employee with recorded shares (not 无基数), then 合计; every cell a number.
    const int columns = int(headings.size());
    // One slot per column, indexed from 1, so slot 0 stays unused.
    std::vector<Money> columnSums(std::size_t(columns + 1));
    for (int i = 0; i < employees().size(); ++i) {
        const Employee& e = employees().at(i);
        const auto& row = sheet.value(4 + i);
        QCOMPARE(row.value(1).text, e.name);
        QCOMPARE(row.value(2).text, e.unit);
        // Column 4 and 5 hold the held bases, 6 to 17 the twelve shares, 18 and 19 the person's
        // two totals, so column c holds expected[c − 4].
        QStringList expected{kHeldSocial.at(i), kHeldHousing.at(i)};
        expected += e.shares;
        QStringList personal, employer;
        // Even indices are personal shares and odd ones the employer's: 低 sums to 1,069.21
        // withheld and 2,150.75 paid on top.
        for (int s = 0; s < e.shares.size(); s += 2) {
            personal << e.shares.at(s);
            employer << e.shares.at(s + 1);
        }
        expected << sumOf(personal).toString() << sumOf(employer).toString();
        for (int c = 4; c <= columns; ++c) {
            QVERIFY2(row.value(c).number, qPrintable(headings.at(c - 1)));
            QCOMPARE(row.value(c).text, expected.at(c - 4));
            columnSums[std::size_t(c)] += yuan(expected.at(c - 4));
        }
    }
    // The 合计 row comes right after the third employee, at row 7, and adds every numeric column,
    // bases included.
    const auto& total = sheet.value(4 + int(employees().size()));
    QCOMPARE(total.value(1).text, u"合计"_s);
    for (int c = 4; c <= columns; ++c)
        QCOMPARE(total.value(c).text, columnSums[std::size_t(c)].toString());
    // 1,069.21 + 6,177.72 + 1,917.00 withheld from the three; 2,150.75 + 11,784.72 + 3,504.00 paid on top.
    QCOMPARE(total.value(columns - 1).text, u"9163.93"_s);
    QCOMPARE(total.value(columns).text, u"17439.47"_s);
    // Row 8 would be a fourth data row, such as one for 无基数.
    QVERIFY(!sheet.contains(5 + int(employees().size())));

    // An independent reader sees the same cells.
    if (python().isEmpty())
        QSKIP("python3-openpyxl is not installed");
    // Rows 3 to 7: headings, the three employees and 合计.
    const QMap<int, QMap<int, QString>> other = readWithOpenpyxl(path);
    for (int r = 3; r <= 4 + int(employees().size()); ++r)
        for (int c = 1; c <= columns; ++c)
            QCOMPARE(other.value(r).value(c), sheet.value(r).value(c).text);
    Openpyxl::expectSameCells(path);
}

void TestInsuranceExport::labourCost()
{
    TestHome home;
    payJulyAndAugust();
    const InsuranceDb::LabourCost cost = InsuranceDb::labourCost(u"2026"_s);
    const QString path = home.file(u"rgcb.xlsx"_s);
    InsuranceExport::writeLabourCost(cost, u"2026"_s, path, kNow);
    const Workbook::ReadSheet sheet = readFirstSheet(path);
    QCOMPARE(sheet.value(1).value(1).text, u"测试公司2026年度人工成本"_s);
    QCOMPARE(sheet.value(3).value(1).text, u"单位"_s);
    // Only months with payments get a column, 202607 and 202608, followed by the year's total.
    QCOMPARE(sheet.value(3).value(2).text, u"202607"_s);
    QCOMPARE(sheet.value(3).value(3).text, u"202608"_s);
    QCOMPARE(sheet.value(3).value(4).text, u"全年合计"_s);

    // 应发合计 plus the employer's shares, from the worked shares.
    auto employer = [](int i) {
        QStringList shares;
        for (int s = 1; s < employees().at(i).shares.size(); s += 2)
            shares << employees().at(i).shares.at(s);
        return sumOf(shares);
    };
    // 分厂 in July: 中's 10,000 and 无基数's 8,000 gross plus 中's employer shares alone, 21,504.00.
    const Money branchJuly = yuan(u"10000"_s) + yuan(u"8000"_s) + employer(2);
    // 总厂 in July: 55,000 + 2,150.75 + 11,784.72 = 68,935.47; in August 低 alone, 5,000 + 2,150.75 =
    // 7,150.75.
    const Money mainJuly = yuan(u"5000"_s) + yuan(u"50000"_s) + employer(0) + employer(1);
    const Money mainAugust = yuan(u"5000"_s) + employer(0);
    // 分厂 comes before 总厂; 分厂 paid nothing in August, so that cell stays empty.
    const QList<QStringList> expected{
        {u"分厂"_s, branchJuly.toString(), QString(), branchJuly.toString()},
        {u"总厂"_s, mainJuly.toString(), mainAugust.toString(), (mainJuly + mainAugust).toString()},
        {u"合计"_s, (branchJuly + mainJuly).toString(), mainAugust.toString(),
         (branchJuly + mainJuly + mainAugust).toString()}};
    for (int r = 0; r < expected.size(); ++r) {
        for (int c = 1; c <= 4; ++c)
            QCOMPARE(sheet.value(4 + r).value(c).text, expected.at(r).at(c - 1));
        // Only column 2 is checked for a number, since 分厂's August cell holds nothing.
        QVERIFY(sheet.value(4 + r).value(2).number);
    }
    // 21,504.00 + 68,935.47 + 7,150.75.
    QCOMPARE(expected.at(2).at(3), u"97590.22"_s);
    // Row 7 would be a row past 合计.
    QVERIFY(!sheet.contains(7));
    Openpyxl::expectSameCells(path);
}

QTEST_GUILESS_MAIN(TestInsuranceExport)
#include "TestInsuranceExport.moc"
