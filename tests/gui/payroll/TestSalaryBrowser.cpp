// The salary browser's month commands: payslips whose text is what was drawn, for the month or some
// of it, a month run taken back, and a toolbar that keeps every command within reach.
#include "cli/CommandLine.h"
#include "core/Connection.h"
#include "core/ProgramHome.h"
#include "core/audit/AuditLog.h"
#include "core/organisation/OrganisationDb.h"
#include "core/payroll/PayrollDb.h"
#include "core/payroll/TaxDb.h"
#include "export/WorkbookTemplate.h"
#include "gui/Services.h"
#include "gui/payroll/SalaryBrowser.h"
#include "gui/payroll/YearSummaryWindow.h"
#include "print/Payslips.h"
#include "support/TaxFixtures.h"
#include "support/TestHome.h"
#include "support/Workbooks.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QSplitter>
#include <QStandardItemModel>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Operator handed to each SalaryBrowser built below. The command-line test names the user on its
// own arguments and does not use this value.
const Operator kAdmin{u"admin"_s, u"111111"_s};

// Sets only the month, identity and two amounts of a payment, and returns the key
// PayrollDb::addPayment gives it. Amounts are in cents, so 100005 is ¥1,000.05. An employeeId of 0
// is kept for payments not tied to an employee added through TestHome; tests that select by
// employee number pass the id they got back.
qint64 addPayment(const QString& month, const QString& name, const QString& unit, const QString& department,
                  qint64 postPay, qint64 employeeId = 0, qint64 otherDeductions = 0)
{
    PayrollDb::Payment p;
    p.month = month;
    p.employeeId = employeeId;
    p.name = name;
    p.unit = unit;
    p.department = department;
    p.amounts.postPay = Money::fromCents(postPay);
    p.amounts.otherDeductions = Money::fromCents(otherDeductions);
    return PayrollDb::addPayment(p);
}

// The PDF's text as a reader copies it: no normalisation of any kind.
QString pdfText(const QString& pdf)
{
    QProcess text;
    text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    // Passing "-" as the output makes pdftotext write to stdout. waitForFinished also returns
    // false when the program cannot be started. In either case the explanatory text comes back,
    // and it holds none of the expected strings, so the QVERIFY2 that fails prints the reason.
    if (!text.waitForFinished(30000))
        return u"(pdftotext from poppler-utils is needed to read the PDF back)"_s;
    return QString::fromUtf8(text.readAllStandardOutput());
}


ShownMessage lastMessage()
{
    // With nothing shown, returns a Critical placeholder reading "(none)" rather than calling
    // last() on an empty list. A comparison then fails with readable text instead of crashing.
    return Messages::shown().isEmpty() ? ShownMessage{MessageIcon::Critical, {}, u"(none)"_s} : Messages::shown().last();
}

// Opens its own session for each call and returns the first column of the first row as an integer.
// It serves both for counts and for a single amount such as 代扣税.
qint64 count(const QString& sql, const QVariantList& params = {})
{
    conn::Session cn;
    return cn->integer(sql, params);
}

} // namespace

class TestSalaryBrowser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function. In test mode the tests can read messages through
    // Messages::shown and answer questions ahead of time with setNextAnswer, while
    // Desktop::started records what would have been opened. Clearing here makes lastMessage belong
    // to the current test only.
    void init()
    {
        Messages::setTestMode(true);
        Messages::clearShown();
        Desktop::setTestMode(true);
    }
    void payslipTextIsTheTextDrawn();
    void payslipsForSome_data();
    void payslipsForSome();
    void payslipsFromTheBrowser();
    void payslipsHeadless();
    void payslipShowsTheBonus();
    void undoMonthRun();
    void bankListSaysWhatWasSetAside();
    void recomputeTaxAndFile();
    void yearSummaryOpensReadable();
    void toolbarWithinReach_data();
    void toolbarWithinReach();
};

