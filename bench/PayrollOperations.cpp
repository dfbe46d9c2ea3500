// The payroll: its lists, the yearly summary, its exports, the bank list and the payslips.
#include "Checks.h"
#include "Engine.h"
#include "Operations.h"
#include "core/payroll/PayrollDb.h"
#include "export/BankListExport.h"
#include "export/PayrollExport.h"
#include "print/Payslips.h"

#include <QDateTime>
#include <QMap>

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Written here apart from the program's statements, so that a wrong sum in either shows.
const QString kNet = u"(岗位工资 + 补贴 + 加班工资 + 效益工资 + 其它应发 - 养老金 - 失业金 - 医保金 - 公积金 - 房水电 - "
                     u"其它应扣 - 代扣税)"_s;
// kEarnings minus kDeductions is the same sum as kNet, which the month export's expected columns
// rely on to show all three.
const QString kEarnings = u"(岗位工资 + 补贴 + 加班工资 + 效益工资 + 其它应发)"_s;
const QString kDeductions = u"(养老金 + 失业金 + 医保金 + 公积金 + 房水电 + 其它应扣 + 代扣税)"_s;
const QString kItems = u"岗位工资, 补贴, 加班工资, 效益工资, 其它应发, 养老金, 失业金, 医保金, 公积金, 房水电, 其它应扣, 代扣税"_s;
// One letter for each of the twelve items in kItems.
const QByteArray kItemCells(12, 'm');
// What the program reads of a payment.
const QString kPayment = u"SELECT ffid, fzgid, 月度, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, 记录人, 备注, "_s + kItems +
                         u" FROM 工资发放表"_s;
// One letter per column of kPayment: 2 keys, 9 text columns and 12 items, 23 in all.
const QByteArray kPaymentCells = "ii" + QByteArray(9, 't') + kItemCells;
// The browser's columns: 月度, the key, 姓名 … 银行帐号, 实发工资.
const QString kPaymentList = u"SELECT 月度, ffid, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, "_s + kNet + u" FROM 工资发放表"_s;
// One letter per column of kPaymentList: 月度, the key, six text columns and the computed net pay,
// nine in all.
const QByteArray kPaymentListCells = "ti" + QByteArray(6, 't') + "i";
const QString kOfMonth = u" WHERE 月度 = ?"_s;
const QString kByKey = u" ORDER BY ffid"_s;

QString workbookPath(const BenchContext& context, const QString& name)
{
    // For example, the name "bank" gives workDir/bank.xlsx.
    return context.workDir + u'/' + name + u".xlsx"_s;
}

// An export against the engine's read of the rows it writes, checked cell by cell as read back.
Operation exportOperation(const QString& name, double target, const std::function<void()>& write,
                          const Engine::Read& read, const std::function<QString()>& check,
                          const std::function<double()>& processPeak)
{
    Operation op;
    op.name = name;
    op.target = target;
    op.project = write;
    // The engine side only reads the rows the export writes; the written file itself is judged by
    // `check`.
    op.engine = [=] { Engine::read(read); };
    op.check = check;
    op.processPeak = processPeak;
    return op;
}

// The month's payment export: every payment with its sums, as the engine computes them.
Operation monthExport(const BenchContext& context)
{
    const QString path = workbookPath(context, u"month"_s);
    const QString month = context.month;
    // The expected sheet has 24 columns: 7 text columns, then 15 sums (five earnings and their
    // total, seven deductions and their total, and the net), then 记录人 and 备注. This matches the 24
    // given to ofWorksheet.
    const Engine::Read expected{u"SELECT 姓名, 职务, 月度, 单位, 部门, 开户银行, 银行帐号, 岗位工资, 补贴, 加班工资, 效益工资, 其它应发, "_s +
                                    kEarnings + u", 养老金, 失业金, 医保金, 公积金, 房水电, 其它应扣, 代扣税, "_s + kDeductions +
                                    u", "_s + kNet + u", 记录人, 备注 FROM 工资发放表"_s + kOfMonth + kByKey,
                                {month}, QByteArray(7, 't') + QByteArray(15, 'm') + "tt"};
    return exportOperation(
        u"month export"_s, 1.5, [=] { PayrollExport::writeMonth(month, path, QDateTime::currentDateTime()); },
        {kPayment + kOfMonth + kByKey, {month}, kPaymentCells},
        [=] {
            Checksum sum;
            Engine::read(expected, &sum);
            return Checks::ofWorksheet(path, {u"姓名"_s, u"实发工资"_s}, 24).differenceFrom(sum);
        },
        [=] { return headlessPeak(context, headlessExport(u"month export"_s, context)); });
}

