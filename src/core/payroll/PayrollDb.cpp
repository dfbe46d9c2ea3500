/*
 * Stores and reads the payroll tables: payments in 工资发放表, standing salary records in 工资管理表, banks,
 * special deductions and program settings. The items() table drives everything amount-related: the
 * SQL column lists, the order of bound parameters in writes, the in-SQL net expression and the
 * order amountsFrom reads values back. Single-row reads add the dialect's row version, which later
 * updates hand to updateShownRow. Writes run inside cn->inTransaction together with an AuditLog
 * record. runMonth turns every standing record into a payment of one month, with recomputed
 * insured deductions and optional tax. summarise groups net pay by unit (and name) and month in
 * memory, then merges year-end bonus rows.
 */
#include "core/payroll/PayrollDb.h"

#include "core/audit/AuditLog.h"

#include "core/Schema.h"
#include "core/payroll/InsuranceDb.h"
#include "core/payroll/TaxDb.h"
#include "core/payroll/WageTax.h"

#include <QHash>
#include <QMap>

#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace PayrollDb {
namespace {

const QString kEscape = u" ESCAPE '\\'"_s;
// The items' columns are named as the operator reads the items.
QString itemsJoined(const QString& separator, bool earning)
{
    // Keeps the items() order, so with earning true and separator " + " the result is 岗位工资 + 补贴 +
    // 加班工资 + 效益工资 + 其它应发.
    QStringList names;
    for (const Item& item : items())
        if (item.earning == earning)
            names << item.name;
    return names.join(separator);
}
// Net pay computed by the database, as in ((岗位工资 + … + 其它应发) - (养老金 + … + 代扣税)). It is safe to
// build at static initialisation because items() is a function-local static.
const QString kNet = u"(("_s + itemsJoined(u" + "_s, true) + u") - ("_s + itemsJoined(u" + "_s, false) + u"))"_s;
// ffid comes first and 月度 second; loadPayments swaps them for display, and kNet is the last
// column.
const QString kPaymentListHead =
    u"SELECT ffid, 月度, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, "_s + kNet + u" FROM 工资发放表"_s;
const QString kSalaryListHead = u"SELECT gzid, gzgid, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号 FROM 工资管理表"_s;
// All item columns in items() order. Every INSERT, UPDATE and SELECT here pairs this list with
// centsOf or amountsFrom, which use the same order.
const QString kItemColumns = itemNames().join(u", "_s);
// The index order paymentFrom reads: 0 ffid, 1 fzgid, 2 月度 through 10 备注, then the items from 11.
const QString kPaymentColumns =
    u"ffid, fzgid, 月度, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, 记录人, 备注, "_s + kItemColumns;
// The index order salaryFrom reads: 0 gzid, 1 gzgid, 2 姓名 through 7 银行帐号, then the items from 8.
const QString kSalaryColumns = u"gzid, gzgid, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, "_s + kItemColumns;

// The payments of a month come in the order they were entered.
const QString kByKey = u" ORDER BY ffid"_s;

// Reads one Money per item from consecutive integer columns starting at first. With first 11, the
// twelve items come from columns 11 to 22.
template <typename Row>
Amounts amountsFrom(const Row& row, int first)
{
    Amounts amounts;
    for (const Item& item : items())
        amounts.*item.amount = Money::fromCents(row.integer(first++));
    return amounts;
}

// Every amount written passes here: one beyond the ceiling is refused before anything is written.
QVariantList centsOf(const Amounts& amounts)
{
    // Emits cents in items() order, to pair with kItemColumns. Each value passes through
    // Money::checkedItem together with its item's name.
    QVariantList cents;
    for (const Item& item : items())
        cents << Money::checkedItem((amounts.*item.amount).cents(), item.name).cents();
    return cents;
}

// Callers run this before opening a session, so a malformed month is refused with AppError before
// the database is touched.
void refuseUnlessMonth(const QString& month)
{
    if (!isMonth(month))
        throw AppError(u"月度“%1”格式不对：应为四位年份加两位月份，如：200701"_s.arg(month));
}

// Needs the column order of kPaymentColumns. The version is left unset; callers that select the
// row version fill it in.
Payment paymentFrom(const conn::StreamRow& row)
{
    Payment p;
    p.paymentId = row.integer(0);
    p.employeeId = row.integer(1);
    p.month = row.text(2);
    p.name = row.text(3);
    p.duty = row.text(4);
    p.unit = row.text(5);
    p.department = row.text(6);
    p.bank = row.text(7);
    p.account = row.text(8);
    p.recorder = row.text(9);
    p.remark = row.text(10);
    p.amounts = amountsFrom(row, 11);
    return p;
}

SalaryRecord salaryFrom(const conn::StreamRow& row)
{
    SalaryRecord r;
    r.salaryRecordId = row.integer(0);
    r.employeeId = row.integer(1);
    r.name = row.text(2);
    r.duty = row.text(3);
    r.unit = row.text(4);
    r.department = row.text(5);
    r.bank = row.text(6);
    r.account = row.text(7);
    r.amounts = amountsFrom(row, 8);
    return r;
}

// Pickers: five texts, the key in the second.
TextTableModel::Rows pickerRows(const QString& sql, const QString& name)
{
    // The typed name is the only bound parameter, wrapped by conn::likeContains. Each caller's SQL
    // must therefore have exactly one ?.
    return TextTableModel::read({sql, {conn::likeContains(name)}}, {0, 1, 2, 3, 4}, 1);
}

} // namespace

// Its order fixes column order, parameter order and reading order everywhere in this file. The
// earning flag splits it into 5 earnings and 7 deductions. recomputeMonthTax takes the tax item's
// name as itemNames().last(), so 代扣税 must stay last.
const std::array<Item, kItems>& items()
{
    static const std::array<Item, kItems> all{{
        {u"岗位工资"_s, &Amounts::postPay, true},
        {u"补贴"_s, &Amounts::allowance, true},
        {u"加班工资"_s, &Amounts::overtime, true},
        {u"效益工资"_s, &Amounts::bonus, true},
        {u"其它应发"_s, &Amounts::otherEarnings, true},
        {u"养老金"_s, &Amounts::pension, false},
        {u"失业金"_s, &Amounts::unemployment, false},
        {u"医保金"_s, &Amounts::medical, false},
        {u"公积金"_s, &Amounts::housingFund, false},
        {u"房水电"_s, &Amounts::utilities, false},
        {u"其它应扣"_s, &Amounts::otherDeductions, false},
        {u"代扣税"_s, &Amounts::tax, false},
    }};
    return all;
}

// Built from items() on first use and cached, in the same order.
const QStringList& itemNames()
{
    static const QStringList names = [] {
        QStringList all;
        for (const Item& item : items())
            all << item.name;
        return all;
    }();
    return names;
}

