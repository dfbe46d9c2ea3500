// The social insurance screens driven as a clerk does: the scheme (typing, choosing, refusals,
// history, a new year's scheme), the July adjustment of the bases, and the labour cost grid.
#include "core/Connection.h"
#include "core/DatabaseSettings.h"
#include "core/ProgramHome.h"
#include "core/payroll/InsuranceDb.h"
#include "core/payroll/PayrollDb.h"
#include "core/postgresql/PostgresConnection.h"
#include "export/WorkbookTemplate.h"
#include "gui/Services.h"
#include "gui/payroll/BaseAdjustmentDialog.h"
#include "gui/payroll/BaseHistoryDialog.h"
#include "gui/payroll/InsuranceSchemeDialog.h"
#include "gui/payroll/LabourCostWindow.h"
#include "gui/payroll/SalaryBrowser.h"
#include "gui/payroll/SalarySettingsDialog.h"
#include "support/InsuranceFixtures.h"
#include "support/Workbooks.h"
#include "support/TestHome.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Insurance;
using InsuranceFixtures::yuan;

namespace {

// The fixed day pins every default the screens derive from today: the month boxes propose 202607,
// rows in force are judged at 202607, and the base adjustment proposes the year before, 2025.
const QDate kToday(2026, 7, 10);

// Clicks the toolbar button of that name, which must be enabled, as the clerk does.
void clickButton(QWidget* screen, const QString& name)
{
    // QVERIFY2 inside a void helper records the failure and returns from this helper only; the
    // calling test goes on, so any later comparison also fails.
    auto* action = screen->findChild<QAction*>(name);
    QVERIFY2(action && action->isEnabled(), qPrintable(name));
    QVERIFY(clickToolButton(screen, name));
}

// Finds the column whose horizontal header equals `heading`, scanning from the left, then reads
// that column for every row in `role`. If no header matches, c ends at columnCount(), each index
// is invalid, and the list holds one empty string per row.
QStringList column(const QAbstractItemModel* model, const QString& heading, int role = Qt::DisplayRole)
{
    QStringList out;
    int c = 0;
    while (c < model->columnCount() && model->headerData(c, Qt::Horizontal).toString() != heading)
        ++c;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, c).data(role).toString();
    return out;
}

// Fails with the box's object name when no QLineEdit of that name exists, so a renamed box is
// reported by name.
void type(QWidget* screen, const QString& box, const QString& text)
{
    auto* edit = screen->findChild<QLineEdit*>(box);
    QVERIFY2(edit, qPrintable(box));
    typeInto(edit, text);
}

// Without any message recorded, it returns a Critical placeholder whose text is "(none)", so a
// comparison fails with a readable value instead of reading past an empty list.
ShownMessage lastMessage()
{
    return Messages::shown().isEmpty() ? ShownMessage{MessageIcon::Critical, {}, u"(none)"_s} : Messages::shown().last();
}

// 甲 of 总厂 一车间, whose standing record pays 岗位工资 9,000 with each of the four deductions typed
// as `typed`; returns the employee's key.
qint64 addEmployeeEarning9000(TestHome& home, Money typed)
{
    const qint64 id = home.addEmployee(u"001"_s, u"甲"_s, u"正式职工"_s, u"总厂"_s, u"一车间"_s);
    PayrollDb::SalaryRecord record;
    record.employeeId = id;
    record.name = u"甲"_s;
    record.unit = u"总厂"_s;
    record.department = u"一车间"_s;
    record.amounts.postPay = yuan(u"9000"_s);
    // Walks PayrollDb's list of pointers to members, so the record gets whichever deductions that
    // list names; each is set through `.*` to the same amount.
    for (Money PayrollDb::Amounts::*deduction : PayrollDb::kInsuredDeductions)
        record.amounts.*deduction = typed;
    PayrollDb::saveSalaryRecord(record);
    return id;
}

// Rates are in hundredths of a percent, as the scheme stores them: 800 is 8 % and 1600 is 16 %,
// matching 7.5 typed being stored as 750. Floor and ceiling are yuan given as text.
void saveRow(const QString& item, int from, int personal, int employer, const QString& floor, const QString& ceiling)
{
    InsuranceDb::saveSchemeRow(InsuranceFixtures::schemeRow(item, from, personal, employer, floor, ceiling));
}

} // namespace

// Each slot is a scenario that builds its own TestHome, opens a screen, drives it through its
// named widgets, and checks what is shown and what is stored.
class TestInsuranceScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every slot. Shown messages are recorded in Messages::shown(), and questions take
    // the answer queued by setNextAnswer, or no when none is queued, as deleteAsksFirst relies on.
    void init() { Messages::setTestMode(true); }
    void addAnItemAsTyped();
    void badInputNamedAndNothingSaved_data();
    void badInputNamedAndNothingSaved();
    void historyShownAndNewScheme();
    void deleteAsksFirst();
    void adjustmentPreviewedThenApplied();
    void labourCostGrid();
    void baseHistory();
    void basesInSalarySettings();
    void basesRefuseAnotherClerksChange();
    void reportsFromTheBrowser();
};

