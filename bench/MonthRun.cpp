// The month's payroll run with the tax and the social insurance, on a copy of the home whose newest
// month is taken out: the program's run against the engine doing the same work (in one
// transaction: the year's earlier payments grouped per employee, the special deductions, the scheme
// and every employee's bases in force that month, one prepared insert per standing record with its
// computed deductions and tax, and one per recorded share). The month is taken out again after
// every run, so each starts alike.
#include "Checksum.h"
#include "Engine.h"
#include "Operations.h"
#include "core/Connection.h"
#include "core/DemoCompany.h"
#include "core/ProgramHome.h"
#include "core/Schema.h"
#include "core/payroll/Insurance.h"
#include "core/payroll/InsuranceDb.h"
#include "core/payroll/MonthHistory.h"
#include "core/payroll/PayrollDb.h"
#include "core/payroll/TaxDb.h"
#include "core/payroll/WageTax.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <memory>
#include <unordered_map>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace {

// The twelve item columns in the order that engineRun indexes them: the first five are earnings,
// the next four are subtracted before tax, and the last is the withheld tax.
const QString kItems = u"岗位工资, 补贴, 加班工资, 效益工资, 其它应发, 养老金, 失业金, 医保金, 公积金, 房水电, 其它应扣, 代扣税"_s;
const QString kRecorder = QString::fromLatin1(DemoCompany::kOperator);

struct RunTotals {
    qint64 payments = 0;
    qint64 netCents = 0;
    // Counted by the engine's run and compared against the rows the program's run left in the
    // share table.
    qint64 shares = 0; // rows of recorded social insurance and housing fund shares
};

bool hasTable(sqlite3* db, const QString& name)
{
    return Engine::integer(db, u"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"_s, {name}) > 0;
}

QString columnText(sqlite3_stmt* row, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, column)),
                             sqlite3_column_bytes(row, column));
}

// The scheme items in force in `month`, read from the scheme's table in the order stored.
QList<Insurance::SchemeItem> schemeInForce(sqlite3* db, int month)
{
    QList<Insurance::SchemeItem> history;
    // Without a scheme table the list stays empty, which later makes engineRun skip the bases and
    // record no shares.
    if (!hasTable(db, u"社保公积金方案"_s))
        return history;
    Engine::Statement scheme(db, u"SELECT 项目, 起始月度, 个人比例, 单位比例, 个人固定额, 单位固定额, 基数下限, 基数上限, "
                                 u"舍入单位, 舍入方式, 计入项目, 缴费基数 FROM 社保公积金方案 ORDER BY faid"_s);
    while (scheme.step()) {
        sqlite3_stmt* row = scheme.handle();
        Insurance::SchemeItem item;
        item.item = columnText(row, 0);
        item.fromMonth = sqlite3_column_int(row, 1);
        item.personalRate = sqlite3_column_int(row, 2);
        item.employerRate = sqlite3_column_int(row, 3);
        item.personalFixed = Money::fromCents(sqlite3_column_int64(row, 4));
        item.employerFixed = Money::fromCents(sqlite3_column_int64(row, 5));
        item.baseFloor = Money::fromCents(sqlite3_column_int64(row, 6));
        // A stored ceiling of 0 leaves baseCeiling unset rather than setting a zero ceiling.
        if (const qint64 ceiling = sqlite3_column_int64(row, 7))
            item.baseCeiling = Money::fromCents(ceiling);
        // Text that InsuranceDb does not recognise falls back to a default here instead of
        // stopping the run.
        item.roundTo = InsuranceDb::roundToFrom(columnText(row, 8)).value_or(Insurance::RoundTo::Cent);
        item.roundMode = InsuranceDb::roundModeFrom(columnText(row, 9)).value_or(Insurance::RoundMode::HalfUp);
        item.target = InsuranceDb::targetFrom(columnText(row, 10)).value_or(Insurance::Target::None);
        item.base = InsuranceDb::baseKindFrom(columnText(row, 11)).value_or(Insurance::BaseKind::Social);
        history << item;
    }
    return Insurance::schemeInForce(history, month);
}