void TestSalaryBrowser::payslipTextIsTheTextDrawn()
{
    // 工, 月, 黄, 门, 高, 金 and 行 share their glyphs with radicals in common CJK fonts; the PDF's
    // text must still read as these characters, without any normalisation.
    TestHome home;
    // Amounts run from 100005 to 500005 cents. The last of them is the ¥5,000.05 checked below.
    // With four slips to a page, the six March payments fill two pages.
    for (int i = 1; i <= 5; ++i) // two pages of four slips
        addPayment(u"202603"_s, u"黄明%1"_s.arg(i), u"高新门市"_s, u"金工行"_s, 100000 * i + 5);
    // Net pay is 600005 − 700000 = −99995 cents, which must print as -¥999.95 with the sign before
    // the currency symbol.
    addPayment(u"202603"_s, u"负数"_s, u"高新门市"_s, u"金工行"_s, 600005, 0, 700000);
    // An April payment that must stay out of the March PDF.
    addPayment(u"202604"_s, u"别月"_s, u"高新门市"_s, u"金工行"_s, 1);
    const QString pdf = home.file(u"slips.pdf"_s);
    QList<int> progress;
    PayrollDb::PaymentSelection month;
    month.month = u"202603"_s;
    // writePdf returns how many slips it drew. The callback appends each (done, total) pair, so
    // progress is a flat list of pairs.
    QCOMPARE(Payslips::writePdf(month, pdf, [&](int done, int total) { progress << done << total; }), 6);
    // The last two entries are the final pair, which must report all 6 of 6 done.
    QCOMPARE(progress.mid(progress.size() - 2), (QList<int>{6, 6}));
    const QString text = pdfText(pdf);
    for (const QString& expected : {u"测试公司"_s, u"工资条"_s, u"月度：202603"_s, u"姓名：黄明1"_s, u"单位：高新门市"_s,
                                    u"部门：金工行"_s, u"实发工资：¥5,000.05"_s, u"实发工资：-¥999.95"_s})
        QVERIFY2(text.contains(expected), qPrintable(expected + u" not in:\n"_s + text));
    QVERIFY(!text.contains(u"别月"_s));
    // pdftotext ends every page with a form feed, so counting them counts pages.
    QCOMPARE(text.count(QChar(u'\f')), 2); // two pages
}

void TestSalaryBrowser::payslipsForSome_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("department");
    QTest::addColumn<QString>("employeeNumber");
    // The row numbers index the keys list in payslipsForSome. names is always written in the order
    // 甲, 乙, 丙, because the check collects the names in that fixed order whatever order the rows
    // were chosen in.
    QTest::addColumn<QList<int>>("rows"); // which of the payments below are chosen; empty: no choice
    QTest::addColumn<QStringList>("names");
    QTest::newRow("the whole month") << QString() << QString() << QString() << QList<int>() << QStringList{u"甲"_s, u"乙"_s, u"丙"_s};
    QTest::newRow("a unit") << u"总厂"_s << QString() << QString() << QList<int>() << QStringList{u"甲"_s, u"乙"_s};
    // Unit and department combine: 总厂 alone matches 甲 and 乙, and adding 二车间 leaves only 乙.
    QTest::newRow("a department") << u"总厂"_s << u"二车间"_s << QString() << QList<int>() << QStringList{u"乙"_s};
    // Only 丙's payment carries the id of the employee numbered 0003, so the number reaches the
    // payment through that link.
    QTest::newRow("an employee by number") << QString() << QString() << u"0003"_s << QList<int>() << QStringList{u"丙"_s};
    // Rows {2, 0} pick 丙 and 甲; the order of choosing does not change the result.
    QTest::newRow("chosen rows") << QString() << QString() << QString() << QList<int>{2, 0} << QStringList{u"甲"_s, u"丙"_s};
}

