// 导入本月数据 driven as a clerk does: the file chosen through the file dialog, old → new for every
// changed cell with the month's total, all or nothing with the refused rows beside the file, the
// standing records as the other target, and the templates to fill.
#include "core/Connection.h"
#include "core/ProgramHome.h"
#include "core/payroll/PayrollDb.h"
#include "export/SheetReader.h"
#include "gui/Services.h"
#include "gui/payroll/PayImportDialog.h"
#include "gui/payroll/SalaryBrowser.h"
#include "support/TestHome.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The operator the browser and the import dialog are opened as in every test of this file.
const Operator kClerk{u"薪资员"_s, u"111111"_s};
// July 2026, the month the browser opens on for QDate(2026, 7, 10) and the month the dialog's
// payments target names.
const QString kMonth = u"202607"_s;

// The refused rows are expected in "七月加班 未导入.xlsx", so the file's base name here also fixes the
// name the import refusal test looks for.
QString writeCsv(const TestHome& home, const QStringList& lines)
{
    return writeLines(home, u"七月加班.csv"_s, lines);
}

// Dereferences the parse result without a check, so it is only given literals that parse as money.
Money yuan(const QString& text)
{
    return *Money::parse(text);
}

// 甲 (001) and 乙 (002) paid 5,000.00 and 4,000.00 岗位工资 in July; 甲 has a standing record.
void payTwo(const TestHome& home)
{
    // Counts loop passes so only the first employee, 甲, gets a standing record. 乙 has none, which
    // is why the standing-records target later refuses the 002 row with "编号“002”没有工资档案".
    int n = 0;
    for (const auto& [number, name, pay] : {std::tuple{u"001"_s, u"甲"_s, u"5000"_s}, std::tuple{u"002"_s, u"乙"_s, u"4000"_s}}) {
        PayrollDb::Payment p;
        p.employeeId = home.addEmployee(number, name, u"正式职工"_s, u"总厂"_s);
        p.month = kMonth;
        p.name = name;
        p.unit = u"总厂"_s;
        p.amounts.postPay = yuan(pay);
        PayrollDb::addPayment(p);
        if (n++ == 0) {
            PayrollDb::SalaryRecord record;
            record.employeeId = p.employeeId;
            record.name = name;
            record.unit = u"总厂"_s;
            record.amounts.postPay = yuan(pay);
            PayrollDb::saveSalaryRecord(record);
        }
    }
}

// Flattens each row by display text joined with '|'. A preview row therefore reads
// line|number|name|item|old|new|error, and an empty cell shows as nothing between two bars.
QStringList rowsOf(const QAbstractItemModel* model)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        out << cells.join(u'|');
    }
    return out;
}

// Maps each payment of kMonth by name to its amounts. A second payment with the same name would
// overwrite the first, but the names here are unique.
std::map<QString, PayrollDb::Amounts> paid()
{
    std::map<QString, PayrollDb::Amounts> out;
    PayrollDb::PaymentSelection selection;
    selection.month = kMonth;
    PayrollDb::streamPayments(selection, [&](const PayrollDb::Payment& p) { out[p.name] = p.amounts; });
    return out;
}

} // namespace

class TestPayImportDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function. The tests then read the shown messages and preset the
    // answers and file names instead of meeting real windows.
    void init()
    {
        Messages::setTestMode(true);
        FileDialogs::setTestMode(true);
        Desktop::setTestMode(true);
    }
    void changesPreviewedThenImported();
    void refusedRowKeepsEverythingOut();
    void templatesHaveTheHeadings_data();
    void templatesHaveTheHeadings();
};

