/*
 * Rewrites payroll items of one month's payments or of the standing salary records from sheet
 * rows. Both check and apply run checkNow, which reads the target's entries and indexes them by
 * employee and by name. It then matches each row to exactly one entry, merges the items the row
 * gives, and, for payments, may recompute tax. The result is a Plan of changes, unchanged rows and
 * refusals. apply repeats the check inside an exclusive transaction, then writes each change and
 * one audit record.
 */
#include "core/payroll/PayImport.h"

#include "core/archive/ArchiveDb.h"
#include "core/audit/AuditLog.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace PayImport {
namespace {

// The tax is the last position of a row's items array; a row gives tax when that slot holds a
// value.
constexpr int kTaxItem = PayrollDb::kItems - 1; // 代扣税

// A payment or standing record that rows may name.
struct Entry {
    // paymentId for payments, salaryRecordId for standing records; apply reads the record back by
    // it.
    qint64 key = 0;
    qint64 employeeId = 0;
    QString name;
    PayrollDb::Amounts amounts;
};

// byEmployee and byName hold indexes into all, so a list with more than one index marks a row as
// ambiguous rather than as a match.
struct Entries {
    std::vector<Entry> all;
    QHash<qint64, QList<int>> byEmployee;
    QHash<QString, QList<int>> byName;
};

// For payments only `month`'s payments are read; for standing records `month` is ignored and every
// record is read.
Entries readEntries(Target target, const QString& month)
{
    Entries entries;
    auto add = [&](qint64 key, qint64 employeeId, const QString& name, const PayrollDb::Amounts& amounts) {
        const int index = int(entries.all.size());
        entries.all.push_back({key, employeeId, name, amounts});
        entries.byEmployee[employeeId].append(index);
        entries.byName[name].append(index);
    };
    if (target == Target::Payments) {
        PayrollDb::PaymentSelection selection;
        selection.month = month;
        PayrollDb::streamPayments(selection, [&](const PayrollDb::Payment& p) {
            add(p.paymentId, p.employeeId, p.name, p.amounts);
        });
    } else {
        PayrollDb::streamSalaryRecords([&](const PayrollDb::SalaryRecord& r) {
            add(r.salaryRecordId, r.employeeId, r.name, r.amounts);
        });
    }
    return entries;
}

// Equal only when every item of PayrollDb::items() matches, reached through its member pointer;
// the tax counts like any other item.
bool same(const PayrollDb::Amounts& a, const PayrollDb::Amounts& b)
{
    return std::all_of(PayrollDb::items().begin(), PayrollDb::items().end(),
                       [&](const PayrollDb::Item& item) { return a.*item.amount == b.*item.amount; });
}

QString what(Target target)
{
    return target == Target::Payments ? u"本月的发放记录"_s : u"工资档案"_s;
}

// The entry a row names, or why there is none.
int find(const Entries& entries, const QHash<QString, QList<qint64>>& numbers, const Candidate& row, bool byNumber,
         Target target, QString& why)
{
    QList<int> found;
    // By 编号 the number must name exactly one employee in the archive, and that employee must have
    // exactly one entry; by 姓名 the name itself must have exactly one entry.
    if (byNumber) {
        if (row.number.isEmpty()) {
            why = u"编号为空"_s;
            return -1;
        }
        const QList<qint64> employees = numbers.value(row.number);
        if (employees.isEmpty()) {
            why = u"基础档案中没有编号“%1”"_s.arg(row.number);
            return -1;
        }
        if (employees.size() > 1) {
            why = u"基础档案中有 %1 个职工的编号都是“%2”"_s.arg(employees.size()).arg(row.number);
            return -1;
        }
        found = entries.byEmployee.value(employees.first());
    } else {
        if (row.name.isEmpty()) {
            why = u"姓名为空"_s;
            return -1;
        }
        found = entries.byName.value(row.name);
    }
    // Names the row the way it was sought, so the message says 编号“007” or “张三”.
    const QString who = byNumber ? u"编号“%1”"_s.arg(row.number) : u"“%1”"_s.arg(row.name);
    if (found.isEmpty()) {
        why = u"%1没有%2"_s.arg(who, what(target));
        return -1;
    }
    if (found.size() > 1) {
        why = byNumber ? u"%1在%2中有 %3 条，不能确定是哪一条"_s.arg(who, what(target)).arg(found.size())
                       : u"%1在%2中有 %3 条，姓名不唯一，请用编号"_s.arg(who, what(target)).arg(found.size());
        return -1;
    }
    return found.first();
}

Plan checkNow(Target target, const QString& month, const std::vector<Candidate>& rows, bool byNumber)
{
    Plan plan;
    // The month's entries are held in memory for the whole check; changes are built from these
    // copies, and the copies are never updated.
    Entries entries = readEntries(target, month);
    // The archive's numbers are read only when rows are matched by 编号.
    const QHash<QString, QList<qint64>> numbers = byNumber ? ArchiveDb::numbersInUse() : QHash<QString, QList<qint64>>();
    // The sheet counts as giving tax if any single row has a tax value.
    bool taxGiven = false;
    for (const Candidate& row : rows)
        taxGiven = taxGiven || row.items[kTaxItem].has_value();
    bool withTax = false;
    for (const Entry& e : entries.all) {
        withTax = withTax || e.amounts.tax != Money();
        plan.totalBefore += e.amounts.net();
    }
    // Example: a payments month where one entry withholds ¥12.00 tax and no row gives tax gets its
    // tax recomputed. If any row gives tax, the sheet's values stand everywhere.
    plan.taxRecomputed = target == Target::Payments && withTax && !taxGiven;
    // Because entries are never updated, a second row naming the same entry would otherwise build
    // a second change from the old amounts; it is refused instead, naming the earlier line.
    QHash<int, int> usedBy; // entry → the row that changes it
    for (const Candidate& row : rows) {
        // A refusal made while the cell was read takes precedence over matching.
        QString why = row.refusal;
        int index = -1;
        if (why.isEmpty())
            index = find(entries, numbers, row, byNumber, target, why);
        if (index >= 0 && usedBy.contains(index))
            why = u"与第 %1 行是同一%2"_s.arg(usedBy.value(index)).arg(target == Target::Payments ? u"条发放记录"_s
                                                                                                 : u"份工资档案"_s);
        if (!why.isEmpty()) {
            plan.refused.insert(row.line, why);
            continue;
        }
        usedBy.insert(index, row.line);
        Entry& entry = entries.all[std::size_t(index)];
        // Items the row leaves empty keep their stored value.
        PayrollDb::Amounts after = entry.amounts;
        for (std::size_t i = 0; i < PayrollDb::items().size(); ++i)
            if (row.items[i])
                after.*PayrollDb::items()[i].amount = *row.items[i];
        // Tax is recomputed only for entries whose items actually change, so untouched payments
        // keep their stored tax.
        if (plan.taxRecomputed && !same(after, entry.amounts))
            after.tax = PayrollDb::taxFor(entry.employeeId, month, after, entry.key);
        // A row giving exactly what is stored counts as unchanged and writes nothing.
        if (same(after, entry.amounts)) {
            ++plan.unchanged;
            continue;
        }
        plan.changes.push_back({row.line, entry.key, entry.employeeId, entry.name, entry.amounts, after});
    }
    // Example: a total before of ¥10,000.00 and one change whose net goes from ¥3,000.00 to
    // ¥3,200.00 give a total after of ¥10,200.00.
    plan.totalAfter = plan.totalBefore;
    for (const Change& c : plan.changes)
        plan.totalAfter += c.after.net() - c.before.net();
    return plan;
}

} // namespace