void TestSalaryBrowser::payslipsForSome()
{
    QFETCH(QString, unit);
    QFETCH(QString, department);
    QFETCH(QString, employeeNumber);
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, names);
    TestHome home;
    // 丙 is archived so that the employee-number filter has an employee whose id it can match.
    const qint64 third = home.addEmployee(u"0003"_s, u"丙"_s, u"正式职工"_s, u"分厂"_s, u"一车间"_s);
    const QList<qint64> keys{addPayment(u"202603"_s, u"甲"_s, u"总厂"_s, u"一车间"_s, 100),
                             addPayment(u"202603"_s, u"乙"_s, u"总厂"_s, u"二车间"_s, 200),
                             addPayment(u"202603"_s, u"丙"_s, u"分厂"_s, u"一车间"_s, 300, third)};
    // 400 cents prints as ¥4.00. The check at the end of the test uses that text to prove April
    // was left out.
    addPayment(u"202604"_s, u"丙"_s, u"分厂"_s, u"一车间"_s, 400, third);
    // Aggregate order is month, unit, department, employee number and chosen payments. nullopt
    // means no rows were chosen, so only the filters apply.
    PayrollDb::PaymentSelection selection{u"202603"_s, unit, department, employeeNumber, std::nullopt};
    if (!rows.isEmpty()) {
        // An engaged optional, even one filled from rows, restricts the slips to exactly these
        // payment keys.
        selection.payments = QList<qint64>();
        for (const int row : rows)
            selection.payments->append(keys.at(row));
    }
    const QString pdf = home.file(u"some.pdf"_s);
    // The count reported before writing must match the number of slips actually drawn.
    QCOMPARE(PayrollDb::countPayments(selection), int(names.size()));
    QCOMPARE(Payslips::writePdf(selection, pdf), int(names.size()));
    const QString text = pdfText(pdf);
    QStringList shown;
    // Checking for "姓名：" plus the name avoids matching a name that appears elsewhere on the page.
    for (const QString& name : {u"甲"_s, u"乙"_s, u"丙"_s})
        if (text.contains(u"姓名："_s + name))
            shown << name;
    QCOMPARE(shown, names);
    QVERIFY(!text.contains(u"4.00"_s)); // April stays out
}

void TestSalaryBrowser::payslipsFromTheBrowser()
{
    TestHome home;
    addPayment(u"202603"_s, u"甲"_s, u"总厂"_s, u"一车间"_s, 100);
    addPayment(u"202603"_s, u"乙"_s, u"总厂"_s, u"二车间"_s, 200);
    addPayment(u"202603"_s, u"丙"_s, u"分厂"_s, u"一车间"_s, 300);
    OrganisationDb::addUnit(u"总厂"_s);
    OrganisationDb::addUnit(u"分厂"_s);
    // The date makes 202603 the browser's current month. Every file name and message below carries
    // that month.
    SalaryBrowser browser(kAdmin, QDate(2026, 3, 31));
    QVERIFY(browser.load());
    browser.showMaximized(); // as the main window shows it
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    auto* menu = browser.findChild<QMenu*>(u"payslipMenu"_s);
    QVERIFY(menu);
    auto slipAction = [&](const QString& name) { return menu->findChild<QAction*>(name); };
    // Lists the exported PDFs. Each payslip command adds one more, and their names carry month,
    // unit or choice.
    auto pdfs = [] { return QDir(ProgramHome::exportsDir()).entryList({u"工资条 *.pdf"_s}); };

    // The whole month from the button itself.
    QVERIFY(clickToolButton(&browser, u"payslipsAction"_s));
    QCOMPARE(pdfs().size(), 1);
    // The whole-month export is opened as a print preview named after the month alone.
    QVERIFY(Desktop::started().last().startsWith(u"print preview: 工资条 202603"_s));

    // Nothing chosen yet: the clerk is told what to choose.
    slipAction(u"payslipsOfNode"_s)->trigger();
    QCOMPARE(lastMessage().text, u"请先在部门导航中选择单位或部门。"_s);
    QCOMPARE(lastMessage().icon, MessageIcon::Warning);

    // Two rows chosen with Ctrl held.
    auto* list = browser.findChild<QTableView*>(u"paymentList"_s);
    // Clearing first and then selecting whole rows 0 and 2 reproduces a Ctrl-click choice of two
    // rows that are not next to each other.
    list->selectionModel()->clearSelection();
    for (const int row : {0, 2})
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    slipAction(u"payslipsOfRows"_s)->trigger();
    // On failure, prints the last message and everything Desktop opened, to show where the command
    // went instead.
    QVERIFY2(Desktop::started().last().startsWith(u"print preview: 工资条 所选 2 人"_s), qPrintable(lastMessage().text + Desktop::started().join(u"|"_s)));
    QCOMPARE(pdfs().filter(u"所选 2 人"_s).size(), 1);

    // A unit of the tree.
    auto* tree = browser.findChild<QTreeWidget*>(u"orgTree"_s);
    // A recursive exact match finds the unit at any depth of the organisation tree.
    const auto units = tree->findItems(u"分厂"_s, Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!units.isEmpty());
    tree->setCurrentItem(units.first());
    slipAction(u"payslipsOfNode"_s)->trigger();
    QVERIFY(Desktop::started().last().startsWith(u"print preview: 工资条 202603 分厂"_s));

    // Each PDF is an export of the audit log: what, which, how many and where.
    const TextTableModel::Rows entries = AuditLog::entries({});
    // Native separators are used because the logged path is compared as written into the detail
    // text.
    const QString pdf = QDir::toNativeSeparators(ProgramHome::exportsDir() + u'/' + pdfs().filter(u"分厂"_s).value(0));
    QCOMPARE(QStringList({entries.text(entries.size() - 1, 3), entries.text(entries.size() - 1, 4),
                          entries.text(entries.size() - 1, 6), entries.text(entries.size() - 1, 7)}),
             (QStringList{u"工资条"_s, u"202603 分厂"_s, u"导出"_s, u"1 张，写入 "_s + pdf}));
    QCOMPARE(entries.text(entries.size() - 2, 4), u"所选 2 人"_s);
}

