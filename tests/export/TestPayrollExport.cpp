// The payroll workbooks, read back from their .xlsx: what is a number stays a number, what is text
// (account numbers) stays text, and every amount is exact to the cent.
#include "core/payroll/PayrollDb.h"
#include "export/BankListExport.h"
#include "export/PayrollExport.h"
#include "export/WorkbookTemplate.h"
#include "export/Zip.h"
#include "support/TestHome.h"
#include "support/Workbooks.h"

#include <QDir>

#include <QtTest>

using namespace Qt::StringLiterals;
using Workbook::readFirstSheet;

namespace {

// The n-th cent amount goes into the n-th entry of PayrollDb::items() through that entry's pointer
// to member; items past the list keep their default Money.
PayrollDb::Amounts amounts(std::initializer_list<qint64> cents)
{
    PayrollDb::Amounts a;
    auto item = PayrollDb::items().begin();
    for (qint64 c : cents)
        a.*(item++)->amount = Money::fromCents(c);
    return a;
}

// Fills every text field the month sheet shows, so each column's kind can be checked.
void addPayment(const QString& month, const QString& name, const QString& unit, const PayrollDb::Amounts& a)
{
    PayrollDb::Payment p;
    p.month = month;
    p.name = name;
    p.duty = u"职员"_s;
    p.unit = unit;
    p.department = u"一车间"_s;
    p.bank = u"中国银行"_s;
    p.account = u"6217000011112222333"_s;
    p.recorder = u"admin"_s;
    p.remark = u"备注"_s;
    p.amounts = a;
    PayrollDb::addPayment(p);
}

} // namespace

class TestPayrollExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void monthOfPayments();
    void standingRecords();
    void summaryAsShown();
    void bankList();
    void bankTemplateOfTheHome();
};