// 新增, choose 养老保险 with the keyboard (it brings 养老金 and 社保基数), type the figures, 保存.
void TestInsuranceScreens::addAnItemAsTyped()
{
    TestHome home;
    InsuranceSchemeDialog dialog(kToday);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The tester checks that the model's signals and structure stay consistent for every change
    // made while it lives, including the row added by 保存.
    QAbstractItemModelTester tester(dialog.model());
    clickButton(&dialog, u"newAction"_s);
    // 新增 proposes the month of kToday as the row's starting month.
    QCOMPARE(dialog.findChild<QLineEdit*>(u"fromMonthEdit"_s)->text(), u"202607"_s);
    auto* item = dialog.findChild<QComboBox*>(u"itemCombo"_s);
    QVERIFY(item->hasFocus());
    // Choosing 住房公积金 fills in both its target and its base kind, which the next two checks read
    // back.
    QVERIFY(chooseInCombo(item, u"住房公积金"_s));
    QCOMPARE(dialog.findChild<QComboBox*>(u"targetCombo"_s)->currentText(), u"公积金"_s);
    QCOMPARE(dialog.findChild<QComboBox*>(u"baseKindCombo"_s)->currentText(), u"公积金基数"_s);
    type(&dialog, u"personalRateEdit"_s, u"7"_s);
    type(&dialog, u"employerRateEdit"_s, u"7.5"_s);
    type(&dialog, u"floorEdit"_s, u"2540"_s);
    type(&dialog, u"ceilingEdit"_s, u"35283"_s);
    QVERIFY(chooseInCombo(dialog.findChild<QComboBox*>(u"roundToCombo"_s), u"元"_s));
    clickButton(&dialog, u"saveAction"_s);
    QCOMPARE(lastMessage().text, u"保存成功！"_s);
    QCOMPARE(lastMessage().icon, MessageIcon::Information);

    const QAbstractItemModel* model = dialog.model();
    QCOMPARE(column(model, u"项目"_s), QStringList{u"住房公积金"_s});
    QCOMPARE(column(model, u"起始月度"_s), QStringList{u"202607"_s});
    QCOMPARE(column(model, u"个人比例%"_s), QStringList{u"7"_s});
    QCOMPARE(column(model, u"单位比例%"_s), QStringList{u"7.5"_s});
    // Money is shown with two decimals while rates are shown as typed: 7.5 stays 7.5.
    QCOMPARE(column(model, u"基数下限"_s), QStringList{u"2540.00"_s});
    QCOMPARE(column(model, u"基数上限"_s), QStringList{u"35283.00"_s});
    QCOMPARE(column(model, u"舍入"_s), QStringList{u"到元四舍五入"_s});
    QCOMPARE(column(model, u"计入"_s), QStringList{u"公积金"_s});
    QCOMPARE(column(model, u"缴费基数"_s), QStringList{u"公积金基数"_s});
    // The row saved is the row shown, and stored as typed.
    QCOMPARE(dialog.findChild<QTableView*>(u"schemeList"_s)->selectionModel()->selectedRows().size(), 1);
    const SchemeItem stored = InsuranceDb::schemeHistory().first();
    // The typed 7.5 % is stored as 750, in hundredths of a percent.
    QCOMPARE(stored.employerRate, 750);
    QCOMPARE(stored.roundTo, RoundTo::Yuan);
    QCOMPARE(stored.target, Target::HousingFund);

    // 修改 then Esc with a change asks before dropping it.
    clickButton(&dialog, u"editAction"_s);
    type(&dialog, u"personalRateEdit"_s, u"8"_s);
    // Answering no to the discard question must keep the dialog open with the edit in place.
    Messages::setNextAnswer(false);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QVERIFY(lastMessage().question);
}

// Each row names a box to spoil, the text typed into it, and a fragment the warning must contain.
// The last two rows are whole-row problems, and their messages start with “.
void TestInsuranceScreens::badInputNamedAndNothingSaved_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("rate above 100 %") << u"personalRateEdit"_s << u"100.5"_s
                                      << u"个人比例“100.5”应为 0 到 100 之间的百分数，至多两位小数，如 8 或 9.5。"_s;
    QTest::newRow("rate of three decimals") << u"employerRateEdit"_s << u"9.125"_s
                                            << u"单位比例“9.125”应为 0 到 100 之间的百分数"_s;
    QTest::newRow("rate of letters") << u"employerRateEdit"_s << u"八"_s << u"单位比例“八”"_s;
    QTest::newRow("month 13") << u"fromMonthEdit"_s << u"202613"_s << u"起始月度“202613”不是有效的月度"_s;
    // The floor of 40,000 exceeds the ceiling of 35,283 that is typed before it in the test below.
    QTest::newRow("floor above the ceiling") << u"floorEdit"_s << u"40000"_s
                                             << u"“养老保险”的基数下限 ¥40,000.00 高于基数上限 ¥35,283.00。"_s;
    // 202407 collides with the 养老保险 row that the test saves before opening the dialog.
    QTest::newRow("a second row of the item's month") << u"fromMonthEdit"_s << u"202407"_s
                                                      << u"“养老保险”从 202407 起已有一行"_s;
}