void TestSalaryBrowser::payslipsHeadless()
{
    TestHome home;
    const qint64 first = home.addEmployee(u"0001"_s, u"黄明"_s, u"正式职工"_s, u"总厂"_s, u"一车间"_s);
    addPayment(u"202603"_s, u"黄明"_s, u"总厂"_s, u"一车间"_s, 100, first);
    addPayment(u"202603"_s, u"乙"_s, u"分厂"_s, u"一车间"_s, 200);
    // Removes the PDF before each run, so a run that fails cannot leave an earlier file to be read
    // or found. The input stream supplies the line the program reads from stdin, and the date
    // fixes "today" for the run. The PDF text is read only when status is 0.
    auto slips = [&](const QStringList& extra) {
        const QString pdf = home.file(u"slips.pdf"_s);
        QFile::remove(pdf);
        QString input = u"secret1\n"_s, out, err;
        QTextStream in(&input), o(&out), e(&err);
        const int status = CommandLine::runHeadless(
            CommandLine::parse(QStringList{u"hrpay"_s, u"--user"_s, u"admin"_s, u"--payslips"_s, u"--month"_s, u"202603"_s,
                                           u"--out"_s, pdf} + extra),
            in, o, e, QDate(2026, 4, 1));
        return std::make_tuple(status, QString(out + err), status == 0 ? pdfText(pdf) : QString());
    };
    // Without extra filters the run covers both March payments.
    auto [status, said, text] = slips({});
    QCOMPARE(status, 0);
    QVERIFY(said.contains(u"202603 月工资条 2 张"_s));
    // ownerOnly is applied to the file the run just wrote.
    QVERIFY(ownerOnly(home.file(u"slips.pdf"_s)));
    std::tie(status, said, text) = slips({u"--unit"_s, u"分厂"_s});
    QCOMPARE(status, 0);
    QVERIFY(said.contains(u"202603 月工资条 1 张"_s));
    QVERIFY(text.contains(u"姓名：乙"_s) && !text.contains(u"黄明"_s));
    std::tie(status, said, text) = slips({u"--employee"_s, u"0001"_s});
    QCOMPARE(status, 0);
    QVERIFY(text.contains(u"姓名：黄明"_s) && !text.contains(u"姓名：乙"_s));
    // An employee number with no payment exits with status 2 and names the reason. Because the
    // file was removed beforehand, its absence proves nothing was written.
    std::tie(status, said, text) = slips({u"--employee"_s, u"9999"_s});
    QCOMPARE(status, 2);
    QVERIFY(said.contains(u"没有符合条件的发放记录"_s));
    QVERIFY(!QFileInfo::exists(home.file(u"slips.pdf"_s)));
}