Operation salaryExport(const BenchContext& context)
{
    const QString path = workbookPath(context, u"salaries"_s);
    const QString texts = u"姓名, 职务, 单位, 部门, 开户银行, 银行帐号, "_s;
    return exportOperation(
        u"salary records export"_s, 0, [=] { PayrollExport::writeSalaryRecords(path, QDateTime::currentDateTime()); },
        {u"SELECT gzid, gzgid, "_s + texts + kItems + u" FROM 工资管理表 ORDER BY gzid"_s, {},
         "ii" + QByteArray(6, 't') + kItemCells},
        [=] {
            Checksum sum;
            // The expected read leaves out gzid and gzgid, which the engine side reads, giving 6
            // text columns plus 12 items: the 18 columns passed to ofWorksheet.
            Engine::read({u"SELECT "_s + texts + kItems + u" FROM 工资管理表 ORDER BY gzid"_s, {}, QByteArray(6, 't') + kItemCells},
                         &sum);
            return Checks::ofWorksheet(path, {u"姓名"_s, u"代扣税"_s}, 18).differenceFrom(sum);
        },
        [=] { return headlessPeak(context, headlessExport(u"salary records export"_s, context)); });
}

// The engine's own GROUP BY of the year's net pay, by unit (and name) and month.
Engine::Read yearGroups(const QString& year, bool byEmployee)
{
    QString keys = u"单位"_s;
    if (byEmployee)
        keys += u", 姓名"_s;
    QString sql = u"SELECT "_s;
    sql += keys;
    // NOT INDEXED makes the engine scan the table for its grouping; the LIKE parameter is the year
    // followed by %, so "2023" matches every month that starts with it.
    sql += u", 月度, SUM("_s + kNet + u") FROM 工资发放表 NOT INDEXED WHERE 月度 LIKE ? GROUP BY "_s;
    sql += keys;
    sql += u", 月度 ORDER BY "_s;
    sql += keys;
    sql += u", 月度"_s;
    // One letter per selected column: the keys, the month and the sum.
    return {sql, {QString(year + u'%')}, byEmployee ? "tttm" : "ttm"};
}

// The summary's cells that hold a sum, each as a row: its keys, its month, its sum.
Checksum summaryCells(const PayrollDb::YearSummary& summary)
{
    Checksum sum;
    for (const PayrollDb::YearSummary::Row& row : summary.rows)
        for (std::size_t m = 0; m < row.cells.size(); ++m) {
            // Empty cells (months without payments) produce no row, matching the engine's GROUP
            // BY, which yields rows only where payments exist.
            if (!row.cells[m])
                continue;
            for (const QString& key : row.keys)
                sum.text(key);
            // A cell's index is also its index into the summary's months, which gives the month
            // text for the row.
            sum.text(summary.months.at(qsizetype(m)));
            sum.number(*row.cells[m]);
            sum.endRow();
        }
    return sum;
}

Operation yearlySummary(const QString& year, bool byEmployee)
{
    auto shown = std::make_shared<PayrollDb::YearSummary>();
    const Engine::Read groups = yearGroups(year, byEmployee);
    Operation op;
    op.name = byEmployee ? u"yearly summary (employee)"_s : u"yearly summary (unit)"_s;
    op.target = 1.0;
    // Each project run replaces the shared summary, so the check compares the last one computed.
    op.project = [=] { *shown = PayrollDb::summarise(year, byEmployee); };
    op.engine = [=] { Engine::read(groups); };
    op.check = [=] {
        Checksum expected;
        Engine::read(groups, &expected);
        const QString differs = summaryCells(*shown).differenceFrom(expected);
        *shown = {};
        // A year with no groups is reported as a difference rather than as agreement.
        return expected.rows() == 0 ? u"no sums to compare"_s : differs;
    };
    return op;
}