// Every case starts from a valid new row (8 %, 16 %, 7,000 to 35,283, from 202607), spoils one
// box, and expects a warning beginning 保存失败： with the store and the list still holding only the
// earlier row.
void TestInsuranceScreens::badInputNamedAndNothingSaved()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    TestHome home;
    // This row gives the duplicate-month case something to collide with, and it is why one row is
    // expected after each refusal.
    saveRow(u"养老保险"_s, 202407, 800, 1600, u"6821"_s, u"35283"_s);
    InsuranceSchemeDialog dialog(kToday);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    clickButton(&dialog, u"newAction"_s);
    QVERIFY(chooseInCombo(dialog.findChild<QComboBox*>(u"itemCombo"_s), u"养老保险"_s));
    type(&dialog, u"personalRateEdit"_s, u"8"_s);
    type(&dialog, u"employerRateEdit"_s, u"16"_s);
    type(&dialog, u"floorEdit"_s, u"7000"_s);
    type(&dialog, u"ceilingEdit"_s, u"35283"_s);
    // Typed last, so it overwrites the valid value put in that box above.
    type(&dialog, box, text);
    clickButton(&dialog, u"saveAction"_s);
    QCOMPARE(lastMessage().icon, MessageIcon::Warning);
    QCOMPARE(lastMessage().title, u"提示"_s);
    QVERIFY2(lastMessage().text.startsWith(u"保存失败："_s) && lastMessage().text.contains(message),
             qPrintable(lastMessage().text));
    QCOMPARE(InsuranceDb::schemeRows().size(), 1);
    QCOMPARE(dialog.model()->rowCount(), 1);
    // The box to correct has the focus (the whole-row problems leave it on the first box).
    if (!message.startsWith(u"“"_s))
        QCOMPARE(QApplication::focusWidget(), dialog.findChild<QLineEdit*>(box));
}

// Rows in force this month are bold, rows replaced are grey; 新方案 copies what is in force.
void TestInsuranceScreens::historyShownAndNewScheme()
{
    TestHome home;
    saveRow(u"养老保险"_s, 202307, 800, 1600, u"6326"_s, u"33891"_s);
    saveRow(u"养老保险"_s, 202407, 800, 1600, u"6821"_s, u"35283"_s);
    saveRow(u"失业保险"_s, 202407, 50, 50, u"6821"_s, u"35283"_s);
    saveRow(u"失业保险"_s, 202701, 50, 50, u"7000"_s, u"36000"_s); // not yet in force
    InsuranceSchemeDialog dialog(kToday);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    const QAbstractItemModel* model = dialog.model();
    // Rows stay grouped by item with months ascending within each item.
    QCOMPARE(column(model, u"起始月度"_s), (QStringList{u"202307"_s, u"202407"_s, u"202407"_s, u"202701"_s}));
    QList<bool> bold, grey;
    for (int r = 0; r < model->rowCount(); ++r) {
        // At 202607, 养老保险 202407 replaces 202307, and 失业保险 202407 holds because 202701 has not
        // started. So the two 202407 rows are bold, only 202307 is grey, and the future row is
        // neither.
        bold << model->index(r, 0).data(Qt::FontRole).value<QFont>().bold();
        grey << model->index(r, 0).data(Qt::ForegroundRole).isValid();
    }
    QCOMPARE(bold, (QList<bool>{false, true, true, false}));
    QCOMPARE(grey, (QList<bool>{true, false, false, false}));
    QVERIFY(dialog.findChild<QLabel*>(u"legendLabel"_s)->text().contains(u"202607"_s));

    // A click shows the row read-only; arrow keys move along the list.
    QVERIFY(clickTableRow(dialog.findChild<QTableView*>(u"schemeList"_s), 1));
    QCOMPARE(dialog.findChild<QLineEdit*>(u"floorEdit"_s)->text(), u"6821.00"_s);
    QVERIFY(!dialog.findChild<QLineEdit*>(u"floorEdit"_s)->isEnabled());
    QTest::keyClick(dialog.findChild<QTableView*>(u"schemeList"_s), Qt::Key_Up);
    QCOMPARE(dialog.findChild<QLineEdit*>(u"floorEdit"_s)->text(), u"6326.00"_s);

    // The callback works on the month prompt that 新方案 opens. The prompt proposes 202607, and the
    // test starts the copy from 202507 instead.
    whenModal([](QWidget* input) {
        auto* box = input->findChild<QLineEdit*>();
        QCOMPARE(box->text(), u"202607"_s);
        typeInto(box, u"202507"_s);
        QTest::keyClick(box, Qt::Key_Return);
    });
    clickButton(&dialog, u"newSchemeAction"_s);
    // Polls until the message arrives. Two items are copied, the two rows in force at 202607; the
    // 失业保险 row from 202701 is not copied. Each copy sits after its item's 202407 row.
    QTRY_COMPARE(lastMessage().text, u"已自 202507 起复制 2 个项目，请逐项修改其比例、基数下限和上限。"_s);
    QCOMPARE(column(model, u"起始月度"_s),
             (QStringList{u"202307"_s, u"202407"_s, u"202507"_s, u"202407"_s, u"202507"_s, u"202701"_s}));
}