void TestSalaryBrowser::payslipShowsTheBonus()
{
    TestHome home;
    const qint64 a = home.addEmployee(u"001"_s, u"甲"_s, u"正式职工"_s, u"总厂"_s, u"一车间"_s);
    addPayment(u"202601"_s, u"甲"_s, u"总厂"_s, u"一车间"_s, 500000, a);
    addPayment(u"202601"_s, u"乙"_s, u"总厂"_s, u"一车间"_s, 400000);
    // 3600000 cents is ¥36,000 taxed on its own. The slip line shows ¥1,080.00 withheld and 36,000
    // − 1,080 = ¥34,920.00 paid.
    TaxDb::addBonus(TaxFixtures::bonus(a, 202601, Money::fromCents(3600000), BonusTax::Method::Separate));
    PayrollDb::PaymentSelection month;
    month.month = u"202601"_s;
    const QString pdf = home.file(u"slips.pdf"_s);
    QCOMPARE(Payslips::writePdf(month, pdf, {}), 2);
    const QString text = pdfText(pdf);
    const QString line = u"全年一次性奖金：¥36,000.00（单独计税，代扣税 ¥1,080.00，实发 ¥34,920.00）"_s;
    QVERIFY2(text.contains(line), qPrintable(text));
    // 乙 has no employee id and no bonus, so the bonus line appears exactly once.
    QCOMPARE(text.count(u"全年一次性奖金"_s), 1); // on 甲's slip only
}

void TestSalaryBrowser::undoMonthRun()
{
    TestHome home;
    addPayment(u"202605"_s, u"甲"_s, u"总厂"_s, u"一车间"_s, 500000);
    addPayment(u"202605"_s, u"乙"_s, u"总厂"_s, u"一车间"_s, 300050);
    addPayment(u"202604"_s, u"甲"_s, u"总厂"_s, u"一车间"_s, 100);
    SalaryBrowser browser(kAdmin, QDate(2026, 5, 31));
    QVERIFY(browser.load());
    browser.showMaximized(); // as the main window shows it
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    auto* counter = browser.findChild<QLabel*>(u"listedCount"_s);
    QCOMPARE(counter->text(), u"2"_s);
    // Only the two May payments count: 500000 + 300050 = 800050 cents, or ¥8,000.50. The April
    // payment is outside the month.
    const QString question = u"确定要撤销 202605 月的工资发放吗？\n将删除该月全部 2 条发放记录，实发合计 ¥8,000.50。\n"
                             u"删除前会先自动备份数据。"_s;
    // No keeps everything.
    Messages::setNextAnswer(false);
    QVERIFY(clickToolButton(&browser, u"undoMonthAction"_s));
    QCOMPARE(lastMessage().text, question);
    QVERIFY(lastMessage().question);
    QVERIFY(lastMessage().defaultNo);
    QCOMPARE(lastMessage().title, u"提示"_s);
    // After No, all three payments, in both months, are still in the table.
    QCOMPARE(count(u"SELECT count(*) FROM 工资发放表"_s), 3);
    // Yes: a backup first, then the month goes in one piece; other months stay.
    Messages::setNextAnswer(true);
    QVERIFY(clickToolButton(&browser, u"undoMonthAction"_s));
    QCOMPARE(lastMessage().icon, MessageIcon::Information);
    QVERIFY2(lastMessage().text.startsWith(u"已撤销 202605 月的工资发放：删除 2 条发放记录。撤销前的数据已备份在 "_s),
             qPrintable(lastMessage().text));
    // Exactly one backup file exists, written by the Yes answer.
    QCOMPARE(QDir(ProgramHome::backupDir()).entryList({u"*.bak"_s}).size(), 1);
    QCOMPARE(count(u"SELECT count(*) FROM 工资发放表 WHERE 月度 = '202605'"_s), 0);
    QCOMPARE(count(u"SELECT count(*) FROM 工资发放表"_s), 1);
    // The browser reloads after deleting, so both the list and its counter fall to zero.
    QCOMPARE(browser.model()->rowCount(), 0);
    QCOMPARE(counter->text(), u"0"_s);
    // An empty month: nothing to take back, nothing asked.
    Messages::clearShown();
    QVERIFY(clickToolButton(&browser, u"undoMonthAction"_s));
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(lastMessage().text, u"202605 月没有发放记录，无需撤销。"_s);
    QCOMPARE(lastMessage().icon, MessageIcon::Warning);
}

