// Payroll items from a sheet into a month's payments or the standing records: rows found by 编号
// or a unique 姓名, 代扣税 recomputed for a month run with the tax, all or nothing.
#include "core/Connection.h"
#include "core/payroll/PayImport.h"
#include "core/payroll/PayrollDb.h"
#include "export/ImportSheet.h"
#include "export/PayImportSheet.h"
#include "export/WorkbookTemplate.h"
#include "support/TestHome.h"
#include "support/Workbooks.h"

#include <QFile>
#include <QtTest>

using namespace Qt::StringLiterals;
using PayImport::Target;

namespace {

// Every case writes the same file name in the home, one text per line.
QString writeCsv(const TestHome& home, const QStringList& lines)
{
    return writeLines(home, u"pay.csv"_s, lines);
}

// Three employees with standing records (岗位工资 15,000, 8,000 and 6,000); two share the name 张三.
void addStaff(const TestHome& home)
{
    // Amounts are cents: 1,500,000 is 15,000.00; numbers E1 to E3 follow the list's order.
    const std::pair<const char16_t*, qint64> staff[] = {{u"甲", 1500000}, {u"张三", 800000}, {u"张三", 600000}};
    int n = 1;
    for (const auto& [name, pay] : staff) {
        PayrollDb::SalaryRecord record;
        record.employeeId = home.addEmployee(u"E%1"_s.arg(n++), QString::fromUtf16(name), u"正式工"_s, u"总厂"_s);
        record.name = QString::fromUtf16(name);
        record.unit = u"总厂"_s;
        record.amounts.postPay = Money::fromCents(pay);
        PayrollDb::saveSalaryRecord(record);
    }
}

// Every import targets month 202601 as admin; with skipBad the rows that pass are written and
// refused ones left out.
PayImportSheet::Outcome importFile(const QString& path, Target target, bool skipBad = false)
{
    const PayImportSheet::Layout layout = PayImportSheet::open(path);
    return PayImportSheet::run(layout, target, u"202601"_s, u"admin"_s, skipBad);
}

// 姓名 → the items of its payments (or records), as whole cents joined by blanks.
QStringList stored(const QString& table, const QString& columns)
{
    QStringList texts;
    conn::Session cn;
    // ORDER BY 1, 2 sorts by name and then the first listed item, so the two 张三 always come out
    // the same way; stored amounts are whole cents.
    const TableRows rows = rowsOf(*cn, u"SELECT 姓名, %1 FROM %2 ORDER BY 1, 2"_s.arg(columns, table));
    for (const QVariantList& row : rows.rows) {
        QStringList values;
        for (const QVariant& v : row)
            values << v.toString();
        texts << values.join(u' ');
    }
    return texts;
}

} // namespace

class TestPayImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paymentsOfAMonthRunWithTax();
    void refusedRows_data();
    void refusedRows();
    void salariesByUniqueName();
};

// The month was run with the tax: a changed payment's 代扣税 is recomputed by the same rule; the
// month's 实发 before and after; an unchanged row is not written.
void TestPayImport::paymentsOfAMonthRunWithTax()
{
    TestHome home;
    addStaff(home);
    // The last argument runs the month with the tax.
    PayrollDb::runMonth(u"202601"_s, u"admin"_s, true);
    // 15,000 earned: 300.00 tax; 8,000: 90.00; 6,000: 30.00.
    QCOMPARE(stored(u"工资发放表"_s, u"岗位工资, 加班工资, 代扣税"_s),
             (QStringList{u"张三 600000 0 3000"_s, u"张三 800000 0 9000"_s, u"甲 1500000 0 30000"_s}));
    // E1's overtime becomes 1,000 yuan; E3's 0 equals what is stored, so that row counts as
    // unchanged and yields no change.
    const QString path = writeCsv(home, {u"编号,加班工资"_s, u"E1,1000"_s, u"E3,0"_s});
    const PayImport::Plan plan = PayImport::check(Target::Payments, u"202601"_s,
                                                  PayImportSheet::read(PayImportSheet::open(path)), true);
    QVERIFY(plan.taxRecomputed);
    QCOMPARE(plan.unchanged, 1);
    QCOMPARE(plan.changes.size(), std::size_t(1));
    // 14,700 + 7,910 + 5,970: each 岗位工资 less its tax.
    QCOMPARE(plan.totalBefore.toCurrency(), u"¥28,580.00"_s);
    // 16,000 earned: 11,000 taxable, 330.00 tax; 实发 15,670.00 instead of 14,700.00.
    QCOMPARE(plan.totalAfter.toCurrency(), u"¥29,550.00"_s);

    // The plan above only checked the sheet; this run writes it.
    const PayImportSheet::Outcome outcome = importFile(path, Target::Payments);
    QVERIFY(outcome.result.written);
    // 甲's 100000 cents is the 1,000 of overtime and 33000 the recomputed 330.00 tax.
    QCOMPARE(stored(u"工资发放表"_s, u"岗位工资, 加班工资, 代扣税, 记录人"_s),
             (QStringList{u"张三 600000 0 3000 admin"_s, u"张三 800000 0 9000 admin"_s, u"甲 1500000 100000 33000 admin"_s}));
    // The standing records stay as they were.
    QCOMPARE(stored(u"工资管理表"_s, u"加班工资"_s), (QStringList{u"张三 0"_s, u"张三 0"_s, u"甲 0"_s}));
}