// From the salary browser's toolbar, on the month it shows: each changed cell old → new, the
// month's total before and after; imported after the question, the list shows the new net pay.
void TestPayImportDialog::changesPreviewedThenImported()
{
    TestHome home;
    payTwo(home);
    const QString path = writeCsv(home, {u"七月变动"_s, u"编号,姓名,加班工资,其它应扣"_s, u"001,甲,450,20.50"_s, u"002,乙,,"_s});
    // On 10 July 2026 the browser shows 202607, the month whose payments the dialog imports into.
    SalaryBrowser browser(kClerk, QDate(2026, 7, 10));
    QVERIFY(browser.load());
    browser.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    bool seen = false;
    // A failing QVERIFY only returns from this lambda. seen is set last, so QTRY_VERIFY(seen)
    // fails the test whenever any check here failed.
    const auto checkAndImport = [&](PayImportDialog* dialog) {
        QVERIFY(dialog);
        // Checks the preview model's consistency for as long as the lambda runs, including when
        // the chosen file refills it.
        QAbstractItemModelTester tester(dialog->preview());
        QCOMPARE(dialog->findChild<QRadioButton*>(u"paymentsRadio"_s)->text(), u"202607 月的发放记录"_s);
        // Set before the click so the file dialog, in test mode, returns this path.
        FileDialogs::setNextFileName(path);
        clickNamedButton(dialog, u"chooseFileButton"_s);
        QCOMPARE(rowsOf(dialog->preview()),
                 (QStringList{u"3|001|甲|加班工资|0.00|450.00|"_s, u"3|001|甲|其它应扣|0.00|20.50|"_s}));
        QCOMPARE(labelText(dialog, u"summaryLabel"_s),
                 u"改动 1 条（2 处），未变 1 条，有误 0 行；202607 月实发合计 ¥9,000.00 → ¥9,429.50。"_s);
        // Answers yes to the confirmation. That question is the first message and repeats the
        // summary; the import report is the last message.
        Messages::setNextAnswer(true);
        clickNamedButton(dialog, u"importButton"_s);
        QCOMPARE(Messages::shown().first().text,
                 u"确定导入吗？\n改动 1 条（2 处），未变 1 条，有误 0 行；202607 月实发合计 ¥9,000.00 → ¥9,429.50。"_s);
        QCOMPARE(Messages::shown().last().icon, MessageIcon::Information);
        QCOMPARE(Messages::shown().last().text,
                 u"202607 月发放已导入：改动 1 条，未变 1 条，未导入 0 行；实发合计 ¥9,000.00 → ¥9,429.50。"_s);
        // After a successful import the button stays disabled, so the same file cannot be imported
        // twice from this dialog.
        QVERIFY(!dialog->findChild<QPushButton*>(u"importButton"_s)->isEnabled());
        seen = true;
        clickNamedButton(dialog, u"closeButton"_s);
    };
    // Registered before the toolbar click because the dialog is modal and the click only returns
    // once it closes.
    whenModal([&](QWidget* window) {
        checkAndImport(qobject_cast<PayImportDialog*>(window));
        window->close(); // also when a check failed
    });
    QVERIFY(clickToolButton(&browser, u"importPayAction"_s));
    QTRY_VERIFY(seen);
    // 甲 got both changed cells. 乙 keeps 4,000.00 because its empty cells change nothing.
    const auto after = paid();
    QCOMPARE(after.at(u"甲"_s).overtime, yuan(u"450"_s));
    QCOMPARE(after.at(u"甲"_s).otherDeductions, yuan(u"20.50"_s));
    QCOMPARE(after.at(u"乙"_s).postPay, yuan(u"4000"_s));
    // The browser's list shows 甲's new net pay, 5,000.00 + 450.00 − 20.50 = 5,429.50, so it
    // reloaded after the import.
    const QAbstractItemModel* list = browser.findChild<QTableView*>(u"paymentList"_s)->model();
    QStringList nets;
    for (int r = 0; r < list->rowCount(); ++r)
        nets << list->index(r, PayrollDb::kPaymentNetColumn).data().toString();
    QVERIFY2(nets.contains(u"¥5,429.50"_s), qPrintable(nets.join(u' ')));
}