void TestSalaryBrowser::yearSummaryOpensReadable()
{
    TestHome home;
    // 1234567 cents is 12,345.67 yuan, which the chart draws in 万元 as 1.234567.
    addPayment(u"202603"_s, u"甲"_s, u"总厂"_s, u"一车间"_s, 1234567);
    addPayment(u"202603"_s, u"乙"_s, u"分厂"_s, u"一车间"_s, 500);
    {
        // It opens on the current year by unit: one month is drawn as points, in 万元 here.
        YearSummaryWindow summary(QDate(2026, 5, 1));
        QCOMPARE(summary.model()->rowCount(), 2);
        QCOMPARE(summary.model()->headerData(1, Qt::Horizontal).toString(), u"202603"_s);
        auto* chart = summary.findChild<QChartView*>(u"summaryChart"_s);
        QVERIFY(chart->isVisibleTo(&summary));
        const auto series = chart->chart()->series();
        QCOMPARE(series.size(), 2);
        auto* first = qobject_cast<QLineSeries*>(series.at(0));
        auto* second = qobject_cast<QLineSeries*>(series.at(1));
        QVERIFY(first->pointsVisible());
        QVERIFY(first->pen().color() != second->pen().color());
        QCOMPARE(first->count(), 1);
        QVERIFY(chart->chart()->title().endsWith(u"（万元）"_s));
        // The series are in unit order 分厂 then 总厂, so 总厂 is the second.
        QCOMPARE(second->at(0).y(), 1.234567); // 总厂: 12,345.67 yuan, after 分厂
        // The clerk's divider is kept.
        summary.resize(900, 700);
        summary.show();
        QVERIFY(QTest::qWaitForWindowExposed(&summary));
        // setSizes alone does not emit splitterMoved, so the signal is sent by hand as a drag
        // would send it. Leaving the block destroys the window, and the next window of the same
        // kind must come back with this divider.
        summary.splitter()->setSizes({150, 450});
        Q_EMIT summary.splitter()->splitterMoved(150, 1);
    }
    // A fresh window with the same date and size has to reopen with the first pane still narrower
    // than the second.
    YearSummaryWindow again(QDate(2026, 5, 1));
    again.resize(900, 700);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    const QList<int> sizes = again.splitter()->sizes();
    QVERIFY2(sizes.at(0) < sizes.at(1), qPrintable(u"%1 %2"_s.arg(sizes.at(0)).arg(sizes.at(1))));
    // A year without payments says so instead of drawing.
    YearSummaryWindow empty(QDate(2025, 5, 1));
    auto* label = empty.findChild<QLabel*>(u"emptyChart"_s);
    QVERIFY(label->isVisibleTo(&empty));
    QCOMPARE(label->text(), u"2025 年度没有发放记录，没有可显示的图表。"_s);
}

