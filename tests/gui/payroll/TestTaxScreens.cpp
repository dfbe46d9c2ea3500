// The wage tax's screens driven as a clerk does: 专项附加扣除 by category (the old single figure shown
// to check, rows typed into the table, a refusal naming the row), 期初累计, 全年一次性奖金 (both ways
// shown, the lower preselected, the dead range warned of, the once-a-year rule) and 六万元减除.
#include "core/Connection.h"
#include "core/payroll/PayrollDb.h"
#include "core/payroll/TaxDb.h"
#include "gui/Services.h"
#include "gui/payroll/BonusDialog.h"
#include "gui/payroll/MonthRunDialog.h"
#include "gui/payroll/OpeningDialog.h"
#include "gui/payroll/SpecialDeductionsDialog.h"
#include "gui/payroll/YearlyAllowanceDialog.h"
#include "support/TaxFixtures.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
using SpecialDeductions::Category;

namespace {

// Dereferences the parse result without a check, so it is only for amounts known to parse, like
// the literals in these tests.
Money yuan(const QString& text)
{
    return *Money::parse(text);
}

ShownMessage lastMessage()
{
    // When nothing has been shown, it returns a placeholder with the text "(none)". A QCOMPARE on
    // text or icon then fails with a readable value instead of calling last() on an empty list.
    return Messages::shown().isEmpty() ? ShownMessage{MessageIcon::Critical, {}, u"(none)"_s} : Messages::shown().last();
}

// Types into the table's current cell as the keyboard does, Enter closing the editor.
void typeIntoCell(QTableWidget* table, int row, int column, const QString& text)
{
    // Focus goes to the table first so the typed keys reach it and start editing the current cell.
    // The Return goes to whatever has focus after the typing, the cell's editor, which commits the
    // text into the item.
    table->setFocus();
    table->setCurrentCell(row, column);
    typeKeys(table, text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

} // namespace

class TestTaxScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Runs before each test function. Messages are recorded instead of shown, and the record
        // is emptied, so lastMessage and Messages::shown see only the current test's messages.
        Messages::setTestMode(true);
        Messages::clearShown();
    }
    void specialDeductionsByCategory();
    void openingFigures();
    void bonusEntry();
    void yearlyAllowance();
    void yearlyAllowanceOfferedInJanuary_data();
    void yearlyAllowanceOfferedInJanuary();
};

void TestTaxScreens::specialDeductionsByCategory()
{
    TestHome home;
    const qint64 employee = home.addEmployee(u"001"_s, u"甲"_s, u"正式职工"_s);
    // The employee starts with only the old single figure of 1,500. The dialog, opened for 202603,
    // must turn it into one declaration row to be checked.
    PayrollDb::setSpecialDeduction(employee, yuan(u"1500"_s));
    SpecialDeductionsDialog dialog(employee, u"甲"_s, 202603);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* table = dialog.findChild<QTableWidget*>(u"declarationTable"_s);
    // The old single figure, to be checked.
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(qobject_cast<QComboBox*>(table->cellWidget(0, 0))->currentText(), u"子女教育"_s);
    // The converted row starts in January of the dialog's year: "202603".left(4) is "2026", and
    // appending "01" gives 202601. The saved row keeps that month below.
    QCOMPARE(table->item(0, 1)->text(), u"202603"_s.left(4) + u"01"_s);
    QCOMPARE(table->item(0, 2)->text(), u"1500.00"_s);
    QCOMPARE(table->item(0, 3)->text(), u"由原“专项附加扣除”转入，类别请核对"_s);
    // It was 住房租金; and 赡养老人 1,000 from April is added, typed with the keyboard.
    auto* category = qobject_cast<QComboBox*>(table->cellWidget(0, 0));
    QVERIFY(chooseInCombo(category, u"住房租金"_s));
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"addRowButton"_s), Qt::LeftButton);
    QCOMPARE(table->rowCount(), 2);
    QVERIFY(chooseInCombo(qobject_cast<QComboBox*>(table->cellWidget(1, 0)), u"赡养老人"_s));
    table->item(1, 1)->setText(QString()); // the new row starts at this month
    typeIntoCell(table, 1, 1, u"202604"_s);
    // A text that is not an amount in the second row's monthly column must make the save fail.
    typeIntoCell(table, 1, 2, u"abc"_s);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"saveButton"_s), Qt::LeftButton);
    // The refusal counts rows from 1 as the table shows them, so the added row is row 2. The
    // dialog stays open, and no declaration row is written.
    QCOMPARE(lastMessage().text, u"保存失败，第 2 行：每月金额“abc”不是有效的金额。"_s);
    QCOMPARE(lastMessage().icon, MessageIcon::Warning);
    QVERIFY(dialog.isVisible());
    QVERIFY(!TaxDb::hasDeclarationRows(employee));
    // Retyping the same cell replaces the bad text, and the save can now succeed.
    typeIntoCell(table, 1, 2, u"1000"_s);
    // Attached only after the refused save, the spy counts exactly one saved signal, from the save
    // that succeeds.
    QSignalSpy saved(&dialog, &SpecialDeductionsDialog::saved);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"saveButton"_s), Qt::LeftButton);
    QCOMPARE(lastMessage().text, u"保存成功！"_s);
    QCOMPARE(saved.size(), 1);
    // Rows are read back for 2026 in table order. First comes the converted row, now housing rent
    // from 202601, then elderly support from 202604 at 1,000.00.
    const QList<TaxDb::DeclarationRow> rows = TaxDb::declarationRows(employee, 2026);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).declaration.category, Category::HousingRent);
    QCOMPARE(rows.at(0).declaration.fromMonth, 202601);
    QCOMPARE(rows.at(1).declaration.category, Category::ElderlySupport);
    QCOMPARE(rows.at(1).declaration.fromMonth, 202604);
    QCOMPARE(rows.at(1).declaration.monthly.toString(), u"1000.00"_s);
    // Once rows are saved, the old 1,500 figure is cleared to an empty Money.
    QCOMPARE(PayrollDb::specialDeduction(employee), Money()); // the single figure is replaced
}