// The summary's workbook as the engine's groups pivot into it: a row per unit and name, a column
// per month of the year that holds payments, empty cells where nothing was paid; `headings` gets
// the heading row.
Checksum expectedSummarySheet(const QString& year, QStringList* headings)
{
    const Engine::Read groups = yearGroups(year, true);
    sqlite3* db = Engine::open();
    QStringList months;
    {
        // Only months that hold payments in the year become columns, sorted by month text.
        Engine::Statement distinct(db, u"SELECT DISTINCT 月度 FROM 工资发放表 WHERE 月度 LIKE ? ORDER BY 月度"_s);
        distinct.bind({QString(year + u'%')});
        while (distinct.step())
            months << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(distinct.handle(), 0)));
    }
    *headings = QStringList{u"单位"_s, u"姓名"_s} + months;
    Checksum sum;
    Engine::Statement grouped(db, groups.sql);
    grouped.bind(groups.params);
    QByteArray unit, name;
    std::vector<std::optional<qint64>> cells;
    // Writes the pending unit-and-name row and clears the cells; it does nothing before the first
    // group or after a second call with no new groups.
    auto endRow = [&] {
        if (cells.empty())
            return;
        sum.text(unit);
        sum.text(name);
        for (const std::optional<qint64>& cell : cells)
            cell ? sum.number(Money::fromCents(*cell)) : sum.text(QByteArrayView());
        sum.endRow();
        cells.clear();
    };
    while (grouped.step()) {
        sqlite3_stmt* row = grouped.handle();
        const QByteArray rowUnit(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)));
        const QByteArray rowName(reinterpret_cast<const char*>(sqlite3_column_text(row, 1)));
        // The grouped rows arrive ordered by unit, name and month, so a change of unit or name
        // starts a new row. The resize after clearing leaves every month empty.
        if (cells.empty() || rowUnit != unit || rowName != name) {
            endRow();
            unit = rowUnit;
            name = rowName;
            cells.resize(std::size_t(months.size()));
        }
        const QString month = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 2)));
        // Each group's sum goes into its month's column. With months 2023-01 and 2023-03, a person
        // paid only in March gives the row unit, name, empty, sum.
        cells[std::size_t(months.indexOf(month))] = sqlite3_column_int64(row, 3);
    }
    endRow();
    Engine::close(db);
    return sum;
}

Operation summaryExport(const BenchContext& context)
{
    const QString path = workbookPath(context, u"summary"_s);
    const QString year = context.month.left(4);
    return exportOperation(
        u"summary export (employee)"_s, 0,
        [=] { PayrollExport::writeSummary(PayrollDb::summarise(year, true), year, path, QDateTime::currentDateTime()); },
        yearGroups(year, true),
        [=] {
            QStringList expectedHeadings, headings;
            const Checksum expected = expectedSummarySheet(year, &expectedHeadings);
            const Checksum written =
                Checks::ofWorksheet(path, {u"单位"_s, u"姓名"_s}, int(expectedHeadings.size()), &headings);
            // A heading mismatch is reported on its own, before any cells are compared.
            if (headings != expectedHeadings)
                return u"headings %1 against %2"_s.arg(headings.join(u','), expectedHeadings.join(u','));
            return written.differenceFrom(expected);
        },
        [=] { return headlessPeak(context, headlessExport(u"summary export (employee)"_s, context)); });
}