void TestSalaryBrowser::recomputeTaxAndFile()
{
    TestHome home;
    const qint64 a = home.addEmployee(u"001"_s, u"甲"_s, u"正式职工"_s, u"总厂"_s, u"一车间"_s);
    PayrollDb::SalaryRecord r;
    r.employeeId = a;
    r.name = u"甲"_s;
    r.unit = u"总厂"_s;
    // 2000000 cents is ¥20,000 a month, and the three monthly runs withhold 450, 450 and 1,080 in
    // turn.
    r.amounts.postPay = Money::fromCents(2000000); // 20,000: 450, 450, 1,080 tax
    PayrollDb::saveSalaryRecord(r);
    for (const QString& month : {u"202601"_s, u"202602"_s, u"202603"_s})
        PayrollDb::runMonth(month, u"admin"_s, true);
    // Set so that the exported workbook is recorded in Desktop::started; the filing check below
    // expects exactly one entry.
    Desktop::setTestMode(true, {u"libreoffice"_s});
    SalaryBrowser browser(kAdmin, QDate(2026, 3, 31));
    QVERIFY(browser.load());
    browser.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    auto* menu = browser.findChild<QMenu*>(u"taxMenu"_s);
    QVERIFY(menu);
    auto* toolbar = browser.findChild<QToolBar*>(u"toolbar"_s);
    // The tax menu sits on the toolbar as a single button captioned 个税.
    QCOMPARE(qobject_cast<QToolButton*>(toolbar->widgetForAction(menu->menuAction()))->text(), u"个税"_s);
    QAction* recompute = menu->findChild<QAction*>(u"recomputeTaxAction"_s);
    QCOMPARE(recompute->text(), u"重算本月个税"_s);
    // Nothing entered since the run: nothing to write, nothing asked.
    recompute->trigger();
    QCOMPARE(lastMessage().text, u"202603 月共 1 条发放记录，重算后代扣税没有变化。"_s);
    QCOMPARE(lastMessage().icon, MessageIcon::Information);
    // A deduction declared for March after the run lowers March's tax by 200 (2,000 at 10 %).
    TaxDb::saveDeclarations(a, {{0, {SpecialDeductions::Category::ChildEducation, 202603, Money::fromCents(200000)}, {}}});
    const QString question = u"重算 202603 月个税：共 1 条发放记录，其中 1 条的代扣税将改变：\n甲：¥1,080.00 → ¥880.00\n"
                             u"代扣税合计变化：-¥200.00。\n确定要写入吗？"_s;
    Messages::setNextAnswer(false);
    recompute->trigger();
    QCOMPARE(lastMessage().text, question);
    QCOMPARE(lastMessage().title, u"重算本月个税"_s);
    QVERIFY(lastMessage().question);
    // Answering No leaves the stored tax at 108000 cents.
    QCOMPARE(count(u"SELECT 代扣税 FROM 工资发放表 WHERE 月度 = '202603'"_s), 108000);
    Messages::setNextAnswer(true);
    recompute->trigger();
    QCOMPARE(lastMessage().text, u"已重算 202603 月个税：1 条发放记录的代扣税已改变，合计变化 -¥200.00。"_s);
    // Answering Yes writes 88000 cents, the ¥880.00 shown in the question.
    QCOMPARE(count(u"SELECT 代扣税 FROM 工资发放表 WHERE 月度 = '202603'"_s), 88000);
    // The list shows the new net pay.
    QCOMPARE(browser.model()->index(0, PayrollDb::kPaymentNetColumn).data().toString(), u"¥19,120.00"_s);

    // 个税申报 of the month: the archive has no identity number, so 甲 is named to be checked.
    menu->findChild<QAction*>(u"taxFilingAction"_s)->trigger();
    QCOMPARE(lastMessage().icon, MessageIcon::Warning);
    QCOMPARE(lastMessage().text, u"共 1 人。\n以下 1 人的证件号码未通过核对，已列在“需核对”表中，请在基础档案中改正：\n甲（001）"_s);
    QCOMPARE(Desktop::started().size(), 1);
    const QStringList written = QDir(ProgramHome::exportsDir()).entryList({u"个税申报 202603 *.xlsx"_s});
    QCOMPARE(written.size(), 1);
    const auto sheets = Workbook::readSheets(ProgramHome::exportsDir() + u'/' + written.first());
    QCOMPARE(sheets.size(), 2);
    // Row 2, column 5 of the first sheet holds the month's income as plain text.
    QCOMPARE(sheets.at(0).second.value(2).value(5).text, u"20000.00"_s); // 本期收入
}