void TestTaxScreens::openingFigures()
{
    TestHome home;
    const qint64 employee = home.addEmployee(u"001"_s, u"甲"_s, u"正式职工"_s);
    OpeningDialog dialog(employee, u"甲"_s, 2026);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto box = [&](const QString& name) { return dialog.findChild<QLineEdit*>(name); };
    // The label names every box for a screen reader.
    QCOMPARE(box(u"special5Edit"_s)->accessibleName(), u"累计3岁以下婴幼儿照护"_s);
    // The through-month goes in as typed. The other boxes are cleared first, so each typed figure
    // replaces whatever the dialog filled in.
    typeInto(box(u"throughMonthEdit"_s), u"202606"_s);
    box(u"monthsEdit"_s)->clear();
    typeInto(box(u"monthsEdit"_s), u"7"_s);
    box(u"earningsEdit"_s)->clear();
    typeInto(box(u"earningsEdit"_s), u"60000"_s);
    box(u"taxEdit"_s)->clear();
    typeInto(box(u"taxEdit"_s), u"225"_s);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"saveButton"_s), Qt::LeftButton);
    // Seven months through 202606 is refused because January to June holds at most six. The
    // message quotes both numbers, and no opening figures are stored.
    QCOMPARE(lastMessage().text, u"保存失败，期初累计的已计月份数 7 不对：截至 202606 最多 6 个月。"_s);
    QVERIFY(!TaxDb::opening(employee, 2026));
    box(u"monthsEdit"_s)->clear();
    typeInto(box(u"monthsEdit"_s), u"6"_s);
    // Return in the months box saves without a click on the button.
    QTest::keyClick(box(u"monthsEdit"_s), Qt::Key_Return); // 保存 is the default button
    QCOMPARE(lastMessage().text, u"保存成功！"_s);
    // The stored figures read back as typed, with the amounts formatted to two decimals.
    const std::optional<WageTax::Opening> o = TaxDb::opening(employee, 2026);
    QVERIFY(o);
    QCOMPARE(o->throughMonth, 202606);
    QCOMPARE(o->months, 6);
    QCOMPARE(o->earnings.toString(), u"60000.00"_s);
    QCOMPARE(o->tax.toString(), u"225.00"_s);
}