// Every employee's social and housing fund base in force in `month` (the latest row of each kind
// not after it; none where it stopped).
using Bases = std::pair<std::optional<Money>, std::optional<Money>>;
std::unordered_map<qint64, Bases> basesInForce(sqlite3* db, const QString& month)
{
    std::unordered_map<qint64, Bases> bases;
    if (!hasTable(db, u"缴费基数"_s))
        return bases;
    const QString housingFund = InsuranceDb::baseKindName(Insurance::BaseKind::HousingFund);
    const QByteArray housingFund8 = housingFund.toUtf8();
    Engine::Statement rows(db, u"SELECT zgid, 基数类别, 基数, 停缴 FROM 缴费基数 WHERE 起始月度 <= ? "
                               u"ORDER BY zgid, 基数类别, 起始月度"_s);
    rows.bind({month});
    while (rows.step()) {
        sqlite3_stmt* row = rows.handle();
        Bases& of = bases[sqlite3_column_int64(row, 0)];
        const QByteArrayView kind(reinterpret_cast<const char*>(sqlite3_column_text(row, 1)), sqlite3_column_bytes(row, 1));
        // Any kind other than the housing fund's name counts as the social base.
        std::optional<Money>& base = kind == QByteArrayView(housingFund8) ? of.second : of.first;
        base = sqlite3_column_int64(row, 3) != 0 ? std::nullopt
                                                 : std::optional<Money>(Money::fromCents(sqlite3_column_int64(row, 2)));
    }
    return bases;
}

// A month (yyyymm) stored as text, 0 when it is none.
int monthOf(sqlite3_stmt* row, int column)
{
    const QByteArrayView text(reinterpret_cast<const char*>(sqlite3_column_text(row, column)),
                              sqlite3_column_bytes(row, column));
    // Both NULL and malformed text give 0, which callers treat as no month.
    return PayrollDb::isMonth(QString::fromLatin1(text)) ? text.toInt() : 0;
}

// What the month's tax starts from, read as the engine reads it: each employee's opening figures
// of the year (those before the month), the year's payments and merged bonuses after them,
// declarations by category from a month on (else the single figure carried over from January),
// and the yearly allowance.
struct TaxBasis {
    struct SoFar {
        // Income so far in cents, after the four insurance deductions, together with the tax
        // already withheld.
        qint64 income = 0;
        qint64 tax = 0;
        // The earliest month with a payment or merged bonus this year, or 0 before any.
        int firstMonth = 0;
    };
    std::unordered_map<qint64, SoFar> soFar;
    std::unordered_map<qint64, WageTax::Opening> openings;
    std::unordered_map<qint64, QList<SpecialDeductions::Declaration>> declarations;
    // Employees who have the yearly allowance for this year.
    std::unordered_set<qint64> yearly;
};