void TestSalaryBrowser::bankListSaysWhatWasSetAside()
{
    TestHome home;
    auto pay = [](const QString& name, const QString& account, qint64 earned, qint64 deducted) {
        PayrollDb::Payment p;
        p.month = u"202603"_s;
        p.name = name;
        p.bank = u"中国银行"_s;
        p.account = account;
        p.amounts.postPay = Money::fromCents(earned);
        p.amounts.otherDeductions = Money::fromCents(deducted);
        PayrollDb::addPayment(p);
    };
    pay(u"甲"_s, u"6001"_s, 500000, 0);
    // 乙's net pay is 100000 − 200000 = −100000 cents. The account is therefore left off the bank
    // list and put on the 待处理 sheet, while 甲 is listed.
    pay(u"乙"_s, u"6002"_s, 100000, 200000);
    Desktop::setTestMode(true, {u"libreoffice"_s});
    SalaryBrowser browser(kAdmin, QDate(2026, 3, 31));
    QVERIFY(browser.load());
    browser.showMaximized(); // as the main window shows it
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    QVERIFY(clickToolButton(&browser, u"bankListAction"_s));
    QCOMPARE(lastMessage().icon, MessageIcon::Warning);
    QCOMPARE(lastMessage().text,
             u"有 1 个帐号本月实发工资为零或负数，未列入银行清单，已放在“待处理”工作表中，请核对后另行处理。"_s);
    QCOMPARE(Desktop::started().size(), 1); // the workbook was opened for the clerk
    const QStringList written = QDir(ProgramHome::exportsDir()).entryList({u"代发工资清单 202603 *.xlsx"_s});
    QCOMPARE(written.size(), 1);
    const auto sheets = Workbook::readSheets(ProgramHome::exportsDir() + u'/' + written.first());
    // The second sheet is the one holding the accounts set aside.
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(sheets.at(1).first, u"待处理"_s);

    // A year-end bonus of the month is paid with the wages, and the clerk is told so as well.
    const qint64 withBonus = home.addEmployee(u"003"_s, u"丙"_s, u"正式职工"_s, u"总厂"_s, u"一车间"_s);
    // A ¥1,000 bonus for 丙 in March. The message adds a line counting it, and the set-aside line
    // stays the same.
    TaxDb::addBonus(TaxFixtures::bonus(withBonus, 202603, Money::fromCents(100000)));
    QVERIFY(clickToolButton(&browser, u"bankListAction"_s));
    QCOMPARE(lastMessage().icon, MessageIcon::Warning);
    QCOMPARE(lastMessage().text,
             u"有 1 个帐号本月实发工资为零或负数，未列入银行清单，已放在“待处理”工作表中，请核对后另行处理。\n"
             u"各帐号的金额含本月全年一次性奖金 1 笔（扣除其代扣税后的金额）。"_s);
}

void TestSalaryBrowser::toolbarWithinReach_data()
{
    QTest::addColumn<QSize>("size");
    // The row name gives the screen and the size is the window's logical size. At scale 2, a
    // 1600-wide screen leaves 800 logical pixels of width.
    QTest::newRow("1366 × 768") << QSize(1366, 700);
    QTest::newRow("1600 × 1000 at twice the scale") << QSize(800, 460);
    QTest::newRow("narrower still") << QSize(560, 400);
}

void TestSalaryBrowser::toolbarWithinReach()
{
    QFETCH(QSize, size);
    TestHome home;
    SalaryBrowser browser(kAdmin, QDate(2026, 3, 31));
    QVERIFY(browser.load());
    browser.resize(size);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    auto* toolbar = browser.findChild<QToolBar*>(u"toolbar"_s);
    // Every command has a visible button of its own inside the window; none hides behind the
    // overflow arrow; each keeps its caption as its tooltip.
    for (QAction* action : toolbar->actions()) {
        // Separators have no command and are skipped.
        if (action->isSeparator())
            continue;
        QWidget* button = toolbar->widgetForAction(action);
        // widgetForAction returns null when an action has no widget. A button moved behind the
        // overflow arrow is not visible, so either case fails with the command's caption.
        QVERIFY2(button && button->isVisible(), qPrintable(action->text()));
        // The button's rectangle, mapped into browser coordinates, must lie wholly inside the
        // window. A button that is shown but cut off at the edge fails too.
        QVERIFY2(browser.rect().contains(QRect(button->mapTo(&browser, QPoint(0, 0)), button->size())),
                 qPrintable(action->text()));
        QCOMPARE(action->toolTip(), action->text());
    }
    // The cast gives the initializer list a single element type, QWidget*. The month filter and
    // name search must fit the window just as the buttons do.
    for (QWidget* filter : {static_cast<QWidget*>(browser.findChild<QComboBox*>(u"monthFilter"_s)),
                            browser.findChild<QWidget*>(u"nameSearch"_s)}) {
        QVERIFY(filter->isVisible());
        QVERIFY(browser.rect().contains(QRect(filter->mapTo(&browser, QPoint(0, 0)), filter->size())));
    }
}

// Creates the application object the widget tests need and runs every private slot. The moc
// include is required because Q_OBJECT is declared in this source file.
QTEST_MAIN(TestSalaryBrowser)
#include "TestSalaryBrowser.moc"