void TestPayrollExport::monthOfPayments()
{
    TestHome home;
    // 甲 has 0.10 and 0.20 in the first two items; 乙 has 1,000.00 in the first and 1,100.50 in the
    // twelfth, more deducted than earned.
    addPayment(u"202603"_s, u"甲"_s, u"总厂"_s, amounts({10, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    addPayment(u"202603"_s, u"乙"_s, u"总厂"_s, amounts({100000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 110050}));
    // A payment of another month, which writeMonth must leave out.
    addPayment(u"202604"_s, u"丙"_s, u"总厂"_s, amounts({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const QString path = home.file(u"month.xlsx"_s);
    PayrollExport::writeMonth(u"202603"_s, path, QDateTime(QDate(2026, 4, 1), QTime(9, 30)));
    const Workbook::ReadSheet sheet = readFirstSheet(path);
    QVERIFY(sheet.value(1).value(1).text.contains(u"测试公司"_s));
    QVERIFY(sheet.value(2).value(1).text.contains(u"202603"_s));
    QCOMPARE(sheet.value(3).value(22).text, u"实发工资"_s); // the template's headings stay
    QVERIFY(!sheet.contains(6)); // only the month's two payments, from row 4
    const auto& first = sheet.value(4);
    QCOMPARE(first.value(1).text, u"甲"_s);
    QCOMPARE(first.value(3).text, u"202603"_s);
    // The 19-digit account must come back as text, digit for digit.
    QCOMPARE(first.value(7).text, u"6217000011112222333"_s);
    QVERIFY(!first.value(7).number);
    // Items start at column 8.
    QCOMPARE(first.value(8).text, u"0.10"_s);
    QVERIFY(first.value(8).number);
    QCOMPARE(first.value(13).text, u"0.30"_s); // 0.10 + 0.20 exactly
    QCOMPARE(first.value(21).text, u"0.00"_s);
    QCOMPARE(first.value(22).text, u"0.30"_s);
    QVERIFY(first.value(22).number);
    QCOMPARE(first.value(23).text, u"admin"_s);
    QCOMPARE(first.value(24).text, u"备注"_s);
    const auto& second = sheet.value(5);
    // The twelfth item lands in column 20, and 乙's 实发 is 1,000.00 − 1,100.50 = −100.50, kept
    // negative.
    QCOMPARE(second.value(20).text, u"1100.50"_s);
    QCOMPARE(second.value(22).text, u"-100.50"_s);
    Openpyxl::expectSameCells(path);
}

void TestPayrollExport::standingRecords()
{
    TestHome home;
    PayrollDb::SalaryRecord r;
    r.name = u"甲"_s;
    r.unit = u"总厂"_s;
    r.department = u"一车间"_s;
    r.account = u"0012"_s;
    // Items 1 to 12 get 1 to 12 cents, so column 7 + i holds 0.01 to 0.12, and column 19 must be
    // empty: this layout has the items side by side with nothing after them.
    r.amounts = amounts({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    PayrollDb::saveSalaryRecord(r);
    const QString path = home.file(u"records.xlsx"_s);
    PayrollExport::writeSalaryRecords(path, QDateTime(QDate(2026, 4, 1), QTime(9, 30)));
    const auto row = readFirstSheet(path).value(4);
    QCOMPARE(row.value(1).text, u"甲"_s);
    QCOMPARE(row.value(6).text, u"0012"_s); // an account keeps its leading zeros
    QVERIFY(!row.value(6).number);
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(row.value(7 + i).text, Money::fromCents(i + 1).toString());
        QVERIFY(row.value(7 + i).number);
    }
    QVERIFY(!row.contains(19));
    Openpyxl::expectSameCells(path);
}

void TestPayrollExport::summaryAsShown()
{
    TestHome home;
    // amounts({10}) sets only the first item; 甲's two January payments add to 0.30 in a single
    // cell.
    addPayment(u"202601"_s, u"甲"_s, u"总厂"_s, amounts({10}));
    addPayment(u"202601"_s, u"甲"_s, u"总厂"_s, amounts({20}));
    addPayment(u"202603"_s, u"乙"_s, u"分厂"_s, amounts({500}));
    const PayrollDb::YearSummary summary = PayrollDb::summarise(u"2026"_s, true);
    const QString path = home.file(u"summary.xlsx"_s);
    PayrollExport::writeSummary(summary, u"2026"_s, path, QDateTime(QDate(2026, 4, 1), QTime(9, 30)));
    const Workbook::ReadSheet sheet = readFirstSheet(path);
    QVERIFY(sheet.value(1).value(1).text.contains(u"2026"_s));
    QCOMPARE(sheet.value(3).value(1).text, u"单位"_s);
    QCOMPARE(sheet.value(3).value(2).text, u"姓名"_s);
    // Only months with payments become columns: 202601 and 202603, with no 202602.
    QCOMPARE(sheet.value(3).value(3).text, u"202601"_s);
    QCOMPARE(sheet.value(3).value(4).text, u"202603"_s);
    // 分厂 sorts before 总厂, so 乙 fills row 4 and 甲 row 5.
    QCOMPARE(sheet.value(4).value(1).text, u"分厂"_s);
    QVERIFY(!sheet.value(4).contains(3)); // nothing paid: an empty cell
    QCOMPARE(sheet.value(4).value(4).text, u"5.00"_s);
    QCOMPARE(sheet.value(5).value(2).text, u"甲"_s);
    QCOMPARE(sheet.value(5).value(3).text, u"0.30"_s);
    QVERIFY(sheet.value(5).value(3).number);
    QVERIFY(!sheet.value(5).contains(4));
    Openpyxl::expectSameCells(path);
}

namespace {

// The rows of a list sheet under its headings (the row that holds 姓名), each as heading → text;
// a number keeps its plain form.
QList<QMap<QString, QString>> listRows(const Workbook::ReadSheet& sheet)
{
    // The heading row is the first holding a cell that reads 姓名; rows above it are skipped, and
    // every cell of that row becomes a heading keyed by its column.
    QList<QMap<QString, QString>> rows;
    int headingRow = 0;
    QMap<int, QString> headings;
    for (auto row = sheet.cbegin(); row != sheet.cend(); ++row) {
        if (headingRow == 0) {
            for (auto cell = row->cbegin(); cell != row->cend(); ++cell)
                if (cell->text == u"姓名"_s)
                    headingRow = row.key();
            if (headingRow != 0)
                for (auto cell = row->cbegin(); cell != row->cend(); ++cell)
                    headings.insert(cell.key(), cell->text);
            // The continue also skips the heading row itself, so only the rows below it are
            // collected.
            continue;
        }
        QMap<QString, QString> values;
        for (auto cell = row->cbegin(); cell != row->cend(); ++cell)
            if (!cell->text.isEmpty())
                values.insert(headings.value(cell.key(), u"?"_s), cell->text + (cell->number ? u"#"_s : QString()));
        rows << values;
    }
    return rows;
}

// A positive figure goes into postPay and a negative one into otherDeductions, so each payment's
// 实发 is exactly cents: −379,986 gives −3,799.86.
void pay(const QString& name, const QString& bank, const QString& account, qint64 cents)
{
    PayrollDb::Payment p;
    p.month = u"202603"_s;
    p.name = name;
    p.bank = bank;
    p.account = account;
    p.amounts.postPay = Money::fromCents(std::max<qint64>(cents, 0));
    p.amounts.otherDeductions = Money::fromCents(std::max<qint64>(-cents, 0));
    PayrollDb::addPayment(p);
}

using Row = QMap<QString, QString>;

} // namespace

void TestPayrollExport::bankList()
{
    TestHome home;
    pay(u"甲"_s, u"中国银行"_s, u"0012345"_s, 10);
    // The brackets in this bank's name come out as underscores in its sheet name, checked below.
    pay(u"乙"_s, u"工商银行 [北京]"_s, u"6222"_s, 500000);
    pay(u"甲"_s, u"中国银行"_s, u"0012345"_s, 20); // a second payment to the same account
    // 丙 has no bank and 丁 no account; both land on 未填银行 with their amounts.
    pay(u"丙"_s, QString(), u"6333"_s, 700);
    pay(u"丁"_s, u"中国银行"_s, QString(), 800);
    pay(u"戊"_s, u"中国银行"_s, u"6444"_s, -379986); // more deducted than earned
    pay(u"己"_s, u"中国银行"_s, u"6555"_s, 0);
    pay(u"庚"_s, u"中国银行"_s, u"6666"_s, 5000);
    // 庚's 50.00 and −50.00 net to 0.00 on one account, which is set aside as zero.
    pay(u"庚"_s, u"中国银行"_s, u"6666"_s, -5000); // nets to nothing
    pay(u"辛"_s, u"中国银行"_s, u"6777"_s, -100);
    pay(u"辛"_s, u"中国银行"_s, u"6777"_s, 300); // nets to something: paid
    // 壬's two payments go to different accounts at different banks, so each is listed on its own
    // sheet.
    pay(u"壬"_s, u"中国银行"_s, u"6888"_s, 1);
    // The emoji takes two UTF-16 code units, so the name is 32 units long; sheet names hold at
    // most 31, which leaves 29 letters after the emoji.
    pay(u"壬"_s, u"\U0001F3E6"_s + QString(30, u'B'), u"6999"_s, 100); // an emoji first, then 30 letters
    const QString path = home.file(u"bank.xlsx"_s);
    const BankListExport::Result result = BankListExport::write(u"202603"_s, path, QDateTime(QDate(2026, 4, 1), QTime(9, 30)));
    // Three accounts are set aside, 戊's, 己's and 庚's; 辛 nets to 2.00 and is paid.
    QCOMPARE(result.setAside, 3);
    QCOMPARE(BankListExport::setAsideNotice(result),
             u"有 3 个帐号本月实发工资为零或负数，未列入银行清单，已放在“待处理”工作表中，请核对后另行处理。"_s);
    Workbook::verify(path);
    const auto sheets = Workbook::readSheets(path);
    QStringList names;
    for (const auto& [name, sheet] : sheets)
        names << name;
    QCOMPARE(names, (QStringList{u"中国银行"_s, u"工商银行 _北京_"_s, u"\U0001F3E6"_s + QString(29, u'B'),
                                 u"未填银行"_s, u"待处理"_s}));
    const Workbook::ReadSheet& china = sheets.at(0).second;
    QCOMPARE(china.value(1).value(1).text, u"测试公司代发工资清单"_s);
    QVERIFY(china.value(2).value(1).text.contains(u"开户银行：中国银行"_s));
    QVERIFY(china.value(2).value(1).text.contains(u"笔数：3"_s));
    // 甲's two payments to one account make a single row of 0.30; the 合计 row puts its label under
    // 序号 and sums 0.30 + 2.00 + 0.01 = 2.31.
    QCOMPARE(listRows(china),
             (QList<Row>{{{u"序号"_s, u"1#"_s}, {u"姓名"_s, u"甲"_s}, {u"银行帐号"_s, u"0012345"_s}, {u"金额"_s, u"0.30#"_s}},
                         {{u"序号"_s, u"2#"_s}, {u"姓名"_s, u"辛"_s}, {u"银行帐号"_s, u"6777"_s}, {u"金额"_s, u"2.00#"_s}},
                         {{u"序号"_s, u"3#"_s}, {u"姓名"_s, u"壬"_s}, {u"银行帐号"_s, u"6888"_s}, {u"金额"_s, u"0.01#"_s}},
                         {{u"序号"_s, u"合计"_s}, {u"金额"_s, u"2.31#"_s}}}));
    // 丁's row has no 银行帐号 key because listRows skips the empty account cell.
    QCOMPARE(listRows(sheets.at(3).second),
             (QList<Row>{{{u"序号"_s, u"1#"_s}, {u"姓名"_s, u"丙"_s}, {u"银行帐号"_s, u"6333"_s}, {u"金额"_s, u"7.00#"_s}},
                         {{u"序号"_s, u"2#"_s}, {u"姓名"_s, u"丁"_s}, {u"金额"_s, u"8.00#"_s}},
                         {{u"序号"_s, u"合计"_s}, {u"金额"_s, u"15.00#"_s}}}));
    // 合计 on 待处理 is −3,799.86 + 0 + 0.
    QCOMPARE(listRows(sheets.at(4).second),
             (QList<Row>{{{u"序号"_s, u"1#"_s}, {u"姓名"_s, u"戊"_s}, {u"银行帐号"_s, u"6444"_s}, {u"金额"_s, u"-3799.86#"_s},
                          {u"原因"_s, u"实发工资为负数"_s}},
                         {{u"序号"_s, u"2#"_s}, {u"姓名"_s, u"己"_s}, {u"银行帐号"_s, u"6555"_s}, {u"金额"_s, u"0.00#"_s},
                          {u"原因"_s, u"实发工资为零"_s}},
                         {{u"序号"_s, u"3#"_s}, {u"姓名"_s, u"庚"_s}, {u"银行帐号"_s, u"6666"_s}, {u"金额"_s, u"0.00#"_s},
                          {u"原因"_s, u"实发工资为零"_s}},
                         {{u"序号"_s, u"合计"_s}, {u"金额"_s, u"-3799.86#"_s}}}));
    Openpyxl::expectSameCells(path);
}

void TestPayrollExport::bankTemplateOfTheHome()
{
    // A bank's own upload layout in the home's xlt/bank/: its own headings, its rows, its formats.
    TestHome home;
    pay(u"甲"_s, u"中国工商银行"_s, u"6222001"_s, 123456);
    pay(u"乙"_s, u"中国工商银行"_s, u"6222002"_s, 100);
    pay(u"丙"_s, u"中国银行"_s, u"6217"_s, 700);
    // The built-in package lends every part but sheet1.xml, including the styles the s attributes
    // refer to.
    QFile builtIn(u":/xlt/gzff.xltx"_s); // a template of another layout lends its package
    QVERIFY(builtIn.open(QIODevice::ReadOnly));
    Zip::Entries parts = Zip::read(builtIn.readAll());
    for (Zip::Entry& entry : parts) {
        // Row 1 holds placeholders filled once for the whole list, row 3 the row repeated per
        // payment, and row 4 a footer below it.
        if (entry.name == u"xl/worksheets/sheet1.xml"_s)
            entry.data = QByteArrayLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
                "spreadsheetml/2006/main\"><sheetData>"
                "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>{公司名称} 批量代发 {月度} 共{笔数}笔</t></is></c>"
                "<c r=\"D1\" s=\"4\" t=\"inlineStr\"><is><t>{合计}</t></is></c></row>"
                "<row r=\"2\"><c r=\"A2\" s=\"2\" t=\"inlineStr\"><is><t>收款帐号</t></is></c>"
                "<c r=\"B2\" s=\"2\" t=\"inlineStr\"><is><t>户名</t></is></c>"
                "<c r=\"C2\" s=\"2\" t=\"inlineStr\"><is><t>姓名</t></is></c>"
                "<c r=\"D2\" s=\"2\" t=\"inlineStr\"><is><t>金额</t></is></c></row>"
                "<row r=\"3\"><c r=\"A3\" s=\"3\" t=\"inlineStr\"><is><t>{银行帐号}</t></is></c>"
                "<c r=\"B3\" s=\"3\" t=\"inlineStr\"><is><t>{姓名}</t></is></c>"
                "<c r=\"C3\" s=\"3\" t=\"inlineStr\"><is><t>第{序号}笔</t></is></c>"
                "<c r=\"D3\" s=\"4\" t=\"inlineStr\"><is><t>{金额}</t></is></c></row>"
                "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>经办：</t></is></c></row>"
                "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A4:B4\"/></mergeCells></worksheet>");
    }
    QDir().mkpath(home.file(u"xlt/bank"_s));
    QString problem;
    // A file named after the bank in xlt/bank/ makes that bank's sheet follow this layout.
    QVERIFY(Zip::write(home.file(u"xlt/bank/中国工商银行.xltx"_s), parts, &problem));
    const QString path = home.file(u"bank.xlsx"_s);
    BankListExport::write(u"202603"_s, path, QDateTime(QDate(2026, 4, 1), QTime(9, 30)));
    const auto sheets = Workbook::readSheets(path);
    // One sheet for 中国工商银行 in its own layout and one for 中国银行 in the built-in one.
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(sheets.at(0).first, u"中国工商银行"_s);
    const Workbook::ReadSheet& icbc = sheets.at(0).second;
    // {笔数} counts the bank's two payments; {合计} in D1 is 1,234.56 + 1.00 = 1,235.56, written as a
    // number.
    QCOMPARE(icbc.value(1).value(1).text, u"测试公司 批量代发 202603 共2笔"_s);
    QCOMPARE(icbc.value(1).value(4).text, u"1235.56"_s);
    QVERIFY(icbc.value(1).value(4).number);
    // {银行帐号} fills a text cell and {金额} a number, as the template cells' styles differ.
    QCOMPARE(icbc.value(3).value(1).text, u"6222001"_s);
    QVERIFY(!icbc.value(3).value(1).number);
    QCOMPARE(icbc.value(3).value(2).text, u"甲"_s);
    // Text around a placeholder is kept: 第{序号}笔 becomes 第1笔.
    QCOMPARE(icbc.value(3).value(3).text, u"第1笔"_s);
    QCOMPARE(icbc.value(3).value(4).text, u"1234.56"_s);
    QVERIFY(icbc.value(3).value(4).number);
    // The second payment takes row 4, which pushes the footer down to row 5.
    QCOMPARE(icbc.value(4).value(2).text, u"乙"_s);
    QCOMPARE(icbc.value(5).value(1).text, u"经办："_s); // the row below the list follows it
    // The other bank keeps the built-in layout.
    QCOMPARE(listRows(sheets.at(1).second).first().value(u"姓名"_s), u"丙"_s);
    Openpyxl::expectSameCells(path);
}

QTEST_GUILESS_MAIN(TestPayrollExport)
#include "TestPayrollExport.moc"