TaxBasis taxBasis(sqlite3* db, int month)
{
    TaxBasis basis;
    const QString year = QString::number(MonthHistory::yearOf(month));
    const QString first = year + u"01"_s;
    const QString monthText = QString::number(month);
    if (hasTable(db, u"期初累计"_s)) {
        Engine::Statement openings(
            db,
            u"SELECT zgid, 截至月度, 已计月数, 累计收入, 累计养老金, 累计失业金, 累计医保金, 累计公积金, "
            u"累计子女教育, 累计继续教育, 累计住房贷款利息, 累计住房租金, 累计赡养老人, "
            u"累计3岁以下婴幼儿照护, 累计个人养老金, 累计已扣税 FROM 期初累计 WHERE 年度 = ? AND 截至月度 < ?"_s);
        // Only opening figures through an earlier month apply. Figures through this month or later
        // are ignored for this run.
        openings.bind({year, monthText});
        while (openings.step()) {
            sqlite3_stmt* row = openings.handle();
            WageTax::Opening o;
            o.throughMonth = monthOf(row, 1);
            o.months = sqlite3_column_int(row, 2);
            o.earnings = Money::fromCents(sqlite3_column_int64(row, 3));
            for (int i = 0; i < 4; ++i)
                o.insurance[std::size_t(i)] = Money::fromCents(sqlite3_column_int64(row, 4 + i));
            for (int c = 0; c < SpecialDeductions::kCategories; ++c)
                o.special[std::size_t(c)] = Money::fromCents(sqlite3_column_int64(row, 8 + c));
            o.tax = Money::fromCents(sqlite3_column_int64(row, 8 + SpecialDeductions::kCategories));
            if (o.present())
                basis.openings[sqlite3_column_int64(row, 0)] = o;
        }
    }
    // The payments and merged bonuses of the year so far, after the months opening figures cover.
    const bool withOpenings = !basis.openings.empty();
    // Adds each employee's sums into soFar. When opening figures exist, the join drops months they
    // already cover. Example: figures through 202404 with a run for 202409 count only 202405 to
    // 202409. Employees without figures compare against '', so all their months count.
    auto sumUp = [&](const QString& select, const QString& employee, const QString& condition,
                     QVariantList params) {
        QString sql = select;
        QVariantList all;
        if (withOpenings) {
            sql +=
                u" LEFT JOIN 期初累计 o ON o.zgid = x.%1 AND o.年度 = ? AND o.截至月度 < ?"_s.arg(employee);
            all << year << monthText;
        }
        // A non-empty condition ends in AND so that it runs straight into the month range.
        sql += u" WHERE "_s + condition + u" x.月度 >= ? AND x.月度 <= ?"_s;
        if (withOpenings)
            sql += u" AND x.月度 > COALESCE(o.截至月度, '')"_s;
        Engine::Statement sums(db, sql + u" GROUP BY x."_s + employee);
        // The binding order follows the placeholders: the join's year and month first, then the
        // condition's values, then the range from January to this month.
        sums.bind(all + params + QVariantList{first, monthText});
        while (sums.step()) {
            sqlite3_stmt* row = sums.handle();
            TaxBasis::SoFar& s = basis.soFar[sqlite3_column_int64(row, 0)];
            s.income += sqlite3_column_int64(row, 1);
            s.tax += sqlite3_column_int64(row, 2);
            const int firstMonth = monthOf(row, 3);
            // Both calls feed the same entry, so the earliest month across payments and merged
            // bonuses is kept.
            if (firstMonth != 0 && (s.firstMonth == 0 || firstMonth < s.firstMonth))
                s.firstMonth = firstMonth;
        }
    };
    sumUp(u"SELECT x.fzgid, SUM(x.岗位工资 + x.补贴 + x.加班工资 + x.效益工资 + x.其它应发 - x.养老金 - "
          u"x.失业金 - x.医保金 - "
          u"x.公积金), SUM(x.代扣税), MIN(x.月度) FROM 工资发放表 x"_s,
          u"fzgid"_s, QString(), {});
    if (hasTable(db, u"全年一次性奖金"_s))
        sumUp(u"SELECT x.zgid, SUM(x.金额), SUM(x.代扣税), MIN(x.月度) FROM 全年一次性奖金 x"_s, u"zgid"_s,
              u"x.计税方式 = ? AND"_s, {TaxDb::methodName(BonusTax::Method::Merged)});
    std::unordered_set<qint64> withRows;
    if (hasTable(db, u"专项附加扣除明细"_s)) {
        Engine::Statement rows(
            db, u"SELECT zgid, 类别, 起始月度, 每月金额 FROM 专项附加扣除明细 ORDER BY zxid"_s);
        while (rows.step()) {
            sqlite3_stmt* row = rows.handle();
            const qint64 employee = sqlite3_column_int64(row, 0);
            // Recorded before the filter, so an employee with only future or unknown category rows
            // still loses the single carried-over figure.
            withRows.insert(employee);
            const std::optional<SpecialDeductions::Category> category =
                SpecialDeductions::categoryFromName(columnText(row, 1));
            const int from = monthOf(row, 2);
            // Declarations starting after this month are dropped.
            if (category && from != 0 && from <= month)
                basis.declarations[employee] << SpecialDeductions::Declaration{
                    *category, from, Money::fromCents(sqlite3_column_int64(row, 3))};
        }
    }
    if (hasTable(db, u"专项附加扣除"_s)) {
        Engine::Statement single(db, u"SELECT zgid, 每月金额 FROM 专项附加扣除"_s);
        while (single.step()) {
            const qint64 employee = sqlite3_column_int64(single.handle(), 0);
            if (withRows.count(employee))
                continue;
            if (const auto carried =
                    SpecialDeductions::carriedOver(Money::fromCents(sqlite3_column_int64(single.handle(), 1)),
                                                   MonthHistory::yearOf(month), TaxDb::carriedOverCategory()))
                basis.declarations[employee] << *carried;
        }
    }
    if (hasTable(db, u"六万元减除"_s)) {
        Engine::Statement yearly(db, u"SELECT zgid FROM 六万元减除 WHERE 年度 = ?"_s);
        yearly.bind({year});
        while (yearly.step())
            basis.yearly.insert(sqlite3_column_int64(yearly.handle(), 0));
    }
    return basis;
}

