// 个税申报 workbooks read back: the client's columns in their order, each employee's month and the
// year's special deductions (opening figures and merged bonuses included), identity numbers as
// text, 需核对 for the numbers that fail, and the workbook of bonuses taxed on their own.
#include "core/Connection.h"
#include "core/archive/IdentityNumber.h"
#include "core/payroll/PayrollDb.h"
#include "core/payroll/TaxDb.h"
#include "export/BankListExport.h"
#include "export/TaxFilingExport.h"
#include "export/WorkbookTemplate.h"
#include "support/TaxFixtures.h"
#include "support/TestHome.h"
#include "support/Workbooks.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using SpecialDeductions::Category;

namespace {

// Callers pass only well-formed amounts, because the result of Money::parse is dereferenced
// without a check.
Money yuan(const QString& text)
{
    return *Money::parse(text);
}

// A fixed export time, so the 需核对 notice line can be compared in full, down to "2026-04-03 09:30".
const QDateTime kNow(QDate(2026, 4, 3), QTime(9, 30));
// The final argument picks the sex the number encodes: 丁's number is made the same way but with
// false, and is flagged 性别码为女 against the 男 that employee() records in the archive.
const QString kValid = IdentityNumber::make(u"110105"_s, QDate(1980, 5, 17), 3, true);

// The identity number and a birth date matching kValid's 1980-05-17 are written straight into
// 基础档案表. The session is scoped so it ends before the salary record is saved. The four fixed
// deductions add up to 800 + 50 + 200 + 700 = 1,750.
qint64 employee(const TestHome& home, const QString& number, const QString& name, const QString& idNumber,
                const QString& earned)
{
    const qint64 id = home.addEmployee(number, name, u"正式职工"_s, u"总厂"_s, u"一车间"_s, u"男"_s);
    {
        conn::Session cn;
        cn->execute(u"UPDATE 基础档案表 SET 身份证号 = ?, 出生日期 = '1980-05-17' WHERE zgid = ?"_s, {idNumber, id});
    }
    PayrollDb::SalaryRecord r;
    r.employeeId = id;
    r.name = name;
    r.amounts.postPay = yuan(earned);
    r.amounts.pension = yuan(u"800"_s);
    r.amounts.unemployment = yuan(u"50"_s);
    r.amounts.medical = yuan(u"200"_s);
    r.amounts.housingFund = yuan(u"700"_s);
    PayrollDb::saveSalaryRecord(r);
    return id;
}

// A sheet's row as texts by heading of row `headingRow`.
QMap<QString, Workbook::ReadCell> byHeading(const Workbook::ReadSheet& sheet, int headingRow, int row)
{
    QMap<QString, Workbook::ReadCell> cells;
    // Each heading's text maps to the cell in the same column of `row`. A missing row or column
    // gives a default ReadCell, so an absent value reads as empty text. Because QMap::insert
    // replaces, a repeated heading keeps only its right-most column.
    for (auto it = sheet.value(headingRow).cbegin(); it != sheet.value(headingRow).cend(); ++it)
        cells.insert(it.value().text, sheet.value(row).value(it.key()));
    return cells;
}

} // namespace

// Each test slot builds its own TestHome, so no slot sees another's employees, bonuses or files.
class TestTaxFilingExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wagesWorkbook();
    void bonusWorkbook();
    void bonusesPaidWithTheWages();
};