void TestInsuranceScreens::deleteAsksFirst()
{
    TestHome home;
    saveRow(u"养老保险"_s, 202407, 800, 1600, u"6821"_s, u"35283"_s);
    InsuranceSchemeDialog dialog(kToday);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QVERIFY(clickTableRow(dialog.findChild<QTableView*>(u"schemeList"_s), 0));
    // No answer is queued, so the question is answered no and the row must survive.
    clickButton(&dialog, u"deleteAction"_s); // no answer queued: 否
    QCOMPARE(lastMessage().text, u"确定要删除“养老保险”自 202407 起的方案吗？"_s);
    // defaultNo means the question's default button is No, so Enter alone does not delete.
    QVERIFY(lastMessage().defaultNo);
    QCOMPARE(dialog.model()->rowCount(), 1);
    Messages::setNextAnswer(true);
    clickButton(&dialog, u"deleteAction"_s);
    QCOMPARE(dialog.model()->rowCount(), 0);
    QVERIFY(InsuranceDb::schemeRows().isEmpty());
}

// 调整缴费基数 from the scheme screen: preview old → new with the counts, then one transaction.
void TestInsuranceScreens::adjustmentPreviewedThenApplied()
{
    TestHome home;
    saveRow(u"养老保险"_s, 202407, 800, 1600, u"6821"_s, u"35283"_s);
    saveRow(u"住房公积金"_s, 202407, 700, 700, u"2540"_s, u"35283"_s);
    const qint64 low = home.addEmployee(u"001"_s, u"低"_s, u"正式职工"_s, u"总厂"_s);
    const qint64 high = home.addEmployee(u"002"_s, u"高"_s, u"正式职工"_s, u"总厂"_s);
    // Both employees start with bases of 8,000 and have two months of 2025 pay. Their monthly
    // averages are 4,000 and 60,000, so the average is taken over the months paid, not over
    // twelve.
    for (const qint64 id : {low, high}) {
        InsuranceDb::setBase(id, BaseKind::Social, {202401, yuan(u"8000"_s)});
        InsuranceDb::setBase(id, BaseKind::HousingFund, {202401, yuan(u"8000"_s)});
        for (const QString& month : {u"202511"_s, u"202512"_s}) {
            PayrollDb::Payment p;
            p.employeeId = id;
            p.month = month;
            p.name = id == low ? u"低"_s : u"高"_s;
            p.amounts.postPay = yuan(id == low ? u"4000"_s : u"60000"_s);
            PayrollDb::addPayment(p);
        }
    }
    InsuranceSchemeDialog scheme(kToday);
    scheme.show();
    whenModal([](QWidget* window) {
        auto* dialog = qobject_cast<BaseAdjustmentDialog*>(window);
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLineEdit*>(u"fromMonthEdit"_s)->text(), u"202607"_s);
        QCOMPARE(dialog->findChild<QLineEdit*>(u"yearEdit"_s)->text(), u"2025"_s);
        auto* apply = dialog->findChild<QPushButton*>(u"applyButton"_s);
        // Apply stays disabled until a preview has been made.
        QVERIFY(!apply->isEnabled());
        QTest::keyClick(dialog->findChild<QLineEdit*>(u"yearEdit"_s), Qt::Key_Return); // Enter previews
        QCOMPARE(column(dialog->model(), u"姓名"_s), (QStringList{u"低"_s, u"高"_s}));
        QCOMPARE(column(dialog->model(), u"月平均应发"_s), (QStringList{u"4000.00"_s, u"60000.00"_s}));
        QCOMPARE(column(dialog->model(), u"原社保基数"_s), (QStringList{u"8000.00"_s, u"8000.00"_s}));
        // Social: 4,000 is raised to the floor 6,821, and 60,000 is cut to the ceiling 35,283.
        QCOMPARE(column(dialog->model(), u"新社保基数"_s), (QStringList{u"6821.00"_s, u"35283.00"_s}));
        // Housing fund: 4,000 lies inside 2,540 to 35,283 and is taken as is; it still changes the
        // old 8,000, which is why the summary counts 2 adjusted with 0 below the floor.
        QCOMPARE(column(dialog->model(), u"新公积金基数"_s), (QStringList{u"4000.00"_s, u"35283.00"_s}));
        QCOMPARE(column(dialog->model(), u"说明"_s), (QStringList{u"社保基数按下限"_s, u"社保基数按上限，公积金基数按上限"_s}));
        QCOMPARE(dialog->findChild<QLabel*>(u"summaryLabel"_s)->text(),
                 u"社保基数调整 2 人（低于下限 1 人，高于上限 1 人）；公积金基数调整 2 人（低于下限 0 人，高于上限 1 人）"_s);
        // A changed year must be previewed again before anything is applied.
        QTest::keyClick(dialog->findChild<QLineEdit*>(u"yearEdit"_s), Qt::Key_Backspace);
        QVERIFY(!apply->isEnabled());
        QTest::keyClicks(dialog->findChild<QLineEdit*>(u"yearEdit"_s), u"5"_s);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"previewButton"_s), Qt::LeftButton);
        Messages::setNextAnswer(true);
        QTest::mouseClick(apply, Qt::LeftButton);
        QCOMPARE(lastMessage().text, u"已自 202607 起调整 2 人的缴费基数。"_s);
        // Previewed again: nothing left to change.
        QCOMPARE(column(dialog->model(), u"新社保基数"_s), (QStringList{u"6821.00"_s, u"35283.00"_s}));
        QVERIFY(!apply->isEnabled());
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"closeButton"_s), Qt::LeftButton);
    });
    // This click opens the adjustment dialog that the callback above drives and closes.
    clickButton(&scheme, u"adjustBasesAction"_s);
    QCOMPARE(baseInForce(InsuranceDb::basesOf(low).social, 202607), std::optional<Money>(yuan(u"6821"_s)));
    QCOMPARE(baseInForce(InsuranceDb::basesOf(high).housingFund, 202607), std::optional<Money>(yuan(u"35283"_s)));
    // New rows start at the chosen month: the high earner's housing base is still 8,000 in 202606.
    QCOMPARE(baseInForce(InsuranceDb::basesOf(high).housingFund, 202606), std::optional<Money>(yuan(u"8000"_s)));
}