// One row that names no employee keeps the whole file out, and the refused rows go beside it; the
// standing records, chosen with the keyboard, are checked from the same rows.
void TestPayImportDialog::refusedRowKeepsEverythingOut()
{
    TestHome home;
    payTwo(home);
    const QString path = writeCsv(home, {u"编号,加班工资"_s, u"001,450"_s, u"003,100"_s, u"002,300"_s});
    // Opened directly on the month; openFile takes the path without a file dialog.
    PayImportDialog dialog(kClerk, kMonth);
    dialog.show();
    dialog.openFile(path);
    // The refused row keeps only its line, number and reason. The summary still totals the good
    // rows: 9,000.00 + 450.00 + 300.00 = 9,750.00.
    QCOMPARE(rowsOf(dialog.preview()), (QStringList{u"2|001|甲|加班工资|0.00|450.00|"_s,
                                                    u"3|003|||||基础档案中没有编号“003”"_s,
                                                    u"4|002|乙|加班工资|0.00|300.00|"_s}));
    QCOMPARE(labelText(&dialog, u"summaryLabel"_s),
             u"改动 2 条（2 处），未变 0 条，有误 1 行；202607 月实发合计 ¥9,000.00 → ¥9,750.00。有误的行改正后才能导入。"_s);
    // No answer is preset: with an error row the import is refused with a warning, and the refused
    // rows are written beside the CSV file.
    clickNamedButton(&dialog, u"importButton"_s);
    const QString refusedPath = home.file(u"七月加班 未导入.xlsx"_s);
    QCOMPARE(Messages::shown().last().icon, MessageIcon::Warning);
    QCOMPARE(Messages::shown().last().text,
             u"有 1 行有误，整个文件均未导入，未做任何改动。\n有误的行及错误原因已写入 %1，改正后重新导入。"_s.arg(
                 QDir::toNativeSeparators(refusedPath)));
    // 甲's overtime is still zero, so not even the good rows were applied.
    QCOMPARE(paid().at(u"甲"_s).overtime, Money());
    // The refused workbook has one row, with the number in cell 1 and the reason in cell 3, and
    // nothing after it.
    Workbook::SheetReader refused(refusedPath);
    refused.findHeading({u"编号"_s, u"错误原因"_s});
    Workbook::SheetRow row;
    QVERIFY(refused.readRow(row));
    QCOMPARE(row.cell(1).text() + u' ' + row.cell(3).text(), u"003 基础档案中没有编号“003”"_s);
    QVERIFY(!refused.readRow(row));

    // Pressing Space on the focused radio button switches to the standing records and re-checks
    // the same rows. 002 is now refused for lacking a standing record, and no month total is given
    // for this target.
    auto* salaries = dialog.findChild<QRadioButton*>(u"salariesRadio"_s);
    salaries->setFocus();
    QTest::keyClick(salaries, Qt::Key_Space);
    QCOMPARE(rowsOf(dialog.preview()), (QStringList{u"2|001|甲|加班工资|0.00|450.00|"_s,
                                                    u"3|003|||||基础档案中没有编号“003”"_s,
                                                    u"4|002|||||编号“002”没有工资档案"_s}));
    QCOMPARE(labelText(&dialog, u"summaryLabel"_s), u"改动 1 条（1 处），未变 0 条，有误 2 行。有误的行改正后才能导入。"_s);
}

void TestPayImportDialog::templatesHaveTheHeadings_data()
{
    QTest::addColumn<bool>("salaries");
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QStringList>("items");
    // The payments template has every item but the last. The standing-records template has them
    // all.
    QStringList items = PayrollDb::itemNames();
    items.removeLast(); // 代扣税: recomputed for the month unless given
    QTest::newRow("payments") << false << u"本月工资数据导入模板"_s << items;
    QTest::newRow("salaries") << true << u"工资档案导入模板"_s << PayrollDb::itemNames();
}

// 下载导入模板 of either target: 编号, 姓名 and the items as headings, an example row to replace.
void TestPayImportDialog::templatesHaveTheHeadings()
{
    QFETCH(bool, salaries);
    QFETCH(QString, baseName);
    QFETCH(QStringList, items);
    TestHome home;
    PayImportDialog dialog(kClerk, kMonth);
    if (salaries)
        dialog.findChild<QRadioButton*>(u"salariesRadio"_s)->setChecked(true);
    // Writes the template to the exports folder and reports its path in a message.
    clickNamedButton(&dialog, u"templateButton"_s);
    const QString shown = Messages::shown().last().text;
    const QString prefix = u"数据已导出到："_s;
    QVERIFY2(shown.startsWith(prefix), qPrintable(shown));
    // The path is the message's first line after the prefix, turned back into '/' separators so it
    // can be compared with exportsDir.
    const QString path = QDir::fromNativeSeparators(shown.mid(prefix.size()).section(u'\n', 0, 0));
    // The file name starts with the target's base name and a space.
    QVERIFY2(path.startsWith(ProgramHome::exportsDir() + u'/' + baseName + u' '), qPrintable(path));
    Workbook::SheetReader reader(path);
    reader.findHeading({u"编号"_s});
    // The headings are 编号 and 姓名, followed by the items in itemNames() order.
    QCOMPARE(reader.headings(), QStringList({u"编号"_s, u"姓名"_s}) + items);
    Workbook::SheetRow row;
    QVERIFY(reader.readRow(row));
    // One example row follows the headings. Its number is read as text, so the leading zeros of
    // "0001" stay.
    QCOMPARE(row.cell(1).asText(), u"0001"_s);
    QVERIFY(!reader.readRow(row));
}

QTEST_MAIN(TestPayImportDialog)
#include "TestPayImportDialog.moc"