void TestTaxFilingExport::wagesWorkbook()
{
    TestHome home;
    // Only the check character changes: '1' becomes '2' and anything else becomes '1', so the
    // character can never equal the correct one.
    QString wrongCheck = kValid;
    wrongCheck[17] = wrongCheck[17] == u'1' ? u'2' : u'1';
    const QString female = IdentityNumber::make(u"110105"_s, QDate(1980, 5, 17), 3, false);
    // The number is passed lower-cased, yet the export is expected to write it back exactly as
    // kValid.
    const qint64 a = employee(home, u"001"_s, u"甲"_s, kValid.toLower(), u"20000"_s);
    const qint64 b = employee(home, u"002"_s, u"乙"_s, wrongCheck, u"8000"_s);
    // A 15-character old-style number, which 需核对 reports as 15位旧号码.
    employee(home, u"003"_s, u"丙"_s, u"110105800517031"_s, u"6000"_s);
    employee(home, u"004"_s, u"丁"_s, female, u"6000"_s);
    // 甲 declares 子女教育 from March; 乙 started here in February with January's 继续教育 400 elsewhere.
    TaxDb::saveDeclarations(a, {{0, {Category::ChildEducation, 202603, yuan(u"2000"_s)}, QString()}});
    // The opening figures say 乙 had one earlier month, through January, with 8,000 earned and 400
    // of 继续教育. The filing's cumulative column shows that 400 without any January run of this
    // program's own.
    WageTax::Opening o;
    o.throughMonth = 202601;
    o.months = 1;
    o.earnings = yuan(u"8000"_s);
    o.special[std::size_t(Category::ContinuingEducation)] = yuan(u"400"_s);
    TaxDb::setOpening(b, o);
    // The months are run in order, so March's cumulative figures build on January and February.
    for (const QString& month : {u"202601"_s, u"202602"_s, u"202603"_s})
        PayrollDb::runMonth(month, u"admin"_s, true);
    TaxDb::addBonus(TaxFixtures::bonus(a, 202603, yuan(u"10000"_s))); // merged: part of March's 本期收入

    const QString path = home.file(u"gssb.xlsx"_s);
    const TaxFilingExport::Result result = TaxFilingExport::writeWages(202603, path, kNow);
    // All four employees are written, flagged ones included. toCheck lists the flagged ones as
    // 姓名（工号） in employee-number order, and the notice joins them with 、.
    QCOMPARE(result.rows, 4);
    QCOMPARE(result.toCheck, (QStringList{u"乙（002）"_s, u"丙（003）"_s, u"丁（004）"_s}));
    QVERIFY(TaxFilingExport::notice(result).contains(u"乙（002）、丙（003）、丁（004）"_s));

    const auto sheets = Workbook::readSheets(path);
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(sheets.at(0).first, u"正常工资薪金所得"_s);
    // Row 1 holds the headings and data starts at row 2; rows and columns are 1-based.
    QStringList headings;
    for (const Workbook::ReadCell& cell : sheets.at(0).second.value(1))
        headings << cell.text;
    QCOMPARE(headings, (QStringList{u"工号"_s, u"姓名"_s, u"证件类型"_s, u"证件号码"_s, u"本期收入"_s, u"本期免税收入"_s,
                                    u"基本养老保险费"_s, u"基本医疗保险费"_s, u"失业保险费"_s, u"住房公积金"_s,
                                    u"累计子女教育"_s, u"累计继续教育"_s, u"累计住房贷款利息"_s, u"累计住房租金"_s,
                                    u"累计赡养老人"_s, u"累计3岁以下婴幼儿照护"_s, u"累计个人养老金"_s,
                                    u"企业(职业)年金"_s, u"商业健康保险"_s, u"税延养老保险"_s, u"其他"_s,
                                    u"准予扣除的捐赠额"_s, u"减免税额"_s, u"备注"_s}));
    const auto first = byHeading(sheets.at(0).second, 1, 2);
    QCOMPARE(first.value(u"工号"_s).text, u"001"_s);
    QCOMPARE(first.value(u"证件类型"_s).text, u"居民身份证"_s);
    QCOMPARE(first.value(u"证件号码"_s).text, kValid); // a final x as X, and text, not a number
    QVERIFY(!first.value(u"证件号码"_s).number);
    QCOMPARE(first.value(u"本期收入"_s).text, u"30000.00"_s); // 20,000 wages and the merged 10,000
    QVERIFY(first.value(u"本期收入"_s).number);
    QCOMPARE(first.value(u"基本养老保险费"_s).text, u"800.00"_s);
    QCOMPARE(first.value(u"基本医疗保险费"_s).text, u"200.00"_s);
    QCOMPARE(first.value(u"失业保险费"_s).text, u"50.00"_s);
    QCOMPARE(first.value(u"住房公积金"_s).text, u"700.00"_s);
    QCOMPARE(first.value(u"累计子女教育"_s).text, u"2000.00"_s); // March only
    QCOMPARE(first.value(u"累计继续教育"_s).text, u"0.00"_s);
    // Unlike the deduction columns, which read 0.00 when nothing is due, this column is left
    // empty.
    QCOMPARE(first.value(u"本期免税收入"_s).text, QString());
    const auto second = byHeading(sheets.at(0).second, 1, 3);
    QCOMPARE(second.value(u"姓名"_s).text, u"乙"_s);
    QCOMPARE(second.value(u"证件类型"_s).text, QString()); // a wrong check character is no 居民身份证 number
    QCOMPARE(second.value(u"累计继续教育"_s).text, u"400.00"_s); // as the opening figures have it
    // Four employees fill rows 2 to 5, so row 6 must be empty.
    QVERIFY(sheets.at(0).second.value(6).isEmpty());

    QCOMPARE(sheets.at(1).first, u"需核对"_s);
    const Workbook::ReadSheet& check = sheets.at(1).second;
    // On 需核对, row 2 holds the notice, row 3 the headings, and the flagged people start at row 4 in
    // the order 乙, 丙, 丁.
    QCOMPARE(check.value(2).value(1).text, u"月度：202603　　以下 3 人的证件号码未通过核对，请在基础档案中改正后重新导出　　导出时间：2026-04-03 09:30"_s);
    const auto problem = [&](int row) { return byHeading(check, 3, row).value(u"问题"_s).text; };
    QCOMPARE(byHeading(check, 3, 4).value(u"姓名"_s).text, u"乙"_s);
    QVERIFY2(problem(4).startsWith(u"校验码不对"_s), qPrintable(problem(4)));
    QVERIFY2(problem(5).startsWith(u"15位旧号码"_s), qPrintable(problem(5)));
    QVERIFY2(problem(6).contains(u"性别码为女"_s), qPrintable(problem(6)));
    QCOMPARE(byHeading(check, 3, 6).value(u"证件号码"_s).text, female);

    // A spreadsheet program reads the number as text too.
    if (Openpyxl::python().isEmpty())
        QSKIP("openpyxl is not installed");
    // D2 is 证件号码 (the fourth heading) for 甲 in row 2. Python prints the value's type name before
    // the value, so "str " followed by kValid shows the cell is stored as a string.
    const QByteArray read =
        Openpyxl::run(u"import sys, openpyxl\nc = openpyxl.load_workbook(sys.argv[1])['正常工资薪金所得']['D2']\n"
                      u"print(type(c.value).__name__, c.value)"_s,
                      {path});
    QCOMPARE(QString::fromUtf8(read).trimmed(), u"str "_s + kValid);
}