// The bank list as the engine groups the month: a sheet per bank in the order of the names, each
// account once in the order of its first payment with the net pay of all its payments and a 合计
// row; payments without a bank or an account on 未填银行; what comes to zero or less on 待处理.
Checksum expectedBankList(const QString& month)
{
    struct Line {
        QByteArray name, account;
        qint64 cents = 0;
    };
    struct Sheet {
        QByteArray name;
        std::vector<Line> lines;
    };
    std::vector<Sheet> sheets;
    std::vector<Line> setAside, unfilled;
    sqlite3* db = Engine::open();
    auto lineOf = [](sqlite3_stmt* row, int first) {
        return Line{reinterpret_cast<const char*>(sqlite3_column_text(row, first)),
                    reinterpret_cast<const char*>(sqlite3_column_text(row, first + 1)), sqlite3_column_int64(row, first + 2)};
    };
    {
        // The name of an account is the one of its first payment (the row MIN() picks).
        Engine::Statement accounts(db, u"SELECT 开户银行, 姓名, 银行帐号, SUM("_s + kNet +
                                           u"), MIN(ffid) AS first FROM 工资发放表 WHERE 月度 = ? AND trim(开户银行) <> '' "
                                           u"AND trim(银行帐号) <> '' GROUP BY 开户银行, 银行帐号 ORDER BY 开户银行, first"_s);
        // The accounts come grouped by bank and account, ordered by bank and then by first
        // payment, so a new bank name starts a new sheet.
        accounts.bind({month});
        while (accounts.step()) {
            const QByteArray bank(reinterpret_cast<const char*>(sqlite3_column_text(accounts.handle(), 0)));
            if (sheets.empty() || sheets.back().name != bank)
                sheets.push_back({bank, {}});
            const Line line = lineOf(accounts.handle(), 1);
            (line.cents > 0 ? sheets.back().lines : setAside).push_back(line);
        }
        // Payments with a blank bank or a blank account are taken one by one in key order, not
        // grouped.
        Engine::Statement rest(db, u"SELECT 姓名, 银行帐号, "_s + kNet +
                                       u" FROM 工资发放表 WHERE 月度 = ? AND (trim(开户银行) = '' OR trim(银行帐号) = '') "
                                       u"ORDER BY ffid"_s);
        rest.bind({month});
        while (rest.step()) {
            const Line line = lineOf(rest.handle(), 0);
            (line.cents > 0 ? unfilled : setAside).push_back(line);
        }
    }
    Engine::close(db);
    // Banks whose accounts were all set aside get no sheet.
    std::erase_if(sheets, [](const Sheet& sheet) { return sheet.lines.empty(); });
    // The 未填银行 sheet appears when it has lines, or as the only sheet when no bank has one, so the
    // workbook always has at least one sheet.
    if (!unfilled.empty() || sheets.empty())
        sheets.push_back({"未填银行", unfilled});

    Checksum sum;
    auto addSheet = [&sum](const QByteArray& name, const std::vector<Line>& lines, bool reasons) {
        // Each sheet begins with a row holding only its name.
        sum.text(name);
        sum.endRow();
        qint64 total = 0;
        int number = 0;
        for (const Line& line : lines) {
            // The running number n is summed as n whole units, that is 100·n cents.
            sum.number(Money::fromCents(100 * ++number));
            sum.text(line.name);
            sum.text(line.account);
            sum.number(Money::fromCents(line.cents));
            if (reasons)
                sum.text(line.cents < 0 ? u"实发工资为负数"_s : u"实发工资为零"_s);
            sum.endRow();
            total += line.cents;
        }
        // The total row has 合计, two empty cells and the sum, plus an empty reason cell on the
        // set-aside sheet.
        sum.text(u"合计"_s);
        sum.text(QByteArrayView());
        sum.text(QByteArrayView());
        sum.number(Money::fromCents(total));
        if (reasons)
            sum.text(QByteArrayView());
        sum.endRow();
    };
    for (const Sheet& sheet : sheets)
        addSheet(sheet.name, sheet.lines, false);
    // The set-aside sheet comes last, and only when something was set aside.
    if (!setAside.empty())
        addSheet("待处理", setAside, true);
    return sum;
}

Operation bankList(const BenchContext& context)
{
    const QString path = workbookPath(context, u"bank"_s);
    const QString month = context.month;
    return exportOperation(
        u"bank list"_s, 1.5, [=] { BankListExport::write(month, path); },
        {u"SELECT 开户银行, 银行帐号, 姓名, "_s + kNet + u" FROM 工资发放表"_s + kOfMonth + kByKey, {month}, "tttm"},
        [=] {
            const Checksum written = Checks::ofWorkbook(path, {u"序号"_s, u"姓名"_s}, [](const QString& sheet) {
                // The set-aside sheet is read with five columns because of its reason column;
                // every other sheet has four.
                return sheet == u"待处理"_s ? 5 : 4;
            });
            return written.differenceFrom(expectedBankList(month));
        },
        [=] { return headlessPeak(context, headlessExport(u"bank list"_s, context)); });
}