void TestTaxScreens::bonusEntry()
{
    TestHome home;
    // One employee earns 50,000 a month, a wage at which taxing the bonus separately comes out
    // cheaper than merging it.
    TaxFixtures::employeeEarning(home, u"001"_s, u"高薪"_s, u"50000"_s);
    // The dialog's date is 2026-01-20, so the bonus month defaults to 202601.
    BonusDialog dialog(u"admin"_s, QDate(2026, 1, 20));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* name = dialog.findChild<QLineEdit*>(u"nameEdit"_s);
    auto* amount = dialog.findChild<QLineEdit*>(u"amountEdit"_s);
    auto* separate = dialog.findChild<QRadioButton*>(u"separateRadio"_s);
    auto* merged = dialog.findChild<QRadioButton*>(u"mergedRadio"_s);
    QCOMPARE(dialog.findChild<QLineEdit*>(u"monthEdit"_s)->text(), u"202601"_s);
    typeInto(name, u"高"_s);
    // whenModal registers, before the Return opens the picker, a callback for the next modal
    // dialog. The callback chooses the first row of the employee picker.
    whenModal([](QWidget* picker) { QVERIFY(clickTableRow(picker->findChild<QTableView*>(u"pickerList"_s), 0, true)); });
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(name->text(), u"高薪"_s);
    typeInto(amount, u"37000"_s);
    // Return in the amount box computes both ways. Separately, 37,000 / 12 = 3,083.33 falls in the
    // 10% band, so the tax is 3,700 − 210 = 3,490. The same calculation puts 36,000 at 3%, a tax
    // of 1,080.
    QTest::keyClick(amount, Qt::Key_Return);
    // High wages: separately is cheaper and preselected; 37,000 keeps 1,410 less than 36,000 would.
    QVERIFY(separate->isChecked());
    QVERIFY(dialog.findChild<QLabel*>(u"separateLabel"_s)->text().endsWith(u"（其中奖金 ¥3,490.00）"_s));
    // A bonus of 36,000 keeps 34,920, while 37,000 keeps 33,510, which gives the 1,410 in the
    // warning. The range ends where 90% of the bonus plus 210 climbs back to 34,920, at about
    // 38,566.67.
    QCOMPARE(dialog.findChild<QLabel*>(u"warningLabel"_s)->text(),
             u"注意：单独计税时，奖金在 ¥36,000.00 至 ¥38,566.66 之间反而到手更少：发 ¥36,000.00 比发 ¥37,000.00 税后多得 "
             u"¥1,410.00。"_s);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"saveButton"_s), Qt::LeftButton);
    QCOMPARE(lastMessage().text, u"保存成功！"_s);
    auto* list = dialog.findChild<QTableWidget*>(u"bonusList"_s);
    // After the save, the list shows one bonus with the employee, the amount, the way chosen and
    // its tax.
    QCOMPARE(list->rowCount(), 1);
    QCOMPARE(list->item(0, 0)->text(), u"高薪"_s);
    QCOMPARE(list->item(0, 2)->text(), u"¥37,000.00"_s);
    QCOMPARE(list->item(0, 3)->text(), u"单独计税"_s);
    QCOMPARE(list->item(0, 4)->text(), u"¥3,490.00"_s);
    // A second bonus that year can only be merged.
    whenModal([](QWidget* picker) { QVERIFY(clickTableRow(picker->findChild<QTableView*>(u"pickerList"_s), 0, true)); });
    // The pick button opens the same picker, and the first row chooses the same employee again.
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"pickButton"_s), Qt::LeftButton);
    typeInto(amount, u"1000"_s);
    QTest::keyClick(amount, Qt::Key_Return);
    // A separately taxed bonus is already saved this year. So the separate option is disabled,
    // merging is checked, the label gives the reason, and the warning about separate taxing is
    // empty.
    QVERIFY(!separate->isEnabled());
    QVERIFY(merged->isChecked());
    QCOMPARE(dialog.findChild<QLabel*>(u"separateLabel"_s)->text(), u"本年已有一笔单独计税的奖金，不能再单独计税"_s);
    QCOMPARE(dialog.findChild<QLabel*>(u"warningLabel"_s)->text(), QString());
    // Without an employee nothing is compared.
    name->clear();
    // A name matching no employee leaves none chosen, and comparing then only asks for one.
    typeInto(name, u"无此人"_s);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"compareButton"_s), Qt::LeftButton);
    QCOMPARE(lastMessage().text, u"请选择职工！"_s);
}