// This month's tax on `taxed` added for the employee, counted for the month's next payment.
qint64 withhold(TaxBasis& basis, int month, qint64 employee, qint64 taxed)
{
    TaxBasis::SoFar& s = basis.soFar[employee];
    static const QList<SpecialDeductions::Declaration> none;
    const auto declared = basis.declarations.find(employee);
    const auto opening = basis.openings.find(employee);
    // The cumulative income includes this payment's taxed amount. Example: 1,000,000 cents so far
    // plus 800,000 taxed now gives 1,800,000. Without an earlier month, this month counts as the
    // first.
    const WageTax::Cumulative year =
        WageTax::cumulativeFor(month,
                               {s.firstMonth != 0 ? s.firstMonth : month, Money::fromCents(s.income + taxed),
                                Money::fromCents(s.tax)},
                               declared != basis.declarations.end() ? declared->second : none,
                               opening != basis.openings.end() ? opening->second : WageTax::Opening(),
                               basis.yearly.count(employee) > 0);
    const qint64 tax = WageTax::monthTax(year).cents();
    // Adds this payment into the running totals, so a further payment to the same employee in this
    // run builds on it.
    s.income += taxed;
    s.tax += tax;
    if (s.firstMonth == 0)
        s.firstMonth = month;
    return tax;
}