namespace {
// Adds every item whose earning flag equals earnings, the same split kNet makes in SQL. For
// example, 岗位工资 3000.00 and 补贴 500.00 give earnings of 3500.00.
Money sumOf(const Amounts& amounts, bool earnings)
{
    Money sum;
    for (const Item& item : items())
        if (item.earning == earnings)
            sum += amounts.*item.amount;
    return sum;
}
} // namespace

Money Amounts::earnings() const
{
    return sumOf(*this, true);
}

Money Amounts::deductions() const
{
    return sumOf(*this, false);
}

// ---- Payments ----

const QStringList& paymentHeaders()
{
    // Nine headings matching loadPayments' column map: 月度 before FFID, then the texts and the net
    // pay.
    static const QStringList headers{u"月度"_s, u"FFID"_s, u"姓名"_s,     u"职务"_s,     u"单位"_s,
                                     u"部门"_s, u"开户银行"_s, u"银行帐号"_s, u"实发工资"_s};
    return headers;
}

// Gives the six-digit form that isMonth checks, as in 200701.
QString monthOf(const QDate& day)
{
    return day.toString(u"yyyyMM"_s);
}

// Requires exactly four ASCII digits, checked before toInt so that signs, spaces or other digits
// are refused. The value must then lie between kFirstYear and kLastYear.
bool isYear(const QString& text)
{
    if (text.size() != 4)
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    const int year = text.toInt();
    return year >= kFirstYear && year <= kLastYear;
}

// The year part is checked by isYear, the fifth character must be 0 or 1, and the value must be 1
// to 12. 200701 passes, 200713 and 200700 fail on the range, and 200721 fails on the fifth
// character.
bool isMonth(const QString& text)
{
    if (text.size() != 6 || !isYear(text.left(4)) || text.at(4) < u'0' || text.at(4) > u'1' || text.at(5) < u'0' ||
        text.at(5) > u'9')
        return false;
    const int month = text.mid(4).toInt();
    return month >= 1 && month <= 12;
}

// The current month comes first even before any payment exists, then every stored month newest
// first, skipping the current one. For example, current 200703 with stored 200704, 200703 and
// 200701 gives 200703, 200704, 200701.
QStringList months(const QDate& today)
{
    const QString current = monthOf(today);
    QStringList result{current};
    conn::Session cn;
    cn->stream(u"SELECT DISTINCT 月度 FROM 工资发放表 ORDER BY 月度 DESC"_s, {}, [&](const conn::StreamRow& row) {
        const QString month = row.text(0);
        if (month != current)
            result << month;
    });
    return result;
}

conn::Query paymentsOfMonth(const QString& month)
{
    return {kPaymentListHead + u" WHERE 月度 = ?"_s + kByKey, {month}};
}

conn::Query paymentsByName(const QString& text)
{
    // Matches a substring of 姓名 across all months, in entry order.
    return {kPaymentListHead + u" WHERE 姓名 LIKE ?"_s + kEscape + kByKey, {conn::likeContains(text)}};
}

conn::Query paymentsByNode(const OrgFilter& node, const QString& month)
{
    // Company ignores the node's texts. Unit and Department add equality on them, always within
    // the month. Any other kind gives an empty conn::Query.
    switch (node.kind) {
    case OrgFilter::Company:
        return paymentsOfMonth(month);
    case OrgFilter::Unit:
        return {kPaymentListHead + u" WHERE 单位 = ? AND 月度 = ?"_s + kByKey, {node.unit, month}};
    case OrgFilter::Department:
        return {kPaymentListHead + u" WHERE 单位 = ? AND 部门 = ? AND 月度 = ?"_s + kByKey,
                {node.unit, node.department, month}};
    default:
        return {};
    }
}

QStringList paymentListTables()
{
    return {u"工资发放表"_s};
}

TextTableModel::Rows loadPayments(const conn::Query& query)
{
    // Display column i takes query column map[i]: 月度 (query 1), then ffid (query 0), then 2 to 8,
    // lining up with paymentHeaders. Column 0 is passed the way pickerRows passes its key column.
    return TextTableModel::read(query, {1, 0, 2, 3, 4, 5, 6, 7, 8}, 0);
}

std::optional<Payment> payment(qint64 paymentId)
{
    std::optional<Payment> found;
    conn::Session cn;
    // The row version is selected after kPaymentColumns, so it is the final column and read
    // through columnCount() - 1. No row leaves the optional empty.
    cn->stream(u"SELECT "_s + kPaymentColumns + u", "_s + cn->dialect().rowVersion() + u" FROM 工资发放表 WHERE ffid = ?"_s,
               {paymentId}, [&](const conn::StreamRow& row) {
                   found = paymentFrom(row);
                   found->version = row.text(row.columnCount() - 1);
               });
    return found;
}

namespace {
const QString kPaymentTable = u"工资发放表"_s;
const QString kSalaryTable = u"工资管理表"_s;

// The amounts that are not zero, in yuan.
void amountValues(AuditLog::Details& details, const Amounts& amounts)
{
    for (const Item& item : items())
        details.value(item.name, amounts.*item.amount);
}

void amountChanges(AuditLog::Details& details, const Amounts& before, const Amounts& after)
{
    for (const Item& item : items())
        details.change(item.name, before.*item.amount, after.*item.amount);
}

// Audit text for adds and deletes: month, unit and department, each item through amountValues,
// then the remark.
AuditLog::Details paymentDetails(const Payment& p)
{
    AuditLog::Details details;
    details.value(u"月度"_s, p.month).value(u"单位"_s, p.unit).value(u"部门"_s, p.department);
    amountValues(details, p.amounts);
    details.value(u"备注"_s, p.remark);
    return details;
}

void recordPayment(conn::Connection& cn, const Payment& p, AuditLog::Action action, const AuditLog::Details& details)
{
    AuditLog::record(cn, {kPaymentTable, QString::number(p.paymentId), action, p.employeeId, p.name, details.text()});
}
} // namespace

qint64 addPayment(const Payment& p, QString* version)
{
    refuseUnlessMonth(p.month);
    conn::Session cn;
    Payment added = p;
    // The 22 placeholders are the ten texts followed by the twelve values from centsOf. centsOf is
    // evaluated as an argument before execute, so a refused amount stops the INSERT.
    cn->inTransaction([&] {
        cn->execute(u"INSERT INTO 工资发放表 (fzgid, 月度, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, 记录人, 备注, "_s +
                        kItemColumns + u") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                    QVariantList{p.employeeId, p.month, p.name, p.duty, p.unit, p.department, p.bank, p.account,
                                 p.recorder, p.remark} +
                        centsOf(p.amounts));
        // The new key is read on the same connection straight after the INSERT and copied into
        // added, because p is const.
        added.paymentId = cn->lastInsertId();
        // A null version pointer skips the row-version query.
        if (version)
            *version = cn->text(u"SELECT "_s + cn->dialect().rowVersion() + u" FROM 工资发放表 WHERE ffid = ?"_s,
                                {added.paymentId});
        recordPayment(*cn, added, AuditLog::Action::Add, paymentDetails(added));
    });
    return added.paymentId;
}