// A separately taxed bonus goes only into the bonus workbook. It holds one sheet, and with a valid
// number nobody is flagged.
void TestTaxFilingExport::bonusWorkbook()
{
    TestHome home;
    const qint64 a = employee(home, u"001"_s, u"甲"_s, kValid, u"50000"_s);
    TaxDb::addBonus(TaxFixtures::bonus(a, 202601, yuan(u"36000"_s), BonusTax::Method::Separate));
    const QString path = home.file(u"gsjj.xlsx"_s);
    const TaxFilingExport::Result result = TaxFilingExport::writeBonuses(202601, path, kNow);
    QCOMPARE(result.rows, 1);
    QVERIFY(result.toCheck.isEmpty());
    const auto sheets = Workbook::readSheets(path);
    QCOMPARE(sheets.size(), 1);
    QCOMPARE(sheets.at(0).first, u"全年一次性奖金收入"_s);
    const auto row = byHeading(sheets.at(0).second, 1, 2);
    QCOMPARE(row.value(u"证件号码"_s).text, kValid);
    QCOMPARE(row.value(u"全年一次性奖金额"_s).text, u"36000.00"_s);
    // Nothing for a month without such bonuses but the headings.
    QCOMPARE(TaxFilingExport::writeBonuses(202602, path, kNow).rows, 0);
}