void TestTaxScreens::yearlyAllowance()
{
    TestHome home;
    // Monthly earnings of 5,000 give 60,000 for 2025, within the limit. The second employee's
    // 9,000 gives 108,000, above it.
    const qint64 a = TaxFixtures::employeeEarning(home, u"001"_s, u"甲"_s, u"5000"_s);
    const qint64 b = TaxFixtures::employeeEarning(home, u"002"_s, u"乙"_s, u"9000"_s);
    // Running every month of 2025 creates the prior-year record that the proposal list is built
    // from.
    for (int m = 1; m <= 12; ++m)
        PayrollDb::runMonth(QString::number(202500 + m), u"admin"_s, false);
    YearlyAllowanceDialog dialog(u"admin"_s, 2026);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* list = dialog.findChild<QTableWidget*>(u"proposalList"_s);
    QCOMPARE(list->rowCount(), 2);
    // The qualifying row is ticked and shows its 60,000. The other row is unticked and carries a
    // non-empty reason.
    QCOMPARE(list->item(0, 0)->checkState(), Qt::Checked);
    QCOMPARE(list->item(0, 3)->text(), u"¥60,000.00"_s);
    QCOMPARE(list->item(0, 4)->text(), u"符合条件"_s);
    QCOMPARE(list->item(1, 0)->checkState(), Qt::Unchecked);
    QVERIFY(!list->item(1, 4)->text().isEmpty());
    QCOMPARE(dialog.findChild<QLabel*>(u"countLabel"_s)->text(), u"共 2 人，勾选 1 人"_s);
    // The clerk also ticks 乙 with the keyboard; the question names who does not qualify.
    list->setFocus();
    // Space on the current check cell toggles its check state as a click would.
    list->setCurrentCell(1, 0);
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(list->item(1, 0)->checkState(), Qt::Checked);
    // "No" is queued for the confirmation question, so nothing is saved. The question lists, by
    // name, each ticked employee who does not qualify by last year's record.
    Messages::setNextAnswer(false);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"confirmButton"_s), Qt::LeftButton);
    QCOMPARE(lastMessage().text, u"确定 2026 年按六万元减除的职工共 2 人吗？\n其中 1 按上年记录不符合条件：乙"_s);
    QVERIFY(!TaxDb::yearlyAllowance(a, 2026));
    // The current cell is still on the second row, so Space unticks it before the confirmation is
    // answered yes.
    QTest::keyClick(list, Qt::Key_Space); // 乙 untouched again
    Messages::setNextAnswer(true);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"confirmButton"_s), Qt::LeftButton);
    // Only the ticked employee is stored as confirmed, and the count label then marks the year as
    // confirmed.
    QCOMPARE(lastMessage().text, u"已确认：2026 年共 1 人按六万元减除。本年已发放的月份可用“重算本月个税”重算。"_s);
    QVERIFY(TaxDb::yearlyAllowance(a, 2026));
    QVERIFY(!TaxDb::yearlyAllowance(b, 2026));
    QCOMPARE(dialog.findChild<QLabel*>(u"countLabel"_s)->text(), u"共 2 人，勾选 1 人（已确认过）"_s);
}

void TestTaxScreens::yearlyAllowanceOfferedInJanuary_data()
{
    // Each row sets the run's month and its tax box, whether an employee is confirmed for 2026
    // beforehand, and whether the offer should appear.
    QTest::addColumn<QString>("month");
    QTest::addColumn<bool>("tax");
    QTest::addColumn<bool>("confirmedBefore");
    QTest::addColumn<bool>("offered");
    QTest::newRow("January, withholding tax") << u"202601"_s << true << false << true;
    QTest::newRow("January without tax") << u"202601"_s << false << false << false;
    QTest::newRow("February") << u"202602"_s << true << false << false;
    // The earlier confirmation is of the employee who does not qualify, and it still suppresses
    // the offer.
    QTest::newRow("confirmed before") << u"202601"_s << true << true << false;
}