QString updatePayment(const Payment& p)
{
    conn::Session cn;
    QString saved;
    // The stored row is read inside the transaction, so the audit shows before and after values
    // and a missing row is refused before any write.
    cn->inTransaction([&] {
        const QString gone = u"该发放记录已不存在，可能已被删除。"_s;
        std::optional<Payment> before;
        cn->stream(u"SELECT "_s + kPaymentColumns + u" FROM 工资发放表 WHERE ffid = ?"_s, {p.paymentId},
                   [&](const conn::StreamRow& row) { before = paymentFrom(row); });
        if (!before)
            throw conn::DbError(gone);
        // Only 记录人, 备注 and the items are assigned; the month, employee and bank fields stay as
        // stored. The parameters follow the same order: recorder, remark, then centsOf.
        QString assignments = u"记录人 = ?, 备注 = ?"_s;
        for (const QString& item : itemNames())
            assignments += u", "_s + item + u" = ?"_s;
        // The update is checked against p.version, the version loaded with the row. The result is
        // the new version, returned to the caller.
        saved = cn->updateShownRow(u"工资发放表"_s, u"ffid"_s, assignments,
                                   QVariantList{p.recorder, p.remark} + centsOf(p.amounts), p.paymentId, p.version, gone);
        AuditLog::Details details;
        details.value(u"月度"_s, before->month);
        amountChanges(details, before->amounts, p.amounts);
        details.change(u"备注"_s, before->remark, p.remark).change(u"记录人"_s, before->recorder, p.recorder);
        // Keyed by the stored row, so the audit's employee and name come from the database rather
        // than from the caller.
        recordPayment(*cn, *before, AuditLog::Action::Change, details);
    });
    return saved;
}

void deletePayment(qint64 paymentId)
{
    conn::Session cn;
    cn->inTransaction([&] {
        std::optional<Payment> before;
        cn->stream(u"SELECT "_s + kPaymentColumns + u" FROM 工资发放表 WHERE ffid = ?"_s, {paymentId},
                   [&](const conn::StreamRow& row) { before = paymentFrom(row); });
        // The payment's insurance records are cleared before the payment row goes. A key with no
        // row deletes nothing and writes no audit entry.
        InsuranceDb::forgetPayment(*cn, paymentId);
        cn->execute(u"DELETE FROM 工资发放表 WHERE ffid = ?"_s, {paymentId});
        if (before)
            recordPayment(*cn, *before, AuditLog::Action::Delete, paymentDetails(*before));
    });
}

void streamPaymentRows(const QString& month, const std::function<void(const PaymentRow&)>& each)
{
    conn::Session cn;
    cn->stream(u"SELECT 月度, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, 记录人, 备注, "_s + kItemColumns +
                   u" FROM 工资发放表 WHERE 月度 = ?"_s + kByKey,
               {month}, [&](const conn::StreamRow& row) {
                   // Texts arrive as UTF-8 views, and the items start at column 9, after the nine
                   // texts selected.
                   each({row.utf8(0), row.utf8(1), row.utf8(2), row.utf8(3), row.utf8(4), row.utf8(5), row.utf8(6),
                         row.utf8(7), row.utf8(8), amountsFrom(row, 9)});
               });
}

void streamPayees(const QString& month, const std::function<void(const PayeeRow&)>& each)
{
    conn::Session cn;
    cn->stream(u"SELECT 姓名, 开户银行, 银行帐号, "_s + kNet + u" FROM 工资发放表 WHERE 月度 = ?"_s + kByKey, {month},
               [&](const conn::StreamRow& row) {
                   each({row.utf8(0), row.utf8(1), row.utf8(2), Money::fromCents(row.integer(3))});
               });
}

namespace {

// The conditions of a selection, its chosen payments aside.
std::pair<QString, QVariantList> selectionWhere(const PaymentSelection& selection)
{
    // Chosen payments may come from any month the list showed.
    QString where = u" WHERE 1 = 1"_s;
    QVariantList params;
    // The month is bound when given, and also whenever no payments are chosen. For example, month
    // 200701 with chosen keys adds the filter, while an empty month with chosen keys leaves every
    // month open.
    if (!selection.month.isEmpty() || !selection.payments) {
        where += u" AND 月度 = ?"_s;
        params << selection.month;
    }
    if (!selection.unit.isEmpty()) {
        where += u" AND 单位 = ?"_s;
        params << selection.unit;
    }
    if (!selection.department.isEmpty()) {
        where += u" AND 部门 = ?"_s;
        params << selection.department;
    }
    // Payments are reached through fzgid = zgid of the 基础档案表 rows that carry that 编号.
    if (!selection.employeeNumber.isEmpty()) {
        where += u" AND fzgid IN (SELECT zgid FROM 基础档案表 WHERE 编号 = ?)"_s;
        params << selection.employeeNumber;
    }
    return {where, params};
}

// Chosen payments go in batches, ascending, so the slips keep the order of entry.
constexpr qsizetype kBatch = 500;

// One ? per key: size 3 gives " AND ffid IN (?, ?, ?)". The keys are appended after the
// selection's own parameters, matching their place at the end of the WHERE.
QString batchCondition(qsizetype size)
{
    QStringList marks(size, u"?"_s);
    return u" AND ffid IN ("_s + marks.join(u", "_s) + u')';
}

} // namespace

int countPayments(const PaymentSelection& selection)
{
    const auto [where, params] = selectionWhere(selection);
    conn::Session cn;
    if (!selection.payments)
        return int(cn->integer(u"SELECT count(*) FROM 工资发放表"_s + where, params));
    // Keys are sorted and deduplicated first, so a key chosen twice counts once. 1203 distinct
    // keys run as batches of 500, 500 and 203, each repeating the selection's parameters. An empty
    // choice runs no query and gives 0.
    QList<qint64> chosen = *selection.payments;
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    int count = 0;
    for (qsizetype at = 0; at < chosen.size(); at += kBatch) {
        const QList<qint64> batch = chosen.mid(at, kBatch);
        QVariantList all = params;
        for (const qint64 key : batch)
            all << key;
        count += int(cn->integer(u"SELECT count(*) FROM 工资发放表"_s + where + batchCondition(batch.size()), all));
    }
    return count;
}