Plan check(Target target, const QString& month, const std::vector<Candidate>& rows, bool byNumber)
{
    // Nothing is locked here, so the data may change before apply checks again.
    return checkNow(target, month, rows, byNumber);
}

Result apply(Target target, const QString& month, const std::vector<Candidate>& rows, bool byNumber,
             const QString& operatorName, bool skipBad)
{
    Result result;
    conn::Session cn;
    cn->inTransaction([&] {
        // The lock is taken before checking again, so the plan that is written matches the data as
        // held under the lock.
        cn->lockForTransaction(conn::Connection::Exclusive::BulkWork);
        result.plan = checkNow(target, month, rows, byNumber);
        // Returning here leaves written false and nothing changed.
        if (!result.plan.refused.isEmpty() && !skipBad)
            return;
        for (const Change& change : result.plan.changes) {
            if (target == Target::Payments) {
                // The payment is read again by key so that fields other than the amounts are kept
                // as stored; a key that has vanished ends the whole import with a DbError.
                std::optional<PayrollDb::Payment> payment = PayrollDb::payment(change.key);
                if (!payment)
                    throw conn::DbError(u"第 %1 行的发放记录已不存在，可能已被删除。"_s.arg(change.line));
                payment->amounts = change.after;
                // Only payments record the operator; standing records are saved without one.
                payment->recorder = operatorName;
                PayrollDb::updatePayment(*payment);
            } else {
                std::optional<PayrollDb::SalaryRecord> record = PayrollDb::salaryRecord(change.key);
                if (!record)
                    throw conn::DbError(u"第 %1 行的工资档案已不存在，可能已被删除。"_s.arg(change.line));
                record->amounts = change.after;
                PayrollDb::saveSalaryRecord(*record);
            }
        }
        // One audit entry carries the same three counts as summary; the month is set only for
        // payments.
        AuditLog::record(*cn, {target == Target::Payments ? u"工资发放表"_s : u"工资管理表"_s,
                               target == Target::Payments ? month : QString(), AuditLog::Action::Import, 0, {},
                               u"改动 %1 条，未变 %2 条，未导入 %3 行"_s.arg(result.plan.changes.size())
                                   .arg(result.plan.unchanged)
                                   .arg(result.plan.refused.size())});
        result.written = true;
    });
    return result;
}

QString summary(Target target, const QString& month, const Result& result)
{
    const Plan& plan = result.plan;
    // Counts are the same for both targets; only payments add the before and after totals of 实发
    // and the tax note.
    const QString counts = u"改动 %1 条，未变 %2 条，未导入 %3 行"_s.arg(plan.changes.size()).arg(plan.unchanged).arg(
        plan.refused.size());
    if (target == Target::Salaries)
        return u"工资档案已导入："_s + counts + u"。"_s;
    return u"%1 月发放已导入：%2；实发合计 %3 → %4"_s.arg(month, counts, plan.totalBefore.toCurrency(),
                                                       plan.totalAfter.toCurrency()) +
           (plan.taxRecomputed ? u"；改动的发放已重算代扣税。"_s : u"。"_s);
}

} // namespace PayImport