// The month's payslips as a PDF against the engine's read of the payments they show; checked by
// reading the PDF back: its pages, and the first and last slips' names and net pay.
Operation payslips(const BenchContext& context)
{
    const QString path = context.workDir + u"/payslips.pdf"_s;
    const QString month = context.month;
    auto written = std::make_shared<int>();
    Operation op;
    op.name = u"payslips PDF (month)"_s;
    // Three pairs here instead of the default seven.
    op.pairs = 3;
    op.project = [=] {
        PayrollDb::PaymentSelection slips;
        slips.month = month;
        *written = Payslips::writePdf(slips, path);
    };
    op.engine = [=] { Engine::read({kPayment + kOfMonth + kByKey, {month}, kPaymentCells}); };
    op.check = [=] {
        sqlite3* db = Engine::open();
        const qint64 count = Engine::integer(db, u"SELECT count(*) FROM 工资发放表 WHERE 月度 = ?"_s, {month});
        // Gives the name and the net pay, as currency text, of the lowest key ("ASC") or the
        // highest key ("DESC") in the month.
        auto slip = [&](const QString& order) {
            Engine::Statement first(db, u"SELECT 姓名, "_s + kNet + u" FROM 工资发放表 WHERE 月度 = ? ORDER BY ffid "_s + order +
                                            u" LIMIT 1"_s);
            first.bind({month});
            first.step();
            return std::pair{QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(first.handle(), 0))),
                             Money::fromCents(sqlite3_column_int64(first.handle(), 1)).toCurrency()};
        };
        const auto [firstName, firstNet] = slip(u"ASC"_s);
        const auto [lastName, lastNet] = slip(u"DESC"_s);
        Engine::close(db);
        // The check expects four slips to a page, for example 10 payments give (10 + 3) / 4 = 3
        // pages.
        const int pages = int((count + 3) / 4);
        QStringList differs;
        if (*written != count)
            differs << u"%1 slips against %2 payments"_s.arg(*written).arg(count);
        if (const int read = Checks::pdfPages(path); read != pages)
            differs << u"%1 pages against %2"_s.arg(read).arg(pages);
        const QString firstPage = Checks::pdfPageText(path, 1);
        const QString lastPage = Checks::pdfPageText(path, pages);
        // The first and last pages must show the first and last payments' names and net pay, in
        // key order.
        if (!firstPage.contains(firstName) || !firstPage.contains(firstNet))
            differs << u"the first page lacks %1 or %2"_s.arg(firstName, firstNet);
        if (!lastPage.contains(lastName) || !lastPage.contains(lastNet))
            differs << u"the last page lacks %1 or %2"_s.arg(lastName, lastNet);
        return differs.join(u"; "_s);
    };
    op.processPeak = [=] { return headlessPeak(context, headlessExport(u"payslips PDF (month)"_s, context)); };
    return op;
}

} // namespace

std::vector<Operation> payrollOperations(const BenchContext& context)
{
    const QString month = context.month;
    const QString year = month.left(4);
    return {
        listOperation(u"payments of a month"_s, [=] { return PayrollDb::loadPayments(PayrollDb::paymentsOfMonth(month)); },
                      {kPaymentList + kOfMonth + kByKey, {month}, kPaymentListCells}),
        listOperation(u"payments by name"_s, [] { return PayrollDb::loadPayments(PayrollDb::paymentsByName(u"明"_s)); },
                      {kPaymentList + u" WHERE 姓名 LIKE ? ESCAPE '\\'"_s + kByKey, {u"%明%"_s}, kPaymentListCells}),
        listOperation(u"salary records"_s, [] { return PayrollDb::loadSalaryRecords(PayrollDb::allSalaryRecords()); },
                      {u"SELECT gzid, gzgid, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号 FROM 工资管理表 ORDER BY gzid"_s, {},
                       "#ii" + QByteArray(6, 't')}),
        yearlySummary(year, false),
        yearlySummary(year, true),
        monthExport(context),
        salaryExport(context),
        summaryExport(context),
        bankList(context),
        payslips(context),
    };
}