void TestInsuranceScreens::labourCostGrid()
{
    TestHome home;
    saveRow(u"养老保险"_s, 202407, 800, 1600, u"6821"_s, u"35283"_s);
    // Only employee 1 (总厂) has a social base, 10,000. Employee 2 (分厂) has none and gets no share
    // recorded, so that unit's cost is its gross pay alone.
    InsuranceDb::setBase(1, BaseKind::Social, {202401, yuan(u"10000"_s)});
    QList<qint64> payments;
    for (const auto& [month, unit, gross] : {std::tuple{u"202603"_s, u"总厂"_s, u"10000"_s},
                                             std::tuple{u"202604"_s, u"总厂"_s, u"10000"_s},
                                             std::tuple{u"202604"_s, u"分厂"_s, u"3000.50"_s}}) {
        PayrollDb::Payment p;
        p.employeeId = unit == u"总厂"_s ? 1 : 2;
        p.month = month;
        p.unit = unit;
        p.amounts.postPay = yuan(gross);
        payments << PayrollDb::addPayment(p);
    }
    {
        // The session is scoped so it closes before the window reads the shares.
        conn::Session cn;
        InsuranceDb::ShareRecorder recorder(*cn);
        // Both 总厂 payments are recorded with the contributions worked out for 202604, each adding
        // 10,000 × 16 % = 1,600.
        const InsuranceDb::MonthContributions contributions(*cn, 202604);
        recorder.record(payments.at(0), contributions.of(1)); // 10,000 × 16 % = 1,600 on top
        recorder.record(payments.at(1), contributions.of(1));
    }
    LabourCostWindow window(kToday);
    window.show();
    QAbstractItemModelTester tester(window.model());
    const QStandardItemModel* model = window.model();
    QCOMPARE(column(model, u"单位"_s), (QStringList{u"分厂"_s, u"总厂"_s, u"合计"_s}));
    // A unit with no payment in a month shows an empty cell, not 0.00. 总厂 comes to 10,000 + 1,600
    // = 11,600.
    QCOMPARE(column(model, u"202603"_s), (QStringList{QString(), u"11600.00"_s, u"11600.00"_s}));
    // 202604 totals 3,000.50 + 11,600 = 14,600.50. For the year, 总厂 comes to 23,200 and all units
    // to 26,200.50.
    QCOMPARE(column(model, u"202604"_s), (QStringList{u"3000.50"_s, u"11600.00"_s, u"14600.50"_s}));
    QCOMPARE(column(model, u"全年合计"_s), (QStringList{u"3000.50"_s, u"23200.00"_s, u"26200.50"_s}));
    QCOMPARE(column(model, u"202604"_s, Qt::ToolTipRole).at(1),
             u"应发合计 ¥10,000.00\n单位缴纳社保公积金 ¥1,600.00\n人工成本 ¥11,600.00"_s);

    // Another year by its box and Enter; a year that is none is refused.
    auto* year = window.findChild<QLineEdit*>(u"yearEdit"_s);
    // 2025 has no payments, so the grid has no rows.
    typeInto(year, u"2025"_s);
    QTest::keyClick(year, Qt::Key_Return);
    QCOMPARE(model->rowCount(), 0);
    // The invalid year is refused through the show button, and the message states the range 1900
    // to 2100.
    typeInto(year, u"20x5"_s);
    clickButton(&window, u"showAction"_s);
    QCOMPARE(lastMessage().text, u"年度应为四位年份（1900～2100），如：2026"_s);

    // The export writes the grid as shown into exports/.
    Desktop::setTestMode(true, {});
    // The year goes back to 2026 so the export writes a grid that has rows.
    typeInto(year, u"2026"_s);
    QTest::keyClick(year, Qt::Key_Return);
    clickButton(&window, u"exportAction"_s);
    const QStringList written = QDir(home.file(u"exports"_s)).entryList({u"人工成本 2026*.xlsx"_s});
    QCOMPARE(written.size(), 1);
}

