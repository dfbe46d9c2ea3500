#pragma once

#include "core/Connection.h"
#include "core/Money.h"
#include "core/TextTableModel.h"

#include <QDate>
#include <QStringList>

#include <functional>

// Who changed what: an entry for every change of the data (and every export), written in the
// transaction of the change itself, so a change is never without its entry nor an entry without
// its change. The program only ever adds entries; none is edited or deleted.
namespace AuditLog {

// The table, as stored.
QString tableName();

// The operator working in this process, named in every entry: set once after the login (the
// window's or a headless command's). The machine is this computer's host name.
void setOperator(const QString& name);
QString currentOperator();
QString machineName();

enum class Action { Add, Change, Delete, MonthRun, Undo, Import, Restore, Export };
// 新增, 修改, 删除, 发放, 撤销, 导入, 还原, 导出
QString actionName(Action action);

// What an entry says about the record: for a change each column that changed, as it was and as it
// is ("姓名：张三 → 李四"); for an addition or a deletion the record's values ("姓名：张三").
// Amounts are written in yuan ("岗位工资：1200.00 → 1300.50").
class Details {
public:
    Details& change(const QString& column, const QString& before, const QString& after); // nothing when equal
    Details& change(const QString& column, Money before, Money after);
    Details& value(const QString& column, const QString& value); // nothing when empty
    Details& value(const QString& column, Money value);          // nothing when zero
    Details& note(const QString& text);
    // A change, or the value alone when there was none before (an addition) or none after (a deletion).
    Details& changeOrValue(const QString& column, const QString& before, const QString& after);
    bool isEmpty() const { return m_parts.isEmpty(); }
    QString text() const;

private:
    QStringList m_parts;
};

struct Entry {
    QString table; // the table changed, or what an export wrote
    QString key;   // the record's key (zgid, ffid, the month, the operator's name …)
    Action action = Action::Change;
    qint64 employeeId = 0; // the employee the record belongs to; 0: none
    QString employeeName;
    QString details;
};

// Adds the entry, with the time, the operator and the machine, inside the caller's transaction.
void record(conn::Connection& cn, const Entry& entry);
// Adds the entry in a transaction of its own: for what changes nothing in the database (an export).
void record(const Entry& entry);

// An export just written to `path`: adds its 导出 entry in a transaction of its own. `what` names it
// as its files are named ("代发工资清单 202604"): the entry's table is its first word, the key the
// rest; the content is `details` and the path. When the entry cannot be written the file is
// removed and the failure thrown, so no export leaves the program unrecorded.
void recordExport(const QString& what, const QString& path, const QString& details = {});

// A restore over the database `current`: adds to `incoming`, inside the caller's transaction on
// it, every entry of `current` it lacks (the same time, operator, machine, table, key, action and
// content), each among the others in the order of their times, so that no entry goes with the
// replaced database. Returns how many it added.
qsizetype addMissingEntries(conn::Connection& current, conn::Connection& incoming);

// ---- Reading ----
struct Filter {
    QDate from; // the first day; invalid: from the first entry
    QDate to;   // the last day; invalid: to the last entry
    QString operatorName; // empty: every operator
    QString table;        // empty: every table
    QString employee;     // part of the employee's name, taken literally; empty: every entry
};
// The viewer's and the workbook's columns.
const QStringList& headers(); // 时间, 操作员, 机器, 表, 键, 职工, 动作, 内容
constexpr int kColumns = 8;
// The entries the filter lets through, oldest first.
TextTableModel::Rows entries(const Filter& filter);
void streamEntries(const Filter& filter, const std::function<void(const QStringList&)>& each);
// The operators and tables the log names, for the filter's lists.
QStringList operatorsInLog();
QStringList tablesInLog();

} // namespace AuditLog