// The bank list pays a bonus less its tax to the employee's account; 分类汇总 shows bonuses as rows
// of their own, labelled, in months of their own where no wages were paid.
void TestTaxFilingExport::bonusesPaidWithTheWages()
{
    TestHome home;
    const qint64 a = employee(home, u"001"_s, u"甲"_s, kValid, u"5000"_s); // 1,750 deducted: 3,250 net
    // Record 1 is the one employee() just saved. It gets the unit, bank and account that the bank
    // list groups and pays by.
    PayrollDb::SalaryRecord r = *PayrollDb::salaryRecord(1);
    r.unit = u"总厂"_s;
    r.bank = u"中国银行"_s;
    r.account = u"6001"_s;
    PayrollDb::saveSalaryRecord(r);
    PayrollDb::runMonth(u"202601"_s, u"admin"_s, true);
    TaxDb::addBonus(TaxFixtures::bonus(a, 202601, yuan(u"36000"_s), BonusTax::Method::Separate)); // 1,080 tax
    TaxDb::addBonus(TaxFixtures::bonus(a, 202602, yuan(u"1000"_s))); // 4,250 over two months' allowance: no tax

    const QString path = home.file(u"bank.xlsx"_s);
    const BankListExport::Result result = BankListExport::write(u"202601"_s, path, kNow);
    // Only January's separately taxed bonus is counted; the February bonus belongs to another
    // month.
    QCOMPARE(result.bonuses, 1);
    QCOMPARE(BankListExport::bonusNotice(result), u"各帐号的金额含本月全年一次性奖金 1 笔（扣除其代扣税后的金额）。"_s);
    const auto sheets = Workbook::readSheets(path);
    QCOMPARE(sheets.first().first, u"中国银行"_s);
    // On the bank's sheet the account sits in column 3 and the amount in column 4 of row 4. Row 5
    // is empty because there is one account.
    QCOMPARE(sheets.first().second.value(4).value(3).text, u"6001"_s);
    QCOMPARE(sheets.first().second.value(4).value(4).text, u"38170.00"_s); // 3,250 + 36,000 − 1,080
    QVERIFY(sheets.first().second.value(5).value(3).text.isEmpty());

    // Passing false groups by unit only and true adds the employee, as the keys below show.
    // February is listed although only a bonus was paid in it.
    const PayrollDb::YearSummary byUnit = PayrollDb::summarise(u"2026"_s, false);
    QCOMPARE(byUnit.months, (QStringList{u"202601"_s, u"202602"_s}));
    QCOMPARE(byUnit.rows.size(), std::size_t(2));
    QCOMPARE(byUnit.rows[0].keys, QStringList{u"总厂"_s});
    QCOMPARE(byUnit.rows[0].cells[0]->toString(), u"3250.00"_s);
    // No wages were paid in February, so the wage row has no cell there.
    QVERIFY(!byUnit.rows[0].cells[1]);
    QCOMPARE(byUnit.rows[1].keys, QStringList{u"总厂（全年一次性奖金）"_s});
    // 36,000 less its 1,080 tax gives 34,920 for January, and February's 1,000 is untaxed.
    QCOMPARE(byUnit.rows[1].cells[0]->toString(), u"34920.00"_s);
    QCOMPARE(byUnit.rows[1].cells[1]->toString(), u"1000.00"_s);
    const PayrollDb::YearSummary byEmployee = PayrollDb::summarise(u"2026"_s, true);
    QCOMPARE(byEmployee.rows[1].keys, (QStringList{u"总厂"_s, u"甲（全年一次性奖金）"_s}));
}

QTEST_GUILESS_MAIN(TestTaxFilingExport)
#include "TestTaxFilingExport.moc"