// 发放本月工资 for January asks about the 60,000 allowance while nobody is confirmed for the year;
// agreeing opens 六万元减除, and the run's own question follows either way.
void TestTaxScreens::yearlyAllowanceOfferedInJanuary()
{
    QFETCH(QString, month);
    QFETCH(bool, tax);
    QFETCH(bool, confirmedBefore);
    QFETCH(bool, offered);
    TestHome home;
    const qint64 a = TaxFixtures::employeeEarning(home, u"001"_s, u"甲"_s, u"5000"_s); // 60,000 last year
    const qint64 b = TaxFixtures::employeeEarning(home, u"002"_s, u"乙"_s, u"9000"_s);
    for (int m = 1; m <= 12; ++m)
        PayrollDb::runMonth(QString::number(202500 + m), u"admin"_s, false);
    if (confirmedBefore)
        TaxDb::setYearlyAllowance(b, 2026, true, u"admin"_s);
    // The run is opened for an operator holding rights 111111, dated the last day of January 2026.
    MonthRunDialog run(Operator{u"admin"_s, u"111111"_s}, QDate(2026, 1, 31));
    run.show();
    QVERIFY(QTest::qWaitForWindowExposed(&run));
    auto* monthEdit = run.findChild<QLineEdit*>(u"monthEdit"_s);
    monthEdit->clear();
    typeInto(monthEdit, month);
    run.findChild<QCheckBox*>(u"taxBox"_s)->setChecked(tax);
    // For example, for 202601 this gives the start of the run's question; only its prefix is
    // compared.
    const QString runQuestion = u"将为 2 份工资档案发放 %1 月工资"_s.arg(month);
    if (offered) {
        // Queued answers are used in order: yes to the offer, yes to the allowance dialog's own
        // confirmation, then the "no" queued below for the run.
        Messages::setNextAnswer(true); // check them now
        Messages::setNextAnswer(true); // 六万元减除's own question
        // The callback runs when the allowance dialog opens modally. It confirms, which uses the
        // second yes, and then Escape closes the dialog so the run goes on to its own question.
        whenModal([](QWidget* modal) {
            QCOMPARE(modal->objectName(), u"YearlyAllowanceDialog"_s);
            QTest::mouseClick(modal->findChild<QPushButton*>(u"confirmButton"_s), Qt::LeftButton);
            QTest::keyClick(modal, Qt::Key_Escape);
        });
    }
    Messages::setNextAnswer(false); // the run: not yet
    QTest::mouseClick(run.findChild<QPushButton*>(u"okButton"_s), Qt::LeftButton);
    const QList<ShownMessage> shown = Messages::shown();
    QVERIFY(!shown.isEmpty());
    // QVERIFY2 prints the actual last text if it does not start with the run's question.
    QVERIFY2(shown.last().text.startsWith(runQuestion), qPrintable(shown.last().text));
    if (!offered) {
        // Without the offer, the run's question is the only message, and nobody gets confirmed.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(TaxDb::yearlyAllowance(a, 2026), false);
        return;
    }
    // There are four messages in order: the offer, the allowance confirmation, its result and,
    // last, the run's question.
    QCOMPARE(shown.size(), 4);
    QVERIFY(shown.at(0).question);
    QCOMPARE(shown.at(0).title, u"六万元减除"_s);
    // The offer counts only the one employee who qualifies, with 60,000 for 2025.
    QCOMPARE(shown.at(0).text,
             u"按上年发放记录，有 1 名职工符合六万元减除条件（上年各月均由本单位发放工资并申报个税，全年工资收入不超过 "
             u"60,000 元），2026 年尚未确认。\n确认后，他们本年自 1 月起按 60,000 元减除费用预扣个税。是否现在核对并确认？"_s);
    QCOMPARE(shown.at(2).text, u"已确认：2026 年共 1 人按六万元减除。本年已发放的月份可用“重算本月个税”重算。"_s);
    QVERIFY(TaxDb::yearlyAllowance(a, 2026));
    QVERIFY(!TaxDb::yearlyAllowance(b, 2026));
    // Once confirmed, the next try goes straight to the run's question.
    Messages::clearShown();
    // With 2026 now confirmed, a second OK skips the offer, and the single "no" answers the run's
    // question.
    Messages::setNextAnswer(false);
    QTest::mouseClick(run.findChild<QPushButton*>(u"okButton"_s), Qt::LeftButton);
    QCOMPARE(Messages::shown().size(), 1);
    QVERIFY(Messages::shown().first().text.startsWith(runQuestion));
}

QTEST_MAIN(TestTaxScreens)
#include "TestTaxScreens.moc"