void streamPayments(const PaymentSelection& selection, const std::function<void(const Payment&)>& each)
{
    const auto [where, params] = selectionWhere(selection);
    const QString head = u"SELECT "_s + kPaymentColumns + u" FROM 工资发放表"_s + where;
    conn::Session cn;
    auto read = [&](const conn::StreamRow& row) { each(paymentFrom(row)); };
    if (!selection.payments) {
        cn->stream(head + kByKey, params, read);
        return;
    }
    // Batched as in countPayments. Since batches go out in ascending key order and each is ordered
    // by ffid, the whole stream arrives in ascending ffid.
    QList<qint64> chosen = *selection.payments;
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    for (qsizetype at = 0; at < chosen.size(); at += kBatch) {
        const QList<qint64> batch = chosen.mid(at, kBatch);
        QVariantList all = params;
        for (const qint64 key : batch)
            all << key;
        cn->stream(head + batchCondition(batch.size()) + kByKey, all, read);
    }
}

MonthTotal monthTotal(const QString& month)
{
    conn::Session cn;
    MonthTotal total;
    // COALESCE turns the SUM over no rows into 0, so an empty month gives count 0 and a zero total
    // rather than a null.
    cn->stream(u"SELECT count(*), COALESCE(SUM("_s + kNet + u"), 0) FROM 工资发放表 WHERE 月度 = ?"_s, {month},
               [&](const conn::StreamRow& row) { total = {int(row.integer(0)), Money::fromCents(row.integer(1))}; });
    return total;
}

int deleteMonth(const QString& month)
{
    int deleted = 0;
    conn::Session cn;
    cn->inTransaction([&] {
        // The bulk-work lock is taken first. The total is read before the delete so the audit can
        // state it, and the month's insurance records are cleared before the payments. The count
        // reported is the DELETE's affected rows.
        cn->lockForTransaction(conn::Connection::Exclusive::BulkWork);
        const MonthTotal before = monthTotal(month);
        InsuranceDb::forgetMonth(*cn, month);
        deleted = int(cn->execute(u"DELETE FROM 工资发放表 WHERE 月度 = ?"_s, {month}));
        AuditLog::record(*cn, {kPaymentTable, month, AuditLog::Action::Undo, 0, {},
                               u"删除 %1 条发放记录，实发合计 %2"_s.arg(deleted).arg(before.totalNet.toString())});
    });
    return deleted;
}

// ---- Standing salary records ----

const QStringList& salaryHeaders()
{
    // 序号 heads the row-number column that loadSalaryRecords puts first; the rest follow
    // kSalaryListHead.
    static const QStringList headers{u"序号"_s, u"gzid"_s,     u"gzgid"_s,     u"姓名"_s,    u"职务"_s,
                                     u"单位"_s, u"部门"_s,     u"开户银行"_s, u"银行帐号"_s};
    return headers;
}

conn::Query allSalaryRecords()
{
    return {kSalaryListHead + u" ORDER BY gzid"_s, {}};
}

conn::Query salaryRecordsWhere(const QString& column, const QString& text)
{
    // The column is one of three fixed names, never outside text.
    static const QStringList searchable{u"姓名"_s, u"单位"_s, u"部门"_s};
    // A column not in the list falls back to 姓名 rather than being refused.
    const QString searched = searchable.contains(column) ? column : searchable.first();
    return {kSalaryListHead + u" WHERE "_s + searched + u" LIKE ?"_s + kEscape + u" ORDER BY gzid"_s,
            {conn::likeContains(text)}};
}

TextTableModel::Rows loadSalaryRecords(const conn::Query& query)
{
    // TextTableModel::kRowNumber fills the first display column, and query columns 0 to 7 follow
    // in order.
    return TextTableModel::read(query, {TextTableModel::kRowNumber, 0, 1, 2, 3, 4, 5, 6, 7}, 0, {1});
}

std::optional<SalaryRecord> salaryRecord(qint64 salaryRecordId)
{
    std::optional<SalaryRecord> found;
    conn::Session cn;
    // As in payment(), the row version is the final column. It is what saveSalaryRecord's update
    // is checked against.
    cn->stream(u"SELECT "_s + kSalaryColumns + u", "_s + cn->dialect().rowVersion() + u" FROM 工资管理表 WHERE gzid = ?"_s,
               {salaryRecordId}, [&](const conn::StreamRow& row) {
                   found = salaryFrom(row);
                   found->version = row.text(row.columnCount() - 1);
               });
    return found;
}

namespace {
void recordSalary(conn::Connection& cn, const SalaryRecord& r, AuditLog::Action action, const AuditLog::Details& details)
{
    AuditLog::record(cn, {kSalaryTable, QString::number(r.salaryRecordId), action, r.employeeId, r.name, details.text()});
}

AuditLog::Details salaryDetails(const SalaryRecord& r)
{
    AuditLog::Details details;
    details.value(u"职务"_s, r.duty).value(u"单位"_s, r.unit).value(u"部门"_s, r.department);
    details.value(u"开户银行"_s, r.bank).value(u"银行帐号"_s, r.account);
    amountValues(details, r.amounts);
    return details;
}
} // namespace