// An employee's bases newest first, the one in force marked; a row deleted lets the one before hold.
void TestInsuranceScreens::baseHistory()
{
    TestHome home;
    const qint64 id = home.addEmployee(u"001"_s, u"甲"_s, u"正式职工"_s);
    InsuranceDb::setBase(id, BaseKind::Social, {202401, yuan(u"8000"_s)});
    // Social bases: 8,000 from 202401, 9,000 from 202607, then a row with no amount from 202701,
    // which is shown as 停缴.
    InsuranceDb::setBase(id, BaseKind::Social, {202607, yuan(u"9000"_s)});
    InsuranceDb::setBase(id, BaseKind::Social, {202701, std::nullopt});
    InsuranceDb::setBase(id, BaseKind::HousingFund, {202401, yuan(u"6000"_s)});
    BaseHistoryDialog dialog(id, u"甲"_s, 202607);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    const QAbstractItemModel* model = dialog.model();
    QCOMPARE(column(model, u"基数类别"_s), (QStringList{u"社保基数"_s, u"社保基数"_s, u"社保基数"_s, u"公积金基数"_s}));
    // Social rows come before housing-fund rows, newest month first within each kind.
    QCOMPARE(column(model, u"起始月度"_s), (QStringList{u"202701"_s, u"202607"_s, u"202401"_s, u"202401"_s}));
    QCOMPARE(column(model, u"基数"_s), (QStringList{u"停缴"_s, u"9000.00"_s, u"8000.00"_s, u"6000.00"_s}));
    // Seen from 202607, the 202701 row has not started, each kind's 202607 or latest earlier row
    // is in force, and the replaced 202401 social row has no note.
    QCOMPARE(column(model, u"说明"_s), (QStringList{u"尚未执行"_s, u"202607 月执行中"_s, QString(), u"202607 月执行中"_s}));
    auto* list = dialog.findChild<QTableView*>(u"historyList"_s);
    QVERIFY(clickTableRow(list, 0));
    // Down moves from row 0 to row 1, the 9,000 row from 202607, which is the one the question
    // names.
    QTest::keyClick(list, Qt::Key_Down); // the arrow keys choose too
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"deleteButton"_s), Qt::LeftButton);
    QCOMPARE(lastMessage().text, u"确定要删除自 202607 起的社保基数“9000.00”吗？"_s);
    QVERIFY(lastMessage().defaultNo);
    // Answered no by default, so all four rows remain.
    QCOMPARE(model->rowCount(), 4);
    Messages::setNextAnswer(true);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"deleteButton"_s), Qt::LeftButton);
    // With 202607 deleted, the 8,000 row from 202401 is in force at 202607 again.
    QCOMPARE(column(model, u"说明"_s), (QStringList{u"尚未执行"_s, u"202607 月执行中"_s, u"202607 月执行中"_s}));
    QCOMPARE(baseInForce(InsuranceDb::basesOf(id).social, 202607), std::optional<Money>(yuan(u"8000"_s)));
}