RunTotals engineRun(const QString& month)
{
    sqlite3* db = Engine::open();
    // IMMEDIATE takes the write lock before any read, so the reads and the inserts see one state
    // of the file.
    Engine::exec(db, "BEGIN IMMEDIATE");
    RunTotals totals;
    // The run refuses a month that already has payments and exits, so each run must follow a
    // takeOut.
    if (Engine::integer(db, u"SELECT count(*) FROM 工资发放表 WHERE 月度 = ?"_s, {month}) > 0) {
        std::fprintf(stderr, "engine: %s already holds payments\n", qPrintable(month));
        std::exit(1);
    }
    TaxBasis basis = taxBasis(db, month.toInt());
    const QList<Insurance::SchemeItem> scheme = schemeInForce(db, month.toInt());
    const std::unordered_map<qint64, Bases> bases =
        scheme.isEmpty() ? std::unordered_map<qint64, Bases>{} : basesInForce(db, month);
    // Created on the first computed share, together with its table, so a run without shares leaves
    // the schema untouched.
    std::optional<Engine::Statement> recordShare;
    Engine::Statement records(db, u"SELECT gzgid, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, "_s + kItems +
                                      u" FROM 工资管理表 ORDER BY gzid"_s);
    Engine::Statement insert(db, u"INSERT INTO 工资发放表 (fzgid, 月度, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, 记录人, 备注, "_s +
                                     kItems + u") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    const QByteArray month8 = month.toUtf8();
    const QByteArray recorder8 = kRecorder.toUtf8();
    sqlite3_stmt* in = insert.handle();
    // The month and the recorder are bound once as static. Their buffers outlive the loop, and
    // reset() keeps the bindings.
    sqlite3_bind_text(in, 2, month8.constData(), int(month8.size()), SQLITE_STATIC);
    sqlite3_bind_text(in, 9, recorder8.constData(), int(recorder8.size()), SQLITE_STATIC);
    const int thisMonth = month.toInt();
    while (records.step()) {
        sqlite3_stmt* record = records.handle();
        const qint64 employee = sqlite3_column_int64(record, 0);
        sqlite3_bind_int64(in, 1, employee);
        // Record columns 1 to 6 fill insert parameters 3 to 8 as static text. This holds only
        // because insert.step() runs before records.step() moves the cursor.
        for (int text = 1; text <= 6; ++text)
            sqlite3_bind_text(in, text + 2, reinterpret_cast<const char*>(sqlite3_column_text(record, text)),
                              sqlite3_column_bytes(record, text), SQLITE_STATIC);
        qint64 items[12];
        for (int i = 0; i < 12; ++i)
            items[i] = sqlite3_column_int64(record, 7 + i);
        Insurance::Contributions shares;
        // Only employees with a base row get computed deductions. Everyone else keeps the amounts
        // stored on their standing record.
        if (const auto found = bases.find(employee); found != bases.end()) {
            shares = Insurance::contributions(scheme, found->second.first, found->second.second);
            for (int t = 0; t < Insurance::kTargets; ++t)
                if (const std::optional<Money>& computed = shares.deductions[std::size_t(t)])
                    items[5 + t] = computed->cents();
        }
        const qint64 earnings = items[0] + items[1] + items[2] + items[3] + items[4];
        // The tax is computed on earnings less items 5 to 8. Items 9 and 10 lower only the net.
        items[11] =
            withhold(basis, thisMonth, employee, earnings - items[5] - items[6] - items[7] - items[8]);
        for (int i = 0; i < 12; ++i)
            sqlite3_bind_int64(in, 10 + i, items[i]);
        insert.step();
        insert.reset();
        if (shares.computed()) {
            if (!recordShare) {
                Engine::exec(db, "CREATE TABLE IF NOT EXISTS 社保公积金缴费 (ffid INTEGER NOT NULL DEFAULT 0, 项目 TEXT NOT NULL "
                                 "DEFAULT '', 缴费基数 TEXT NOT NULL DEFAULT '', 基数 INTEGER NOT NULL DEFAULT 0, 个人缴纳 "
                                 "INTEGER NOT NULL DEFAULT 0, 单位缴纳 INTEGER NOT NULL DEFAULT 0, 计入项目 TEXT NOT NULL "
                                 "DEFAULT '')");
                recordShare.emplace(db, u"INSERT INTO 社保公积金缴费 (ffid, 项目, 缴费基数, 基数, 个人缴纳, 单位缴纳, 计入项目) "
                                        u"VALUES (?, ?, ?, ?, ?, ?, ?)"_s);
            }
            // Read before any share is inserted, because each share insert changes the last rowid.
            // This ties every share of the employee to the payment just written.
            const qint64 paymentId = sqlite3_last_insert_rowid(db);
            sqlite3_stmt* out = recordShare->handle();
            for (const Insurance::ItemShare& share : shares.items) {
                const QByteArray item = share.item.toUtf8();
                const QByteArray kind = InsuranceDb::baseKindName(share.baseKind).toUtf8();
                // A share counted in no item is stored with empty text.
                const QByteArray target =
                    share.target == Insurance::Target::None ? QByteArray() : Insurance::targetName(share.target).toUtf8();
                sqlite3_bind_int64(out, 1, paymentId);
                sqlite3_bind_text(out, 2, item.constData(), int(item.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(out, 3, kind.constData(), int(kind.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(out, 4, share.base.cents());
                sqlite3_bind_int64(out, 5, share.personal.cents());
                sqlite3_bind_int64(out, 6, share.employer.cents());
                sqlite3_bind_text(out, 7, target.constData(), int(target.size()), SQLITE_TRANSIENT);
                recordShare->step();
                recordShare->reset();
                ++totals.shares;
            }
        }
        ++totals.payments;
        // The net subtracts all seven deductions, the withheld tax included, and must match the
        // program's total net.
        totals.netCents += earnings - items[5] - items[6] - items[7] - items[8] - items[9] - items[10] - items[11];
    }
    Engine::exec(db, "COMMIT");
    Engine::close(db);
    return totals;
}

// Everything a run wrote for the month, in the order it was written: the payments, then the shares
// recorded with them (by employee, since the payments' keys differ from run to run).
Checksum monthRows(const QString& month)
{
    Checksum sum;
    // The letters "i", nine "t" and twelve "m" match the 22 selected columns. ffid only orders the
    // rows and is never checksummed, since its values differ between runs.
    Engine::read({u"SELECT fzgid, 月度, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, 记录人, 备注, "_s + kItems +
                      u" FROM 工资发放表 WHERE 月度 = ? ORDER BY ffid"_s,
                  {month}, "i" + QByteArray(9, 't') + QByteArray(12, 'm')},
                 &sum);
    // A separate short connection checks for the share table, because the program's run may never
    // have created it.
    sqlite3* db = Engine::open();
    const bool shares = hasTable(db, u"社保公积金缴费"_s);
    Engine::close(db);
    if (shares)
        Engine::read({u"SELECT p.fzgid, c.项目, c.缴费基数, c.基数, c.个人缴纳, c.单位缴纳, c.计入项目 FROM 社保公积金缴费 c "
                      u"JOIN 工资发放表 p ON p.ffid = c.ffid WHERE p.月度 = ? ORDER BY p.ffid, c.rowid"_s,
                      {month}, "ittmmmt"},
                     &sum);
    return sum;
}

void takeOut(const QString& month)
{
    sqlite3* db = Engine::open();
    // Shares go first because they are found through the month's payments. Deleting the payments
    // first would leave the shares unreachable.
    if (hasTable(db, u"社保公积金缴费"_s)) {
        Engine::Statement forget(db, u"DELETE FROM 社保公积金缴费 WHERE ffid IN (SELECT ffid FROM 工资发放表 WHERE 月度 = ?)"_s);
        forget.bind({month});
        forget.step();
    }
    Engine::Statement remove(db, u"DELETE FROM 工资发放表 WHERE 月度 = ?"_s);
    remove.bind({month});
    remove.step();
    Engine::close(db);
}

// The wage tax's own records, added to the copy so that the month's tax reads them all: special
// deductions by category (from January, from July, and one lowered in September), the single
// figure of before the categories (partly beside rows by category, which then win), opening figures
// withheld elsewhere through April, the yearly allowance and bonuses merged into June's wages.
void addTaxRecords(const QString& month)
{
    {
        // Scoped so that the session ends before the engine's own connection writes to the file.
        conn::Session cn;
        Schema::createLaterTables(*cn);
    }
    const QString year = month.left(4);
    const QString method = TaxDb::methodName(BonusTax::Method::Merged);
    // Picks every employee whose id divides by `every`. Example: employee 21 gets both the every-3
    // and the every-7 declarations.
    auto employees = [](int every) -> QString {
        return u" FROM 工资管理表 WHERE gzgid % "_s + QString::number(every) + u" = 0"_s;
    };
    auto declare = [&](int every, const QString& category, const QString& from,
                       qint64 cents) -> std::pair<QString, QVariantList> {
        return std::pair(
            u"INSERT OR IGNORE INTO 专项附加扣除明细 (zgid, 类别, 起始月度, 每月金额) SELECT DISTINCT gzgid, ?, ?, ?"_s +
                employees(every),
            QVariantList{category, QString(year + from), cents});
    };
    // The every-11 employees who are also every-3, -5 or -7 have category rows, so their single
    // figure is ignored.
    const std::vector<std::pair<QString, QVariantList>> statements{
        declare(3, u"子女教育"_s, u"01"_s, 200000),
        declare(5, u"住房租金"_s, u"07"_s, 150000),
        declare(7, u"赡养老人"_s, u"01"_s, 300000),
        declare(7, u"赡养老人"_s, u"09"_s, 150000),
        {u"INSERT OR REPLACE INTO 专项附加扣除 (zgid, 每月金额) SELECT DISTINCT gzgid, 100000"_s +
             employees(11),
         {}},
        {u"INSERT OR REPLACE INTO 期初累计 (zgid, 年度, 截至月度, 已计月数, 累计收入, 累计养老金, "
         u"累计子女教育, 累计已扣税) "
         u"SELECT DISTINCT gzgid, ?, ?, 4, 4000000, 320000, 400000, 36000"_s +
             employees(13),
         {year, QString(year + u"04"_s)}},
        {u"INSERT OR REPLACE INTO 六万元减除 (zgid, 年度, 确认人) SELECT DISTINCT gzgid, ?, ?"_s +
             employees(17),
         {year, kRecorder}},
        {u"INSERT INTO 全年一次性奖金 (zgid, 月度, 发放日期, 姓名, 金额, 计税方式, 代扣税, 记录人) "
         u"SELECT gzgid, ?, ?, 姓名, 2000000, ?, 60000, ?"_s +
             employees(19),
         {QString(year + u"06"_s), QString(year + u"-06-30"_s), method, kRecorder}},
    };
    // All the records go in within one transaction, so the copy holds either all of them or none.
    sqlite3* db = Engine::open();
    Engine::exec(db, "BEGIN");
    for (const auto& [sql, params] : statements) {
        Engine::Statement add(db, sql);
        add.bind(params);
        add.step();
    }
    Engine::exec(db, "COMMIT");
    Engine::close(db);
}

struct MonthRunState {
    QTemporaryDir copy;
    QString month;
    // Filled once per side, from that side's first run.
    std::optional<Checksum> projectRows, engineRows;
    RunTotals projectTotals, engineTotals;
    qint64 taxCents = 0;
    // Stays -1 until the program's rows are captured, and check skips the share comparison while
    // it does.
    qint64 projectShares = -1; // rows recorded by the program's run
};

} // namespace

std::vector<Operation> monthRunOperations(const BenchContext& context)
{
    auto state = std::make_shared<MonthRunState>();
    Operation op;
    op.name = u"month run (tax, insurance)"_s;
    op.target = 1.5;
    op.prepare = [=] {
        // The newest month, taken out of a copy of the home; its year's earlier months stay.
        sqlite3* db = Engine::open();
        Engine::Statement newest(db, u"SELECT max(月度) FROM 工资发放表"_s);
        newest.step();
        state->month = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(newest.handle(), 0)));
        Engine::close(db);
        const QString copy = state->copy.path();
        QDir().mkpath(copy + u"/data"_s);
        const bool settings = QFile::exists(ProgramHome::settingsFile());
        if (!QFile::copy(ProgramHome::dataFile(), copy + u"/data/data.mdb"_s) ||
            (settings && !QFile::copy(ProgramHome::settingsFile(), copy + u"/hrpay.ini"_s))) {
            std::fprintf(stderr, "cannot copy the home to %s\n", qPrintable(copy));
            std::exit(1);
        }
        // From here on, Engine::open and the program both use the copy. Its key and page size are
        // cached under the copy's own path.
        ProgramHome::setPath(copy);
        // The month is removed before the tax records are added, so that the added records sit
        // beside a month that has no payments.
        takeOut(state->month);
        addTaxRecords(state->month);
    };
    op.project = [=] {
        const PayrollDb::RunResult result = PayrollDb::runMonth(state->month, kRecorder, true);
        // Shares are left at 0 here, since afterEach counts the program's shares from the file.
        state->projectTotals = {result.payments, result.totalNet.cents(), 0};
    };
    op.engine = [=] { state->engineTotals = engineRun(state->month); };
    op.afterEach = [=](bool projectRan) {
        // Only the first run of each side is captured. Every run, captured or not, ends with the
        // month taken out, so the next starts from the same file.
        std::optional<Checksum>& rows = projectRan ? state->projectRows : state->engineRows;
        if (!rows) {
            rows = monthRows(state->month);
            sqlite3* db = Engine::open();
            // Overwritten by whichever side captures last. Both sides must withhold some tax, or
            // check reports it.
            state->taxCents = Engine::integer(db, u"SELECT SUM(代扣税) FROM 工资发放表 WHERE 月度 = ?"_s, {state->month});
            if (projectRan)
                state->projectShares =
                    hasTable(db, u"社保公积金缴费"_s)
                        ? Engine::integer(db, u"SELECT count(*) FROM 社保公积金缴费 c JOIN 工资发放表 p ON p.ffid = c.ffid "
                                              u"WHERE p.月度 = ?"_s,
                                          {state->month})
                        : 0;
            Engine::close(db);
        }
        takeOut(state->month);
    };
    op.check = [=] {
        QStringList differs;
        // Assumes afterEach has captured rows for both sides, since both are dereferenced below.
        if (state->projectTotals.payments != state->engineTotals.payments ||
            state->projectTotals.netCents != state->engineTotals.netCents)
            differs << u"%1 payments, net %2 against %3, net %4"_s.arg(state->projectTotals.payments)
                           .arg(state->projectTotals.netCents)
                           .arg(state->engineTotals.payments)
                           .arg(state->engineTotals.netCents);
        if (const QString rows = state->projectRows->differenceFrom(*state->engineRows); !rows.isEmpty())
            differs << u"payments: "_s + rows;
        if (state->taxCents <= 0)
            differs << u"no tax was withheld"_s;
        if (state->projectShares >= 0 && state->projectShares != state->engineTotals.shares)
            differs << u"%1 shares recorded against %2"_s.arg(state->projectShares).arg(state->engineTotals.shares);
        // Requires the engine to record at least one share, so a benchmark with no scheme in force
        // is reported rather than passing quietly.
        if (state->engineTotals.shares == 0)
            differs << u"no social insurance share was recorded"_s;
        return differs.join(u"; "_s);
    };
    op.processPeak = [=] {
        const double peak = headlessPeak(context, {u"--payroll"_s, u"--month"_s, state->month, u"--income-tax"_s},
                                         state->copy.path());
        // The separate process writes the month too, so it is taken out again to keep later runs
        // alike.
        takeOut(state->month);
        return peak;
    };
    // Restores the real home that the copy replaced in prepare.
    op.finish = [=] { ProgramHome::setPath(context.home); };
    return {op};
}