qint64 saveSalaryRecord(SalaryRecord& r)
{
    // The seven texts lead the parameters of both the INSERT and the UPDATE, and centsOf follows.
    // The INSERT therefore has 7 + 12 = 19 placeholders.
    const QVariantList texts{r.employeeId, r.name, r.duty, r.unit, r.department, r.bank, r.account};
    conn::Session cn;
    const QString version = cn->dialect().rowVersion();
    cn->inTransaction([&] {
        // A salaryRecordId of 0 means a new record. The new key and row version are written back
        // into r, so the next save of r is an update.
        if (r.salaryRecordId == 0) {
            cn->execute(u"INSERT INTO 工资管理表 (gzgid, 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, "_s + kItemColumns +
                            u") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                        texts + centsOf(r.amounts));
            r.salaryRecordId = cn->lastInsertId();
            r.version = cn->text(u"SELECT "_s + version + u" FROM 工资管理表 WHERE gzid = ?"_s, {r.salaryRecordId});
            recordSalary(*cn, r, AuditLog::Action::Add, salaryDetails(r));
            return;
        }
        // The stored row is read only for the audit. The missing-row case is handed to
        // updateShownRow together with its message.
        std::optional<SalaryRecord> before;
        cn->stream(u"SELECT "_s + kSalaryColumns + u" FROM 工资管理表 WHERE gzid = ?"_s, {r.salaryRecordId},
                   [&](const conn::StreamRow& row) { before = salaryFrom(row); });
        QString assignments = u"gzgid = ?, 姓名 = ?, 职务 = ?, 单位 = ?, 部门 = ?, 开户银行 = ?, 银行帐号 = ?"_s;
        for (const QString& item : itemNames())
            assignments += u", "_s + item + u" = ?"_s;
        // A record deleted since it was shown is not saved as if nothing had happened.
        r.version = cn->updateShownRow(u"工资管理表"_s, u"gzid"_s, assignments, texts + centsOf(r.amounts),
                                       r.salaryRecordId, r.version, u"该工资档案已不存在，可能已被删除。"_s);
        // Reached only for rows that existed. A save that changes no field leaves details empty
        // and writes no audit entry.
        if (!before)
            return;
        AuditLog::Details details;
        details.change(u"姓名"_s, before->name, r.name).change(u"职务"_s, before->duty, r.duty);
        details.change(u"单位"_s, before->unit, r.unit).change(u"部门"_s, before->department, r.department);
        details.change(u"开户银行"_s, before->bank, r.bank).change(u"银行帐号"_s, before->account, r.account);
        amountChanges(details, before->amounts, r.amounts);
        if (!details.isEmpty())
            recordSalary(*cn, r, AuditLog::Action::Change, details);
    });
    return r.salaryRecordId;
}

void deleteSalaryRecord(qint64 salaryRecordId)
{
    conn::Session cn;
    cn->inTransaction([&] {
        std::optional<SalaryRecord> before;
        cn->stream(u"SELECT "_s + kSalaryColumns + u" FROM 工资管理表 WHERE gzid = ?"_s, {salaryRecordId},
                   [&](const conn::StreamRow& row) { before = salaryFrom(row); });
        cn->execute(u"DELETE FROM 工资管理表 WHERE gzid = ?"_s, {salaryRecordId});
        if (before)
            recordSalary(*cn, *before, AuditLog::Action::Delete, salaryDetails(*before));
    });
}

void streamSalaryRecords(const std::function<void(const SalaryRecord&)>& each)
{
    conn::Session cn;
    cn->stream(u"SELECT "_s + kSalaryColumns + u" FROM 工资管理表 ORDER BY gzid"_s, {},
               [&](const conn::StreamRow& row) { each(salaryFrom(row)); });
}

void streamSalaryRecordRows(const std::function<void(const SalaryRecordRow&)>& each)
{
    conn::Session cn;
    cn->stream(u"SELECT 姓名, 职务, 单位, 部门, 开户银行, 银行帐号, "_s + kItemColumns + u" FROM 工资管理表 ORDER BY gzid"_s, {},
               [&](const conn::StreamRow& row) {
                   // The items start at column 6, after the six texts selected.
                   each({row.utf8(0), row.utf8(1), row.utf8(2), row.utf8(3), row.utf8(4), row.utf8(5), amountsFrom(row, 6)});
               });
}

// ---- Pickers ----

const QStringList& employeePickerHeaders()
{
    // Same order as the picker SELECT: 姓名 first, the key zgid second.
    static const QStringList headers{u"姓名"_s, u"ZGID"_s, u"职务"_s, u"单位"_s, u"部门"_s};
    return headers;
}

TextTableModel::Rows employeesNamed(const QString& text)
{
    // Ordered by 编号, then zgid, so equal numbers still come in a fixed order.
    return pickerRows(u"SELECT 姓名, zgid, 职务, 单位, 部门 FROM 基础档案表 WHERE 姓名 LIKE ?"_s + kEscape +
                          u" ORDER BY 编号, zgid"_s,
                      text);
}

const QStringList& salaryPickerHeaders()
{
    static const QStringList headers{u"姓名"_s, u"GZID"_s, u"职务"_s, u"单位"_s, u"部门"_s};
    return headers;
}

TextTableModel::Rows salaryRecordsNamed(const QString& text)
{
    return pickerRows(u"SELECT 姓名, gzid, 职务, 单位, 部门 FROM 工资管理表 WHERE 姓名 LIKE ?"_s + kEscape +
                          u" ORDER BY gzid"_s,
                      text);
}

QString employeeNumber(qint64 employeeId)
{
    conn::Session cn;
    return cn->text(u"SELECT 编号 FROM 基础档案表 WHERE zgid = ?"_s, {employeeId});
}

// ---- Banks ----

QStringList bankNames()
{
    QStringList names;
    conn::Session cn;
    // Listed by rowid, not by name.
    cn->stream(u"SELECT 银行名称 FROM 银行设置 ORDER BY rowid"_s, {},
               [&](const conn::StreamRow& row) { names << row.text(0); });
    return names;
}

void addBank(const QString& name)
{
    conn::Session cn;
    cn->inTransaction([&] {
        cn->execute(u"INSERT INTO 银行设置 (银行名称) VALUES (?)"_s, {name});
        AuditLog::record(*cn, {u"银行设置"_s, name, AuditLog::Action::Add, 0, {}, {}});
    });
}

bool deleteBank(const QString& name)
{
    conn::Session cn;
    bool deleted = false;
    cn->inTransaction([&] {
        // The LIMIT 1 subquery removes a single row even when several share the name. The return
        // value and the audit entry follow whether a row went.
        deleted = cn->execute(u"DELETE FROM 银行设置 WHERE rowid = (SELECT rowid FROM 银行设置 WHERE 银行名称 = ? LIMIT 1)"_s,
                              {name}) > 0;
        if (deleted)
            AuditLog::record(*cn, {u"银行设置"_s, name, AuditLog::Action::Delete, 0, {}, {}});
    });
    return deleted;
}

// ---- The month's payroll run ----

namespace {

const QString kTaxedIncome = u"(岗位工资 + 补贴 + 加班工资 + 效益工资 + 其它应发 - 养老金 - 失业金 - 医保金 - 公积金)"_s;

void ensureExtraTables(conn::Connection& cn)
{
    Schema::createLaterTables(cn);
}

bool hasTable(conn::Connection& cn, const QString& name)
{
    return cn.hasTable(name);
}

// Earnings minus only the members listed in kInsuredDeductions; the other deductions do not lower
// it. For example, earnings of 5000.00 with 700.00 in those members give 4300.00.
Money taxedIncome(const Amounts& a)
{
    Money income = a.earnings();
    for (Money Amounts::*deduction : kInsuredDeductions)
        income -= a.*deduction;
    return income;
}

// The deductions of a payment that are computed before its tax, all in one place: the social
// insurance and housing fund shares from the employee's bases replace the standing record's typed
// 养老金, 失业金, 医保金 and 公积金 where the scheme computes them. Returns the shares to record.
Insurance::Contributions deductBeforeTax(Amounts& amounts, qint64 employeeId,
                                         const InsuranceDb::MonthContributions& insurance)
{
    // Target t and member t of kInsuredDeductions go together. A computed target overwrites that
    // member; an empty one keeps the standing record's typed amount.
    Insurance::Contributions shares = insurance.of(employeeId);
    for (int t = 0; t < Insurance::kTargets; ++t)
        if (const std::optional<Money>& computed = shares.deductions[std::size_t(t)])
            amounts.*kInsuredDeductions.at(std::size_t(t)) = *computed;
    return shares;
}

QHash<qint64, Money> specialDeductions(conn::Connection& cn)
{
    QHash<qint64, Money> result;
    // A database without the table gives an empty hash rather than an error.
    if (!hasTable(cn, u"专项附加扣除"_s))
        return result;
    cn.stream(u"SELECT zgid, 每月金额 FROM 专项附加扣除"_s, {},
              [&](const conn::StreamRow& row) { result.insert(row.integer(0), Money::fromCents(row.integer(1))); });
    return result;
}

} // namespace

Money specialDeduction(qint64 employeeId)
{
    conn::Session cn;
    // Loads the whole table and picks one employee. A missing entry gives QHash::value's default,
    // a default-constructed Money.
    return specialDeductions(*cn).value(employeeId);
}

void setSpecialDeduction(qint64 employeeId, Money monthly)
{
    conn::Session cn;
    // The table is created if needed, and the amount is checked against the item ceiling, both
    // before the transaction starts.
    ensureExtraTables(*cn);
    const Money checked = Money::checkedItem(monthly.cents(), u"专项附加扣除"_s);
    cn->inTransaction([&] {
        std::optional<Money> before;
        cn->stream(u"SELECT 每月金额 FROM 专项附加扣除 WHERE zgid = ?"_s, {employeeId},
                   [&](const conn::StreamRow& row) { before = Money::fromCents(row.integer(0)); });
        // An unchanged amount means no write and no audit. With no row, before is empty and never
        // equals a value, so the first save always writes.
        if (before == checked)
            return;
        // An upsert keyed on zgid keeps one row per employee. The audit is a change when a row
        // existed and an add otherwise, with the name taken from 基础档案表.
        cn->execute(cn->dialect().upsert(u"专项附加扣除"_s, {u"zgid"_s}, {u"zgid"_s, u"每月金额"_s}, {u"?"_s, u"?"_s}),
                    {employeeId, checked.cents()});
        AuditLog::Details details;
        if (before)
            details.change(u"每月金额"_s, *before, checked);
        else
            details.value(u"每月金额"_s, checked);
        AuditLog::record(*cn, {u"专项附加扣除"_s, QString::number(employeeId),
                               before ? AuditLog::Action::Change : AuditLog::Action::Add, employeeId,
                               cn->text(u"SELECT 姓名 FROM 基础档案表 WHERE zgid = ?"_s, {employeeId}), details.text()});
    });
}

bool taxByDefault()
{
    conn::Session cn;
    // On until the clerk turns it off: a month cannot be run twice, so a missed tick would pay a
    // month without tax.
    if (!hasTable(*cn, u"程序设置"_s))
        return true;
    // Only a stored "0" turns it off; a missing row or any other value counts as on.
    const QStringList values = cn->texts(u"SELECT 值 FROM 程序设置 WHERE 名称 = '计算个税'"_s);
    return values.isEmpty() || values.first() != u"0"_s;
}

void setTaxByDefault(bool on)
{
    conn::Session cn;
    ensureExtraTables(*cn);
    cn->inTransaction([&] {
        const QStringList before = cn->texts(u"SELECT 值 FROM 程序设置 WHERE 名称 = '计算个税'"_s);
        const QString value = on ? u"1"_s : u"0"_s;
        // With no row, before.value(0) is empty, so the first setting always writes. An equal
        // stored value skips both the write and the audit.
        if (before.value(0) == value)
            return;
        cn->execute(cn->dialect().upsert(u"程序设置"_s, {u"名称"_s}, {u"名称"_s, u"值"_s}, {u"'计算个税'"_s, u"?"_s}),
                    {value});
        AuditLog::record(*cn, {u"程序设置"_s, u"计算个税"_s, before.isEmpty() ? AuditLog::Action::Add : AuditLog::Action::Change,
                               0, {}, AuditLog::Details().changeOrValue(u"值"_s, before.value(0), value).text()});
    });
}

RunPreview previewRun(const QString& month)
{
    RunPreview preview;
    conn::Session cn;
    // Totals the standing records' stored amounts. runMonth replaces the insured deductions, and
    // may replace the tax, so its total can differ. existing is nonzero exactly when runMonth
    // would refuse.
    cn->stream(u"SELECT count(*), COALESCE(SUM("_s + kNet + u"), 0) FROM 工资管理表"_s, {}, [&](const conn::StreamRow& row) {
        preview.records = int(row.integer(0));
        preview.totalNet = Money::fromCents(row.integer(1));
    });
    preview.existing = int(cn->integer(u"SELECT count(*) FROM 工资发放表 WHERE 月度 = ?"_s, {month}));
    return preview;
}

RunResult runMonth(const QString& month, const QString& recorder, bool computeTax,
                   const std::function<void(int, int)>& progress)
{
    RunResult result;
    refuseUnlessMonth(month);
    conn::Session cn;
    cn->inTransaction([&] {
        // Checked inside the transaction, after any other clerk's run, so two runs of one month
        // cannot both pay.
        cn->lockForTransaction(conn::Connection::Exclusive::BulkWork);
        // Any payment of the month, whether entered by hand or by an earlier run, stops the run
        // with RunRefused before anything is written.
        const qint64 existing = cn->integer(u"SELECT count(*) FROM 工资发放表 WHERE 月度 = ?"_s, {month});
        if (existing > 0)
            throw RunRefused(u"%1 月已有 %2 条发放记录，未做任何改动。如确需再发，请在工资发放中逐条录入。"_s.arg(month).arg(existing));
        std::optional<TaxDb::Withholding> withholding;
        // Without computeTax, no withholding exists and each payment keeps the standing record's
        // own 代扣税.
        if (computeTax)
            withholding.emplace(*cn, month.toInt());
        std::vector<SalaryRecord> records;
        cn->stream(u"SELECT "_s + kSalaryColumns + u" FROM 工资管理表 ORDER BY gzid"_s, {},
                   [&](const conn::StreamRow& row) { records.push_back(salaryFrom(row)); });
        // The payments' keys taken first, so that they and their shares go to the server in bulk.
        const std::vector<qint64> keys = cn->takeKeys(kPaymentTable, u"ffid"_s, qint64(records.size()));
        // Eleven fixed columns, then itemNames(). Each add() supplies eleven values followed by
        // centsOf, in that order.
        conn::Inserter insert(*cn, kPaymentTable, QStringList{u"ffid"_s, u"fzgid"_s, u"月度"_s, u"姓名"_s, u"职务"_s, u"单位"_s,
                                                              u"部门"_s, u"开户银行"_s, u"银行帐号"_s, u"记录人"_s, u"备注"_s} +
                                                      itemNames());
        const InsuranceDb::MonthContributions insurance(*cn, month.toInt());
        std::optional<InsuranceDb::ShareRecorder> shareRecorder; // its table is made once a share is computed
        const int total = int(records.size());
        for (SalaryRecord& r : records) {
            // Insured deductions are set first, then tax is computed on the income after them. Tax
            // and income are recorded in the withholding before the next record is processed.
            const Insurance::Contributions shares = deductBeforeTax(r.amounts, r.employeeId, insurance);
            if (withholding) {
                r.amounts.tax = withholding->taxOn(r.employeeId, taxedIncome(r.amounts));
                withholding->record(r.employeeId, taxedIncome(r.amounts), r.amounts.tax);
            }
            const qint64 paymentId = keys.at(size_t(result.payments));
            insert.add(QVariantList{paymentId, r.employeeId, month, r.name, r.duty, r.unit, r.department, r.bank,
                                    r.account, recorder, QString(u""_s)} +
                       centsOf(r.amounts));
            // Shares are written only for payments whose scheme computed some. The recorder is
            // created at the first such payment.
            if (shares.computed()) {
                if (!shareRecorder)
                    shareRecorder.emplace(*cn);
                shareRecorder->record(paymentId, shares);
            }
            ++result.payments;
            result.totalNet += r.amounts.net();
            if (r.amounts.net() < Money())
                result.negative << r.name;
            // Reports every 500 payments and once at the end: 1203 records report at 500, 1000 and
            // 1203. With no records it is never called.
            if (progress && (result.payments % 500 == 0 || result.payments == total))
                progress(result.payments, total);
        }
        // Payment rows are finished before the shares that refer to them.
        insert.finish();
        if (shareRecorder)
            shareRecorder->finish();
        AuditLog::record(*cn, {kPaymentTable, month, AuditLog::Action::MonthRun, 0, {},
                               u"%1 条发放记录，实发合计 %2%3"_s.arg(result.payments).arg(result.totalNet.toString(),
                                                                     computeTax ? u"，计算代扣税"_s : QString())});
    });
    return result;
}

Money taxFor(qint64 employeeId, const QString& month, const Amounts& amounts, qint64 excludedPayment)
{
    refuseUnlessMonth(month);
    conn::Session cn;
    // Prices amounts that are not yet saved against the month's withholding, built with the
    // employee and excludedPayment. Nothing is recorded or written.
    const TaxDb::Withholding withholding(*cn, month.toInt(), {employeeId, excludedPayment, false});
    return withholding.taxOn(employeeId, taxedIncome(amounts));
}

RecomputedTax recomputeMonthTax(const QString& month, bool apply)
{
    refuseUnlessMonth(month);
    RecomputedTax result;
    conn::Session cn;
    auto work = [&] {
        // Each payment in the order entered sees the month's earlier ones, as the run did.
        TaxDb::Withholding withholding(*cn, month.toInt(), {0, 0, true});
        std::vector<Payment> payments;
        cn->stream(u"SELECT "_s + kPaymentColumns + u" FROM 工资发放表 WHERE 月度 = ?"_s + kByKey, {month},
                   [&](const conn::StreamRow& row) { payments.push_back(paymentFrom(row)); });
        for (const Payment& p : payments) {
            const Money income = taxedIncome(p.amounts);
            // Checked under the last item's name, 代扣税. The tax is recorded in the withholding
            // whether or not it changed, so later payments of the same employee are taxed against
            // it.
            const Money tax = Money::checkedItem(withholding.taxOn(p.employeeId, income).cents(), itemNames().last());
            withholding.record(p.employeeId, income, tax);
            ++result.payments;
            const Money old = p.amounts.tax;
            // Unchanged payments are counted but not listed. difference adds new minus old: 120.00
            // replaced by 95.50 adds -24.50.
            if (tax == old)
                continue;
            result.changes.push_back({p.paymentId, p.name, old, tax});
            result.difference += tax - old;
            if (apply) {
                cn->execute(u"UPDATE 工资发放表 SET 代扣税 = ? WHERE ffid = ?"_s, {tax.cents(), p.paymentId});
                AuditLog::record(*cn, {kPaymentTable, QString::number(p.paymentId), AuditLog::Action::Change, p.employeeId,
                                       p.name, AuditLog::Details().note(u"重算个税 "_s + month).change(u"代扣税"_s, old, tax).text()});
            }
        }
    };
    // With apply false, the work runs without a transaction or lock and writes nothing, giving a
    // preview. With apply true, it runs in one transaction under the bulk-work lock.
    if (apply)
        cn->inTransaction([&] {
            cn->lockForTransaction(conn::Connection::Exclusive::BulkWork);
            work();
        });
    else
        work();
    return result;
}

// ---- The yearly summary ----

namespace {

// std::string keys found by views of the engine's bytes, without a copy per row.
struct KeyHash {
    using is_transparent = void;
    // With is_transparent and std::equal_to<>, the map can be searched with a string_view of the
    // reused key buffer instead of a new std::string.
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
};

} // namespace

namespace {

// The year-end bonuses after their tax, as rows of their own labelled under each unit (and name).
void addBonusRows(YearSummary& summary, const QString& year, bool byEmployee)
{
    // Keyed by the row's key texts, then month. Several bonuses under one key and month are summed
    // as 金额 - 代扣税.
    QMap<QStringList, QMap<QString, Money>> bonuses;
    {
        conn::Session cn;
        // Without the bonus table there is nothing to add. The session lives only for this block.
        if (!Schema::hasTable(*cn, u"全年一次性奖金"_s))
            return;
        cn->stream(u"SELECT 单位, 姓名, 月度, 金额 - 代扣税 FROM 全年一次性奖金 WHERE 月度 LIKE ?"_s + kEscape,
                   {conn::likeStartsWith(year)}, [&](const conn::StreamRow& row) {
                       const QString label = u"（全年一次性奖金）"_s;
                       // The label goes on the last key, [单位（全年一次性奖金）] or [单位, 姓名（全年一次性奖金）], so a
                       // bonus row never merges with a payment row.
                       const QStringList keys = byEmployee ? QStringList{row.text(0), row.text(1) + label}
                                                           : QStringList{row.text(0) + label};
                       Money& cell = bonuses[keys][row.text(2)];
                       cell = cell + Money::fromCents(row.integer(3));
                   });
    }
    if (bonuses.isEmpty())
        return;
    // Months become the sorted union of payment and bonus months. For example, payments in 200702
    // and 200703 with a bonus in 200701 give 200701, 200702, 200703.
    QStringList months = summary.months;
    for (const auto& byMonth : std::as_const(bonuses))
        for (auto it = byMonth.cbegin(); it != byMonth.cend(); ++it)
            if (!months.contains(it.key()))
                months << it.key();
    months.sort();
    // Existing cells move to their month's new index; months a row lacks stay nullopt.
    for (YearSummary::Row& row : summary.rows) {
        std::vector<std::optional<Money>> cells(std::size_t(months.size()));
        for (qsizetype m = 0; m < summary.months.size(); ++m)
            cells[std::size_t(months.indexOf(summary.months.at(m)))] = row.cells[std::size_t(m)];
        row.cells = std::move(cells);
    }
    summary.months = months;
    for (auto it = bonuses.cbegin(); it != bonuses.cend(); ++it) {
        YearSummary::Row row{it.key(), std::vector<std::optional<Money>>(std::size_t(months.size()))};
        for (auto cell = it.value().cbegin(); cell != it.value().cend(); ++cell)
            row.cells[std::size_t(months.indexOf(cell.key()))] = cell.value();
        summary.rows.push_back(std::move(row));
    }
    // Compares key lists text by text, so [A, B（全年一次性奖金）] sorts after [A, B]. Equal keys keep
    // their order.
    std::stable_sort(summary.rows.begin(), summary.rows.end(),
                     [](const YearSummary::Row& a, const YearSummary::Row& b) { return a.keys < b.keys; });
}

} // namespace

YearSummary summarise(const QString& year, bool byEmployee)
{
    YearSummary summary;
    summary.keyHeadings = byEmployee ? QStringList{u"单位"_s, u"姓名"_s} : QStringList{u"单位"_s};
    // One or two key columns, then 月度, then the items. With byEmployee, 单位 is column 0, 姓名 1, 月度
    // 2, and the items start at 3.
    const int keys = int(summary.keyHeadings.size());
    // One plain scan of the year (quicker than a walk through the month index), summed here by
    // unit (and name) and month: the engine's GROUP BY would sort every payment in memory first.
    struct Group {
        QByteArrayView unit, name; // within the map's key
        std::vector<std::optional<Money>> sums; // by month, in the order the months were met
    };
    // found maps a packed key to an index into groups. The groups' views point into the map's
    // stored keys, which stay in place because unordered_map never moves its nodes.
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> found;
    std::vector<Group> groups;
    std::vector<QByteArray> months; // as met
    // The last row's month index, so runs of rows from one month skip the linear search.
    std::size_t lastMonth = 0;
    std::string key;
    {
        conn::Session cn;
        // The year is matched as a prefix of 月度, against the table expression the dialect gives
        // for a plain scan.
        const QString sql = u"SELECT "_s + summary.keyHeadings.join(u", "_s) + u", 月度, "_s + kItemColumns + u" FROM "_s +
                            cn->dialect().plainScan(u"工资发放表"_s) + u" WHERE 月度 LIKE ?"_s + kEscape;
        cn->stream(sql, {conn::likeStartsWith(year)}, [&](const conn::StreamRow& row) {
            // The unit's length first, so that no unit and name run into another pair.
            const QByteArrayView unit = row.utf8(0);
            const QByteArrayView name = keys > 1 ? row.utf8(1) : QByteArrayView();
            const auto unitLength = quint32(unit.size());
            // The unit's length goes in as four raw bytes, then the unit, then the name. Unit AB
            // with name C and unit A with name BC both join to ABC, but their length bytes differ.
            key.assign(reinterpret_cast<const char*>(&unitLength), sizeof unitLength);
            key.append(unit.data(), std::size_t(unit.size())).append(name.data(), std::size_t(name.size()));
            auto group = found.find(std::string_view(key));
            if (group == found.end()) {
                // A new group copies the key into the map and takes its unit and name views from
                // that copy, past the length bytes, so the row's own views are not kept.
                group = found.emplace(key, groups.size()).first;
                const char* stored = group->first.data() + sizeof unitLength;
                groups.push_back({QByteArrayView(stored, unit.size()), QByteArrayView(stored + unit.size(), name.size()), {}});
            }
            const QByteArrayView month = row.utf8(keys);
            // A month is searched only when it differs from the last row's. A month not met before
            // is copied and appended, and lastMonth becomes its index.
            if (lastMonth >= months.size() || months[lastMonth] != month) {
                lastMonth = std::size_t(std::find(months.begin(), months.end(), month) - months.begin());
                if (lastMonth == months.size())
                    months.emplace_back(month.toByteArray());
            }
            std::vector<std::optional<Money>>& sums = groups[group->second].sums;
            // A group's sums grow only as far as the months it has met. Skipped months stay
            // nullopt, which becomes an empty cell.
            if (sums.size() <= lastMonth)
                sums.resize(lastMonth + 1);
            try {
                // Adds the row's net to the month's sum, starting from zero. An overflow is
                // rethrown naming the month.
                sums[lastMonth] = sums[lastMonth].value_or(Money()) + amountsFrom(row, keys + 1).net();
            } catch (const AmountOutOfRange&) {
                throw AmountOutOfRange(u"%1 月的实发工资合计超出可以计算的范围，请检查各项金额。"_s.arg(QString::fromUtf8(month)));
            }
        });
    }
    // Months ascending, rows by unit and name as the engine orders texts (byte by byte).
    std::vector<std::size_t> monthOrder(months.size());
    std::iota(monthOrder.begin(), monthOrder.end(), 0);
    // Month indexes are sorted by month text. Months met as 200703, 200701 give the order 1, 0, so
    // summary.months reads 200701, 200703.
    std::sort(monthOrder.begin(), monthOrder.end(), [&](std::size_t a, std::size_t b) { return months[a] < months[b]; });
    for (const std::size_t m : monthOrder)
        summary.months << QString::fromUtf8(months[m]);
    std::vector<std::size_t> rowOrder(groups.size());
    std::iota(rowOrder.begin(), rowOrder.end(), 0);
    auto bytes = [](QByteArrayView text) { return std::string_view(text.data(), std::size_t(text.size())); };
    // Sorted by unit, then name, both as raw bytes. When grouping by unit only, the name views are
    // empty and the unit alone decides.
    std::sort(rowOrder.begin(), rowOrder.end(), [&](std::size_t a, std::size_t b) {
        const Group& x = groups[a];
        const Group& y = groups[b];
        const int unit = bytes(x.unit).compare(bytes(y.unit));
        return unit != 0 ? unit < 0 : bytes(x.name) < bytes(y.name);
    });
    summary.rows.reserve(groups.size());
    for (const std::size_t g : rowOrder) {
        const Group& group = groups[g];
        YearSummary::Row row;
        row.keys << QString::fromUtf8(group.unit);
        if (keys > 1)
            row.keys << QString::fromUtf8(group.name);
        row.cells.resize(months.size());
        // Cell m takes the sum for the month at monthOrder[m]. Where a group's sums are shorter,
        // the cell stays empty.
        for (std::size_t m = 0; m < monthOrder.size(); ++m)
            if (monthOrder[m] < group.sums.size())
                row.cells[m] = group.sums[monthOrder[m]];
        summary.rows.push_back(std::move(row));
    }
    // Bonus rows are merged after the payment rows are in their final order.
    addBonusRows(summary, year, byEmployee);
    return summary;
}

} // namespace PayrollDb