// 工资设置: the bases beside the special deduction, what they come to this month beside the four
// deductions, 按基数填入, and the bases saved from their month with the record.
void TestInsuranceScreens::basesInSalarySettings()
{
    TestHome home;
    saveRow(u"养老保险"_s, 202407, 800, 1600, u"6821"_s, u"35283"_s);
    saveRow(u"住房公积金"_s, 202407, 700, 700, u"2540"_s, u"35283"_s);
    // Each insured deduction on the record is typed as 10.
    const qint64 id = addEmployeeEarning9000(home, yuan(u"10"_s));
    InsuranceDb::setBase(id, BaseKind::Social, {202401, yuan(u"5000"_s)});

    SalarySettingsDialog settings(nullptr, kToday);
    settings.show();
    QVERIFY(QTest::qWaitForWindowActive(&settings));
    QVERIFY(clickTableRow(settings.findChild<QTableView*>(u"salaryList"_s), 0));
    auto box = [&](const QString& name) { return settings.findChild<QLineEdit*>(name); };
    auto computed = [&](const QString& item) { return settings.findChild<QLabel*>(u"computed"_s + item)->text(); };
    QCOMPARE(box(u"socialBaseEdit"_s)->text(), u"5000.00"_s);
    // No housing-fund base is stored, so the box shows 0.
    QCOMPARE(box(u"housingBaseEdit"_s)->text(), u"0"_s);
    QCOMPARE(box(u"basesFromEdit"_s)->text(), u"202607"_s);
    // 5,000 is below the floor 6,821, so the floor is used: 6,821 × 8 % = 545.68.
    QCOMPARE(computed(u"养老金"_s), u"按基数 545.68"_s); // 5,000 held at the floor 6,821 × 8 %
    QCOMPARE(computed(u"公积金"_s), QString());
    QCOMPARE(computed(u"失业金"_s), QString()); // no item feeds it: the typed amount stays

    clickButton(&settings, u"editAction"_s);
    typeInto(box(u"housingBaseEdit"_s), u"3000"_s);
    // 3,000 lies within 2,540 to 35,283: 3,000 × 7 % = 210.00.
    QCOMPARE(computed(u"公积金"_s), u"按基数 210.00"_s);
    // 按基数填入 copies each computed amount into its deduction box, and unemployment keeps its typed
    // 10.00.
    QTest::mouseClick(settings.findChild<QPushButton*>(u"fillButton"_s), Qt::LeftButton);
    QCOMPARE(box(u"pensionEdit"_s)->text(), u"545.68"_s);
    QCOMPARE(box(u"housingFundEdit"_s)->text(), u"210.00"_s);
    QCOMPARE(box(u"unemploymentEdit"_s)->text(), u"10.00"_s);
    // A month that is no month is named, and nothing is saved.
    typeInto(box(u"basesFromEdit"_s), u"202613"_s);
    clickButton(&settings, u"saveAction"_s);
    QCOMPARE(lastMessage().text, u"保存失败，基数起始月度“202613”不是有效的月度（应为四位年份加两位月份，如 202607）。"_s);
    QCOMPARE(lastMessage().icon, MessageIcon::Warning);
    QVERIFY(InsuranceDb::basesOf(id).housingFund.isEmpty());
    QCOMPARE(PayrollDb::salaryRecord(1)->amounts.pension, yuan(u"10"_s));
    typeInto(box(u"basesFromEdit"_s), u"202608"_s);
    clickButton(&settings, u"saveAction"_s);
    QCOMPARE(lastMessage().text, u"保存成功！"_s);
    QCOMPARE(PayrollDb::salaryRecord(1)->amounts.pension, yuan(u"545.68"_s));
    const EmployeeBases bases = InsuranceDb::basesOf(id);
    // The social base was not changed, so no row is added for it; the housing base gets a single
    // row from 202608 at 3,000.
    QCOMPARE(bases.social.size(), 1); // unchanged: no row written
    QCOMPARE(bases.housingFund.size(), 1);
    QCOMPARE(bases.housingFund.first().fromMonth, 202608);
    QCOMPARE(bases.housingFund.first().base, std::optional<Money>(yuan(u"3000"_s)));

    // A base emptied stops from its month (the record shown again starts from this month).
    QCOMPARE(box(u"basesFromEdit"_s)->text(), u"202607"_s);
    clickButton(&settings, u"editAction"_s);
    // Emptying the box and leaving it shows 0, which clears the computed amount; saving then
    // writes a stop from 202607.
    typeInto(box(u"socialBaseEdit"_s), QString());
    QTest::keyClick(box(u"socialBaseEdit"_s), Qt::Key_Tab);
    QCOMPARE(box(u"socialBaseEdit"_s)->text(), u"0"_s);
    QCOMPARE(computed(u"养老金"_s), QString());
    clickButton(&settings, u"saveAction"_s);
    QCOMPARE(lastMessage().text, u"保存成功！"_s);
    // The earlier 5,000 still holds for 202606, and there is no base from 202607.
    QCOMPARE(baseInForce(InsuranceDb::basesOf(id).social, 202606), std::optional<Money>(yuan(u"5000"_s)));
    QCOMPARE(baseInForce(InsuranceDb::basesOf(id).social, 202607), std::nullopt);
}