void TestPayImport::refusedRows_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("reason"); // of the sheet's row 3
    // Sheet row 1 is the heading, so the second data line is row 3; each case faults there while
    // row 2 passes.
    QTest::newRow("name shared") << QStringList{u"姓名,补贴"_s, u"甲,1"_s, u"张三,2"_s}
                                 << u"“张三”在本月的发放记录中有 2 条，姓名不唯一，请用编号"_s;
    QTest::newRow("no such number") << QStringList{u"编号,补贴"_s, u"E1,1"_s, u"E9,2"_s} << u"基础档案中没有编号“E9”"_s;
    QTest::newRow("number empty") << QStringList{u"编号,补贴"_s, u"E1,1"_s, u",2"_s} << u"编号为空"_s;
    QTest::newRow("same payment twice") << QStringList{u"编号,补贴"_s, u"E1,1"_s, u"E1,2"_s}
                                        << u"与第 2 行是同一条发放记录"_s;
    QTest::newRow("not an amount") << QStringList{u"编号,补贴"_s, u"E1,1"_s, u"E2,十元"_s}
                                   << u"“补贴”：“十元”不是金额。"_s;
}

void TestPayImport::refusedRows()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, reason);
    TestHome home;
    addStaff(home);
    // Run without the tax; only 补贴 is compared.
    PayrollDb::runMonth(u"202601"_s, u"admin"_s, false);
    const QStringList before = stored(u"工资发放表"_s, u"补贴"_s);
    const QString path = writeCsv(home, lines);
    PayImportSheet::Outcome outcome = importFile(path, Target::Payments);
    // Row 2 is valid, yet nothing is written: a single refusal stops the whole import.
    QCOMPARE(outcome.result.plan.refused, (QMap<int, QString>{{3, reason}}));
    QVERIFY(!outcome.result.written);
    QCOMPARE(stored(u"工资发放表"_s, u"补贴"_s), before);

    const QString refusedFile = ImportSheet::refusedPath(path);
    // The refused sheet repeats the refused rows under the original headings, from row 3, with
    // 错误原因 after the input's two columns.
    PayImportSheet::writeRefused(PayImportSheet::open(path), outcome.result.plan.refused, refusedFile);
    const Workbook::ReadSheet sheet = Workbook::readFirstSheet(refusedFile);
    QCOMPARE(sheet.value(3).value(3).text, u"错误原因"_s);
    // section(u',', 1) takes the refused line's 补贴 text.
    QCOMPARE(sheet.value(4).value(2).text, lines.at(2).section(u',', 1));
    QCOMPARE(sheet.value(4).value(3).text, reason);

    // With skipBad, row 2 alone is written: 甲's 补贴 of 1 yuan is 100 cents.
    outcome = importFile(path, Target::Payments, true);
    QVERIFY(outcome.result.written);
    QCOMPARE(outcome.result.plan.changes.size(), std::size_t(1));
    QVERIFY(stored(u"工资发放表"_s, u"补贴"_s).contains(u"甲 100"_s));
}

void TestPayImport::salariesByUniqueName()
{
    TestHome home;
    addStaff(home);
    // The quoted "16,000.50" keeps its comma inside one field and reads as 1,600,050 cents; 12.3
    // reads as 1,230.
    const QString path = writeCsv(home, {u"姓名,岗位工资,房水电"_s, u"甲,\"16,000.50\",12.3"_s});
    const PayImportSheet::Outcome outcome = importFile(path, Target::Salaries);
    QVERIFY(outcome.result.written);
    QVERIFY(!outcome.result.plan.taxRecomputed);
    QCOMPARE(stored(u"工资管理表"_s, u"岗位工资, 房水电"_s),
             (QStringList{u"张三 600000 0"_s, u"张三 800000 0"_s, u"甲 1600050 1230"_s}));
    conn::Session cn;
    // Importing into the standing records creates no payment.
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 工资发放表"_s), 0);
}

QTEST_MAIN(TestPayImport)
#include "TestPayImport.moc"
