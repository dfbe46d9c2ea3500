/*
 * Keeps the audit log table. record writes an entry with the operator set by setOperator and the
 * host name, either inside the caller's transaction or in a transaction of its own. Details builds
 * an entry's text part by part. The readers build a filtered SELECT with queryOf and either fill a
 * table model or stream the rows. addMissingEntries carries the entries of a replaced database
 * into the incoming one, merging them in by time.
 */
#include "core/audit/AuditLog.h"

#include "core/Schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSysInfo>

using namespace Qt::StringLiterals;

namespace AuditLog {
namespace {

// Set once after the login and read by every entry of the process.
QString g_operator;

const QString kSelect = u"SELECT rzid, 时间, 操作员, 机器, 表名, 键, 职工, 动作, 内容 FROM 审计日志"_s;

conn::Query queryOf(const Filter& filter)
{
    QStringList conditions;
    QVariantList params;
    if (filter.from.isValid()) {
        conditions << u"时间 >= ?"_s;
        params << filter.from.toString(u"yyyy-MM-dd"_s);
    }
    if (filter.to.isValid()) {
        conditions << u"时间 < ?"_s;
        // Adding one day makes the last day inclusive, because every time on that day sorts below
        // the next day's yyyy-MM-dd text.
        params << filter.to.addDays(1).toString(u"yyyy-MM-dd"_s);
    }
    if (!filter.operatorName.isEmpty()) {
        conditions << u"操作员 = ?"_s;
        params << filter.operatorName;
    }
    if (!filter.table.isEmpty()) {
        conditions << u"表名 = ?"_s;
        params << filter.table;
    }
    if (!filter.employee.isEmpty()) {
        // The employee text goes through likeContains and is matched with a backslash as escape,
        // so it stays literal as Filter describes.
        conditions << u"职工 LIKE ? ESCAPE '\\'"_s;
        params << conn::likeContains(filter.employee);
    }
    const QString where = conditions.isEmpty() ? QString() : u" WHERE "_s + conditions.join(u" AND "_s);
    return {kSelect + where + u" ORDER BY rzid"_s, params};
}

// An entry as stored, for copying it into another database.
struct StoredEntry {
    qint64 rowId;
    QVariantList values; // 时间, 操作员, 机器, 表名, 键, zgid, 职工, 动作, 内容
};
const QString kStoredColumns = u"时间, 操作员, 机器, 表名, 键, zgid, 职工, 动作, 内容"_s;

QList<StoredEntry> storedEntries(conn::Connection& cn)
{
    QList<StoredEntry> entries;
    cn.stream(u"SELECT rzid, %1 FROM 审计日志 ORDER BY rzid"_s.arg(kStoredColumns), {}, [&](const conn::StreamRow& row) {
        // Column 0 is rzid; the remaining columns are kept in kStoredColumns order so they can be
        // inserted again unchanged.
        StoredEntry entry{row.integer(0), {}};
        for (int i = 1; i < row.columnCount(); ++i)
            entry.values << row.value(i);
        entries << entry;
    });
    return entries;
}

QString timeOf(const StoredEntry& entry)
{
    return entry.values.at(0).toString();
}

// Two entries are the same when they say the same: time, operator, machine, table, key, action
// and content (the employee follows from the key).
QString identityOf(const StoredEntry& entry)
{
    QStringList parts;
    // These indices into kStoredColumns order skip 5 (zgid) and 6 (职工).
    for (int i : {0, 1, 2, 3, 4, 7, 8})
        parts << entry.values.at(i).toString();
    return parts.join(QChar(0x1f));
}

QStringList distinct(const QString& column)
{
    conn::Session cn;
    if (!cn->hasTable(tableName()))
        return {};
    // The column is one of the program's own names, never outside text.
    return cn->texts(u"SELECT DISTINCT %1 FROM 审计日志 ORDER BY %1"_s.arg(column));
}

} // namespace

QString tableName()
{
    return u"审计日志"_s;
}

void setOperator(const QString& name)
{
    g_operator = name;
}

QString currentOperator()
{
    return g_operator;
}

QString machineName()
{
    return QSysInfo::machineHostName();
}

QString actionName(Action action)
{
    switch (action) {
    case Action::Add:
        return u"新增"_s;
    case Action::Change:
        return u"修改"_s;
    case Action::Delete:
        return u"删除"_s;
    case Action::MonthRun:
        return u"发放"_s;
    case Action::Undo:
        return u"撤销"_s;
    case Action::Import:
        return u"导入"_s;
    case Action::Restore:
        return u"还原"_s;
    case Action::Export:
        return u"导出"_s;
    }
    return {};
}

Details& Details::change(const QString& column, const QString& before, const QString& after)
{
    // Equal texts add nothing, so a Details built over unchanged columns stays empty and isEmpty
    // tells the caller there is nothing to log.
    if (before != after)
        m_parts << u"%1：%2 → %3"_s.arg(column, before, after);
    return *this;
}

Details& Details::change(const QString& column, Money before, Money after)
{
    return change(column, before.toString(), after.toString());
}

Details& Details::value(const QString& column, const QString& value)
{
    if (!value.isEmpty())
        m_parts << u"%1：%2"_s.arg(column, value);
    return *this;
}

Details& Details::value(const QString& column, Money value)
{
    return value == Money() ? *this : this->value(column, value.toString());
}

Details& Details::changeOrValue(const QString& column, const QString& before, const QString& after)
{
    // Example: before empty and after "张三" gives "姓名：张三"; when both are empty nothing is added,
    // because value skips empty text.
    if (before.isEmpty() || after.isEmpty())
        return value(column, before.isEmpty() ? after : before);
    return change(column, before, after);
}

Details& Details::note(const QString& text)
{
    m_parts << text;
    return *this;
}

QString Details::text() const
{
    return m_parts.join(u"；"_s);
}

void record(conn::Connection& cn, const Entry& entry)
{
    // A home made before the log existed gets its table with its first entry.
    if (!cn.hasTable(tableName()))
        Schema::createLaterTables(cn);
    cn.execute(u"INSERT INTO 审计日志 (时间, 操作员, 机器, 表名, 键, zgid, 职工, 动作, 内容) "
               u"VALUES (%1, ?, ?, ?, ?, ?, ?, ?, ?)"_s.arg(cn.dialect().localTimeNow()),
               {QDateTime::currentDateTime().offsetFromUtc(), g_operator, machineName(),
                entry.table, entry.key, entry.employeeId, entry.employeeName, actionName(entry.action),
                entry.details});
}

void record(const Entry& entry)
{
    conn::Session cn;
    // The entry gets a transaction of its own, so a failure leaves no partial row behind.
    cn->inTransaction([&] { record(*cn, entry); });
}

void recordExport(const QString& what, const QString& path, const QString& details)
{
    // Example: "清单 X" splits at the first blank into table 清单 and key X; with no blank, left(-1)
    // keeps the whole text and the key is empty.
    const qsizetype blank = what.indexOf(u' ');
    const QString written = u"写入 "_s + QDir::toNativeSeparators(path);
    try {
        record({what.left(blank), blank < 0 ? QString() : what.mid(blank + 1), Action::Export, 0, {},
                details.isEmpty() ? written : details + u"，"_s + written});
    } catch (...) {
        // The written file is removed before the failure is rethrown, so no export file stays on
        // disk without its entry.
        QFile::remove(path);
        throw;
    }
}

qsizetype addMissingEntries(conn::Connection& current, conn::Connection& incoming)
{
    // A current database without a log has nothing to carry over; an incoming one without a log
    // gets the table first.
    if (!current.hasTable(tableName()))
        return 0;
    if (!incoming.hasTable(tableName()))
        Schema::createLaterTables(incoming);
    const QList<StoredEntry> kept = storedEntries(incoming);
    QHash<QString, int> keptCount; // an entry may stand twice (two changes in one second)
    for (const StoredEntry& entry : kept)
        ++keptCount[identityOf(entry)];
    QList<StoredEntry> missing;
    for (const StoredEntry& entry : storedEntries(current)) {
        const auto found = keptCount.find(identityOf(entry));
        // Each kept copy cancels one current entry, so an entry standing twice in current but once
        // in incoming is added once.
        if (found != keptCount.end() && *found > 0)
            --*found;
        else
            missing << entry;
    }
    if (missing.isEmpty())
        return 0;
    // The kept entries from the first one a missing entry precedes in time are written again, after
    // it; those before keep their place and key.
    qsizetype next = 0;
    // Times are compared as text; next stops at the first kept entry strictly later than the
    // earliest missing one.
    while (next < kept.size() && timeOf(kept.at(next)) <= timeOf(missing.first()))
        ++next;
    if (next < kept.size())
        incoming.execute(u"DELETE FROM 审计日志 WHERE rzid >= ?"_s, {kept.at(next).rowId});
    conn::Prepared insert(incoming, u"INSERT INTO 审计日志 (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s.arg(kStoredColumns));
    for (qsizetype added = 0; next < kept.size() || added < missing.size();) {
        // A two-way merge by time in which a missing entry is taken only when strictly earlier, so
        // on equal times the kept one goes first. Example: kept times 1 and 3 with missing 2 keeps
        // 1, then writes 2 and 3.
        const bool takeMissing =
            added < missing.size() && (next == kept.size() || timeOf(missing.at(added)) < timeOf(kept.at(next)));
        insert.run(takeMissing ? missing.at(added++).values : kept.at(next++).values);
    }
    return missing.size();
}

const QStringList& headers()
{
    static const QStringList names{u"时间"_s, u"操作员"_s, u"机器"_s, u"表"_s,
                                   u"键"_s,   u"职工"_s,   u"动作"_s, u"内容"_s};
    return names;
}

TextTableModel::Rows entries(const Filter& filter)
{
    {
        conn::Session cn;
        // The session lives only for the table check; the filtered query itself is run by
        // TextTableModel::read.
        if (!cn->hasTable(tableName()))
            return {};
    }
    return TextTableModel::read(queryOf(filter), {1, 2, 3, 4, 5, 6, 7, 8}, 0);
}

void streamEntries(const Filter& filter, const std::function<void(const QStringList&)>& each)
{
    conn::Session cn;
    if (!cn->hasTable(tableName()))
        return;
    const conn::Query query = queryOf(filter);
    QStringList texts;
    cn->stream(query.sql, query.params, [&](const conn::StreamRow& row) {
        // The list is cleared and refilled for each row, so each must copy it if it keeps it after
        // the call.
        texts.clear();
        for (int column = 1; column <= kColumns; ++column)
            texts << row.text(column);
        each(texts);
    });
}

QStringList operatorsInLog()
{
    return distinct(u"操作员"_s);
}

QStringList tablesInLog()
{
    return distinct(u"表名"_s);
}

} // namespace AuditLog