void TestInsuranceScreens::basesRefuseAnotherClerksChange()
{
    // This case needs a PostgreSQL server and is skipped when none is available.
    SKIP_WITHOUT_SERVER(TestEngine::PostgreSql);
    TestHome home(TestHome::OnServer);
    saveRow(u"住房公积金"_s, 202407, 700, 700, u"2540"_s, u"35283"_s);
    const qint64 id = addEmployeeEarning9000(home, yuan(u"10"_s));
    InsuranceDb::setBase(id, BaseKind::HousingFund, {202401, yuan(u"3000"_s)});
    SalarySettingsDialog settings(nullptr, kToday);
    settings.show();
    QVERIFY(QTest::qWaitForWindowActive(&settings));
    QVERIFY(clickTableRow(settings.findChild<QTableView*>(u"salaryList"_s), 0));
    auto box = [&](const QString& name) { return settings.findChild<QLineEdit*>(name); };
    clickButton(&settings, u"editAction"_s);
    typeInto(box(u"housingBaseEdit"_s), u"3500"_s);
    typeInto(box(u"allowanceEdit"_s), u"88"_s);
    // A second connection changes the stored base behind the open dialog. Stored 400000 reads back
    // as 4,000 yuan below, so the column holds fen.
    conn::postgresql::connect(DatabaseSettings::server())
        ->execute(u"UPDATE 缴费基数 SET 基数 = 400000 WHERE zgid = ?"_s, {id});
    clickButton(&settings, u"saveAction"_s);
    QCOMPARE(lastMessage().icon, MessageIcon::Warning);
    // The change by another connection is detected and the save is refused.
    QCOMPARE(lastMessage().text, u"保存失败，该记录已被其他操作员修改，请刷新后再试"_s);
    // The clerk's typed values stay in the boxes so they can be entered again after refreshing.
    QCOMPARE(Money::parse(box(u"housingBaseEdit"_s)->text()), std::optional<Money>(yuan(u"3500"_s)));
    QCOMPARE(Money::parse(box(u"allowanceEdit"_s)->text()), std::optional<Money>(yuan(u"88"_s)));
    // Nothing of the save went in: the other clerk's base stands, the record is as it was.
    QCOMPARE(InsuranceDb::basesOf(id).housingFund, (QList<BaseRow>{{202401, yuan(u"4000"_s)}}));
    QCOMPARE(PayrollDb::salaryRecord(1)->amounts.allowance, Money());
}

// The browser's 社保明细 writes the month shown; 人工成本 opens its window beside the main window.
void TestInsuranceScreens::reportsFromTheBrowser()
{
    TestHome home;
    saveRow(u"养老保险"_s, 202407, 800, 1600, u"6821"_s, u"35283"_s);
    // The deductions are typed as zero, so the month's figures come from the social base of 9,000.
    const qint64 id = addEmployeeEarning9000(home, Money());
    InsuranceDb::setBase(id, BaseKind::Social, {202401, yuan(u"9000"_s)});
    // Running 202607 produces the month's payments that both reports read.
    PayrollDb::runMonth(u"202607"_s, u"admin"_s, false);
    Desktop::setTestMode(true, {u"libreoffice"_s});
    SalaryBrowser browser({u"admin"_s, u"111111"_s}, kToday);
    QVERIFY(browser.load());
    browser.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    QVERIFY(clickToolButton(&browser, u"insuranceDetailAction"_s));
    const QStringList written = QDir(ProgramHome::exportsDir()).entryList({u"社保公积金明细 202607 *.xlsx"_s});
    QCOMPARE(written.size(), 1);
    // value() on out-of-range rows or cells yields empty values, so a short sheet fails the
    // comparisons instead of crashing.
    const Workbook::ReadSheet sheet = Workbook::readFirstSheet(ProgramHome::exportsDir() + u'/' + written.first());
    QCOMPARE(sheet.value(4).value(1).text, u"甲"_s);
    // The pension share is 9,000 × 8 % = 720.00; row 5 holds the total row.
    QCOMPARE(sheet.value(4).value(6).text, u"720.00"_s); // 9,000 × 8 %
    QCOMPARE(sheet.value(5).value(1).text, u"合计"_s);
    QVERIFY(clickToolButton(&browser, u"labourCostAction"_s));
    LabourCostWindow* window = nullptr;
    // The labour cost window is not returned by the click, so it is found as a visible top-level
    // LabourCostWindow.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<LabourCostWindow*>(top); found && found->isVisible())
            window = found;
    QVERIFY(window);
    // 9,000 pay plus the employer share 9,000 × 16 % = 1,440 gives 10,440, for the unit and for
    // the total row.
    QCOMPARE(column(window->model(), u"202607"_s), (QStringList{u"10440.00"_s, u"10440.00"_s})); // 9,000 + 1,440
    window->close();
}

// Creates the application object and runs each private slot as a test, calling init before each.
QTEST_MAIN(TestInsuranceScreens)
#include "TestInsuranceScreens.moc"
