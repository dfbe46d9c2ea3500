/*
 * Builds the SQL for the employee master table 基础档案表 and its three sub-record tables, and runs it
 * through conn::Session. kEmployeeColumns ties each column to an Employee member, so inserts,
 * updates, reads, exports and audit details all use one column order; entryTable and entryColumn
 * do the same for sub-records. Each write runs in a transaction together with its AuditLog record,
 * while BulkWriter and EntryWriter reuse statements prepared on a connection the caller supplies.
 */
#include "core/archive/ArchiveDb.h"

#include "core/archive/SubRecordKind.h"
#include "core/audit/AuditLog.h"
#include "core/organisation/OrganisationDb.h"

#include <iterator>

using namespace Qt::StringLiterals;

namespace ArchiveDb {
namespace {

const QString kAll = u"全部"_s;
// This column order fixes the positions that loadList uses: zgid is position 0 and 编号 is position
// 1.
const QString kListHead = u"SELECT zgid, 编号, 姓名, 性别, 职务, 民族, 政治面貌, 出生日期, 职工类型, 单位, 部门, 联系电话, "
                          u"移动电话, 最高学历, 职称, 来源, 用工形式 FROM 基础档案表"_s;
const QString kByNumber = u" ORDER BY 编号 ASC, zgid"_s;
// Declares backslash as the LIKE escape character for the pattern it follows.
const QString kLikeEscape = u" ESCAPE '\\'"_s;
const QString kPickerHead = u"SELECT zgid, 编号, 姓名, 职务, 出生日期 FROM 基础档案表"_s;

QString quotedColumn(const QString& name)
{
    // Wraps a name in double quotes, so it is passed to SQL as a quoted identifier.
    return u'"' + name + u'"';
}

using Field = QString Employee::*;
// Pairs a column name with the Employee member that is read and written for it; Field is a pointer
// to a QString member.
struct EmployeeColumn {
    const char16_t* column;
    Field field;
};

// The master record's columns from 编号 to 像片, in the table's order.
const EmployeeColumn kEmployeeColumns[] = {
    {u"编号", &Employee::number},
    {u"姓名", &Employee::name},
    {u"籍贯", &Employee::nativePlace},
    {u"住址", &Employee::address},
    {u"邮编", &Employee::postcode},
    {u"性别", &Employee::sex},
    {u"婚否", &Employee::maritalStatus},
    {u"健康状况", &Employee::health},
    {u"民族", &Employee::nationality},
    {u"政治面貌", &Employee::politicalStatus},
    {u"身份证号", &Employee::idNumber},
    {u"出生日期", &Employee::birthDate},
    {u"职工类型", &Employee::employeeType},
    {u"单位", &Employee::unit},
    {u"部门", &Employee::department},
    {u"联系电话", &Employee::phone},
    {u"移动电话", &Employee::mobile},
    {u"参加工作", &Employee::workStart},
    {u"入本单位", &Employee::joined},
    {u"曾经学历", &Employee::formerEducation},
    {u"最高学历", &Employee::highestEducation},
    {u"毕业院校", &Employee::school},
    {u"岗位", &Employee::post},
    {u"岗别", &Employee::postClass},
    {u"档次", &Employee::grade},
    {u"职务", &Employee::duty},
    {u"职称", &Employee::title},
    {u"来源", &Employee::source},
    {u"用工形式", &Employee::employmentForm},
    {u"合同开始日", &Employee::contractStart},
    {u"合同终止日", &Employee::contractEnd},
    {u"备注", &Employee::remark},
    {u"建档人", &Employee::creator},
    {u"像片", &Employee::photo},
};
// The table has 34 entries, so kExportColumns must be 33, which covers 编号 through 建档人.
static_assert(std::size(kEmployeeColumns) == ArchiveDb::kExportColumns + 1); // the export stops before 像片

// Returns the quoted names of the first count columns, all 34 by default; streamArchive passes
// kExportColumns to leave out 像片.
QStringList employeeColumns(int count = int(std::size(kEmployeeColumns)))
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << quotedColumn(QString::fromUtf16(kEmployeeColumns[i].column));
    return names;
}

// The values come in kEmployeeColumns order and match employeeColumns() position by position, as
// insertStatement and updateEmployee's assignments expect.
QVariantList employeeValues(const Employee& e)
{
    QVariantList values;
    for (const EmployeeColumn& c : kEmployeeColumns)
        values << e.*c.field;
    return values;
}

// The sub-record tables: each kind's table with its own key and employee link.
struct EntryTable {
    QString table;
    QString keyColumn;
    QString linkColumn;
};

// Honours, and any id the switch does not match, fall through to the honours table.
const EntryTable& entryTable(const SubRecordKind& kind)
{
    static const EntryTable family{u"家庭成员表"_s, u"cyid"_s, u"czgid"_s};
    static const EntryTable resume{u"个人简历表"_s, u"jlid"_s, u"jzgid"_s};
    static const EntryTable honours{u"个人荣誉表"_s, u"ryid"_s, u"rzgid"_s};
    switch (kind.id) {
    case SubRecordKind::Id::Family:
        return family;
    case SubRecordKind::Id::Resume:
        return resume;
    case SubRecordKind::Id::Honours:
        break;
    }
    return honours;
}

// The column of an entry's value; the same value has the same column in every table.
QString entryColumn(EntryValue value)
{
    using E = SubRecordEntry;
    // Pointer-to-member pairs are searched one by one; a value missing from this list trips the
    // assertion in debug builds and yields an empty column name.
    static const std::pair<EntryValue, const char16_t*> columns[] = {
        {&E::employeeName, u"职工姓名"}, {&E::memberName, u"成员姓名"}, {&E::relation, u"关系"},
        {&E::workplace, u"所在单位"},    {&E::startDate, u"开始时间"},  {&E::endDate, u"结束时间"},
        {&E::duty, u"职务"},             {&E::witness, u"证明人"},      {&E::awardDate, u"获得时间"},
        {&E::honour, u"所获称号"},       {&E::awardedBy, u"颁发单位"},
    };
    for (const auto& [member, column] : columns)
        if (member == value)
            return quotedColumn(QString::fromUtf16(column));
    Q_ASSERT_X(false, "entryColumn", "a value without a column");
    return {};
}

} // namespace

const QStringList& listHeaders()
{
    // The headers follow the column list that loadList passes: 编号 first, then zgid, then the rest
    // in query order.
    static const QStringList headers{u"编号"_s, u"zgid"_s, u"姓名"_s, u"性别"_s, u"职务"_s, u"民族"_s,
                                     u"政治面貌"_s, u"出生日期"_s, u"职工类型"_s, u"单位"_s, u"部门"_s, u"联系电话"_s,
                                     u"移动电话"_s, u"最高学历"_s, u"职称"_s, u"来源"_s, u"用工形式"_s};
    return headers;
}

conn::Query listOfType(const QString& type)
{
    // Choosing 全部 drops the type filter altogether.
    if (type == kAll)
        return {kListHead + kByNumber, {}};
    return {kListHead + u" WHERE 职工类型 = ?"_s + kByNumber, {type}};
}

conn::Query listByName(const QString& text)
{
    return {kListHead + u" WHERE 姓名 LIKE ?"_s + kLikeEscape + kByNumber, {conn::likeContains(text)}};
}

conn::Query listByNode(const OrgFilter& node, const QString& typePart)
{
    // A partial type matches any type that contains it; for the Company node this is the only
    // condition.
    const QString type = conn::likeContains(typePart);
    const QString typeCondition = u"职工类型 LIKE ?"_s + kLikeEscape;
    switch (node.kind) {
    case OrgFilter::Company:
        return {kListHead + u" WHERE "_s + typeCondition + kByNumber, {type}};
    case OrgFilter::Unit:
        return {kListHead + u" WHERE 单位 = ? AND "_s + typeCondition + kByNumber, {node.unit, type}};
    case OrgFilter::Department:
        return {kListHead + u" WHERE 单位 = ? AND 部门 = ? AND "_s + typeCondition + kByNumber,
                {node.unit, node.department, type}};
    default:
        // Any other node kind yields a default Query.
        return {};
    }
}

QStringList listTables()
{
    return {u"基础档案表"_s};
}

TextTableModel::Rows loadList(const conn::Query& query)
{
    // 编号, then the key (as the engine's text), then the other columns.
    return TextTableModel::read(query, {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0);
}

qint64 employeeCount()
{
    conn::Session cn;
    qint64 count = 0;
    // count(*) returns one row, so count takes its value; count stays 0 only if no row arrives.
    cn->stream(u"SELECT count(*) FROM 基础档案表"_s, {}, [&](const conn::StreamRow& row) { count = row.integer(0); });
    return count;
}

QStringList employeeTypes()
{
    return OrganisationDb::lookupValues(u"职工类型"_s);
}

const QList<EmployeeField>& employeeFields()
{
    // Built once, on the first call, from kEmployeeColumns in table order.
    static const QList<EmployeeField> fields = [] {
        QList<EmployeeField> all;
        for (const EmployeeColumn& c : kEmployeeColumns)
            all.append({QString::fromUtf16(c.column), c.field});
        return all;
    }();
    return fields;
}

QHash<QString, QList<qint64>> numbersInUse()
{
    // Maps each 编号 to every zgid that holds it, so a number held by several employees has a list
    // longer than one.
    QHash<QString, QList<qint64>> numbers;
    conn::Session cn;
    cn->stream(u"SELECT 编号, zgid FROM 基础档案表"_s, {},
               [&](const conn::StreamRow& row) { numbers[row.text(0)].append(row.integer(1)); });
    return numbers;
}

namespace {
QString insertStatement()
{
    const QStringList columns = employeeColumns();
    // There is one placeholder per column, in kEmployeeColumns order, so employeeValues binds
    // directly onto it.
    return u"INSERT INTO 基础档案表 (%1) VALUES (%2)"_s.arg(columns.join(u", "_s),
                                                        QStringList(columns.size(), u"?"_s).join(u", "_s));
}
} // namespace

namespace {
// Only a row whose values differ is written, so an unchanged row keeps its place and counts.
QString bulkUpdateStatement(const QList<int>& fields)
{
    // Each field is an index into kEmployeeColumns: for {1, 5} the statement reads SET 姓名 = ?, 性别
    // = ? WHERE zgid = ? AND (姓名 <> ? OR 性别 <> ?), with the names quoted.
    QStringList assignments, differs;
    for (int field : fields) {
        const QString column = quotedColumn(QString::fromUtf16(kEmployeeColumns[field].column));
        assignments << column + u" = ?"_s;
        differs << column + u" <> ?"_s;
    }
    return u"UPDATE 基础档案表 SET %1 WHERE zgid = ? AND (%2)"_s.arg(assignments.join(u", "_s), differs.join(u" OR "_s));
}
} // namespace

BulkWriter::BulkWriter(conn::Connection& cn, const QList<int>& updatedFields)
    : m_cn(cn), m_fields(updatedFields), m_insert(cn, insertStatement())
{
}

BulkWriter::~BulkWriter() = default;

void BulkWriter::add(const Employee& employee)
{
    m_values.clear(); // keeps its room for the next row
    // Binds every column in insertStatement's order.
    for (const EmployeeColumn& c : kEmployeeColumns)
        m_values << employee.*c.field;
    m_insert.run(m_values);
}

bool BulkWriter::update(qint64 employeeId, const Employee& employee)
{
    // With no fields to update, no statement is prepared, and false reports that nothing was
    // written.
    if (m_fields.isEmpty())
        return false;
    if (!m_update) // prepared once, at the first row to update
        m_update.emplace(m_cn, bulkUpdateStatement(m_fields));
    m_values.clear();
    for (int field : m_fields)
        m_values << employee.*kEmployeeColumns[field].field;
    // The values follow the placeholders: the new values for SET, the key for zgid, then the same
    // values again for the <> comparisons.
    m_values << employeeId;
    for (int field : m_fields)
        m_values << employee.*kEmployeeColumns[field].field;
    // Returns true only when a row changed; a row that already holds these values, or a missing
    // zgid, gives false.
    return m_update->run(m_values) > 0;
}

std::optional<Employee> employee(qint64 employeeId)
{
    conn::Session cn;
    std::optional<Employee> found;
    // The dialect's row-version expression follows the 34 columns, so it is read at position 34.
    cn->stream(u"SELECT %1, %2 FROM 基础档案表 WHERE zgid = ?"_s.arg(employeeColumns().join(u", "_s),
                                                                   cn->dialect().rowVersion()),
               {employeeId}, [&](const conn::StreamRow& row) {
                   Employee e;
                   int position = 0;
                   for (const EmployeeColumn& c : kEmployeeColumns)
                       e.*c.field = row.text(position++);
                   e.version = row.text(position);
                   // found stays empty when no row has this zgid.
                   found = std::move(e);
               });
    return found;
}

bool numberExists(const QString& number)
{
    conn::Session cn;
    bool found = false;
    // LIMIT 1 stops at the first match; found only records that some row arrived.
    cn->stream(u"SELECT 1 FROM 基础档案表 WHERE 编号 = ? LIMIT 1"_s, {number},
               [&](const conn::StreamRow&) { found = true; });
    return found;
}

namespace {
const QString kEmployeeTable = u"基础档案表"_s;

// Every field the record holds, for the log of an added or deleted employee.
AuditLog::Details employeeDetails(const Employee& e)
{
    AuditLog::Details details;
    for (const EmployeeColumn& c : kEmployeeColumns)
        details.value(QString::fromUtf16(c.column), e.*c.field);
    return details;
}

void recordEmployee(conn::Connection& cn, qint64 employeeId, const QString& name, AuditLog::Action action,
                    const AuditLog::Details& details)
{
    // The audit record is keyed by the table name and the zgid as text.
    AuditLog::record(cn, {kEmployeeTable, QString::number(employeeId), action, employeeId, name, details.text()});
}
} // namespace

QString updateEmployee(qint64 employeeId, const Employee& employee)
{
    // Assignments cover all 34 columns, in the order employeeValues binds them.
    QStringList assignments;
    for (const QString& column : employeeColumns())
        assignments << column + u" = ?"_s;
    conn::Session cn;
    QString saved;
    cn->inTransaction([&] {
        const QString gone = u"该职工记录已不存在，可能已被删除。"_s;
        // The stored record is read inside the transaction before the update, both to report a row
        // that has vanished and to compare old and new values for the log.
        const std::optional<Employee> before = ArchiveDb::employee(employeeId);
        if (!before)
            throw conn::DbError(gone);
        // The version read along with the record goes into the update; the text the call returns
        // becomes this function's result.
        saved = cn->updateShownRow(u"基础档案表"_s, u"zgid"_s, assignments.join(u", "_s), employeeValues(employee),
                                   employeeId, employee.version, gone);
        AuditLog::Details details;
        for (const EmployeeColumn& c : kEmployeeColumns)
            details.change(QString::fromUtf16(c.column), (*before).*c.field, employee.*c.field);
        // A save that changed no field leaves no log entry.
        if (!details.isEmpty())
            recordEmployee(*cn, employeeId, employee.name, AuditLog::Action::Change, details);
    });
    return saved;
}

qint64 addEmployee(const Employee& employee)
{
    conn::Session cn;
    qint64 employeeId = 0;
    cn->inTransaction([&] {
        cn->execute(insertStatement(), employeeValues(employee));
        employeeId = cn->lastInsertId(); // before the entry's own key is made
        recordEmployee(*cn, employeeId, employee.name, AuditLog::Action::Add, employeeDetails(employee));
    });
    return employeeId;
}

void deleteEmployee(qint64 employeeId)
{
    conn::Session cn;
    cn->inTransaction([&] {
        const std::optional<Employee> before = ArchiveDb::employee(employeeId);
        // A log entry is written only when a row was deleted and its values had been read
        // beforehand.
        if (cn->execute(u"DELETE FROM 基础档案表 WHERE zgid = ?"_s, {employeeId}) > 0 && before)
            recordEmployee(*cn, employeeId, before->name, AuditLog::Action::Delete, employeeDetails(*before));
    });
}

conn::Query pickerAll()
{
    return {kPickerHead + kByNumber, {}};
}

conn::Query pickerByName(const QString& pattern)
{
    // Matches names that contain pattern anywhere.
    return {kPickerHead + u" WHERE 姓名 LIKE ?"_s + kByNumber, {QString(u'%' + pattern + u'%')}};
}

TextTableModel::Rows loadPicker(const conn::Query& query)
{
    // The picker shows its columns in query order, with zgid as both the first column and the row
    // key.
    return TextTableModel::read(query, {0, 1, 2, 3, 4}, 0);
}

TextTableModel::Rows entries(const SubRecordKind& kind, qint64 employeeId, const QList<EntryValue>& shown)
{
    const EntryTable& t = entryTable(kind);
    // The entry's own key and the employee link come first, so the key is position 0 and every
    // selected column is shown, positions 0 to n−1.
    QStringList selected{quotedColumn(t.keyColumn), quotedColumn(t.linkColumn)};
    for (EntryValue value : shown)
        selected << entryColumn(value);
    const QString sql = u"SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4"_s.arg(
        selected.join(u", "_s), quotedColumn(t.table), quotedColumn(t.linkColumn), quotedColumn(t.keyColumn));
    QList<int> positions;
    for (int i = 0; i < selected.size(); ++i)
        positions << i;
    return TextTableModel::read({sql, {employeeId}}, positions, 0);
}

namespace {
// The entry's columns after the employee's key and 职工姓名, in the kind's field order.
QStringList entryColumns(const SubRecordKind& kind)
{
    QStringList columns;
    for (const SubRecordField& field : kind.fields)
        columns << entryColumn(field.value);
    return columns;
}

QString entryInsert(const SubRecordKind& kind)
{
    const EntryTable& t = entryTable(kind);
    // Column order is the link, then 职工姓名, then the kind's fields, which matches entryValues.
    const QStringList columns =
        QStringList{quotedColumn(t.linkColumn), entryColumn(&SubRecordEntry::employeeName)} + entryColumns(kind);
    return u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(quotedColumn(t.table), columns.join(u", "_s),
                                                  QStringList(columns.size(), u"?"_s).join(u", "_s));
}

QVariantList entryValues(const SubRecordKind& kind, const SubRecordEntry& entry)
{
    QVariantList values{entry.employeeId, entry.employeeName};
    for (const SubRecordField& field : kind.fields)
        values << entry.*field.value;
    return values;
}
} // namespace

void addEntry(const SubRecordKind& kind, const SubRecordEntry& entry)
{
    const EntryTable& t = entryTable(kind);
    AuditLog::Details details;
    // The details are gathered before the transaction, under each field's heading.
    for (const SubRecordField& field : kind.fields)
        details.value(kind.headingOf(field.value), entry.*field.value);
    conn::Session cn;
    cn->inTransaction([&] {
        cn->execute(entryInsert(kind), entryValues(kind, entry));
        // The id is read right after the insert, so the log names the new entry's key.
        const qint64 entryId = cn->lastInsertId();
        AuditLog::record(*cn, {t.table, QString::number(entryId), AuditLog::Action::Add, entry.employeeId,
                               entry.employeeName, details.text()});
    });
}

QHash<QString, QList<NumberHolder>> holdersOfNumbers()
{
    QHash<QString, QList<NumberHolder>> holders;
    conn::Session cn;
    // Works like numbersInUse, but keeps each holder's name along with the zgid.
    cn->stream(u"SELECT 编号, zgid, 姓名 FROM 基础档案表"_s, {}, [&](const conn::StreamRow& row) {
        holders[row.text(0)].append({row.integer(1), row.text(2)});
    });
    return holders;
}

EntryWriter::EntryWriter(conn::Connection& cn, const SubRecordKind& kind)
    : m_kind(kind), m_insert(cn, entryInsert(kind))
{
    const EntryTable& t = entryTable(kind);
    // Loads every existing entry of this kind once, so add can skip duplicates without a query per
    // row; row position 0 is the link and the fields start at 1.
    cn.stream(u"SELECT %1, %2 FROM %3"_s.arg(quotedColumn(t.linkColumn), entryColumns(kind).join(u", "_s),
                                             quotedColumn(t.table)),
              {}, [&](const conn::StreamRow& row) {
                  SubRecordEntry held;
                  for (int i = 0; i < kind.fields.size(); ++i)
                      held.*kind.fields.at(i).value = row.text(i + 1);
                  m_held.insert(key(row.integer(0), held));
              });
}

QString EntryWriter::key(qint64 employeeId, const SubRecordEntry& entry) const
{
    // The key text is the employee id followed by each field in kind order, each field preceded by
    // the 0x1f separator: employee 7 with fields A and B gives 7, 0x1f, A, 0x1f, B.
    QString text = QString::number(employeeId);
    for (const SubRecordField& field : m_kind.fields)
        text += u'\x1f' + entry.*field.value;
    return text;
}

bool EntryWriter::add(const SubRecordEntry& entry)
{
    const QString k = key(entry.employeeId, entry);
    // A duplicate, whether already stored or added earlier by this writer, is skipped and reported
    // with false.
    if (m_held.contains(k))
        return false;
    m_insert.run(entryValues(m_kind, entry));
    m_held.insert(k);
    return true;
}

void deleteEntry(const SubRecordKind& kind, qint64 entryId)
{
    const EntryTable& t = entryTable(kind);
    QStringList columns{quotedColumn(t.linkColumn), entryColumn(&SubRecordEntry::employeeName)};
    for (const SubRecordField& field : kind.fields)
        columns << entryColumn(field.value);
    conn::Session cn;
    cn->inTransaction([&] {
        std::optional<AuditLog::Entry> entry;
        // The entry is read before the delete so the log can hold its employee, name and fields;
        // positions 0 and 1 are the link and 职工姓名, and the fields start at 2.
        cn->stream(u"SELECT %1 FROM %2 WHERE %3 = ?"_s.arg(columns.join(u", "_s), quotedColumn(t.table),
                                                          quotedColumn(t.keyColumn)),
                   {entryId}, [&](const conn::StreamRow& row) {
                       AuditLog::Details details;
                       for (int i = 0; i < kind.fields.size(); ++i)
                           details.value(kind.headingOf(kind.fields.at(i).value), row.text(i + 2));
                       entry = AuditLog::Entry{t.table, QString::number(entryId), AuditLog::Action::Delete,
                                               row.integer(0), row.text(1), details.text()};
                   });
        cn->execute(u"DELETE FROM %1 WHERE %2 = ?"_s.arg(quotedColumn(t.table), quotedColumn(t.keyColumn)), {entryId});
        // Nothing is logged when no entry had this key.
        if (entry)
            AuditLog::record(*cn, *entry);
    });
}

void streamArchive(const QString& type, const std::function<void(const conn::StreamRow&)>& each)
{
    const bool all = type == kAll;
    // Exports the first kExportColumns columns, leaving out 像片; choosing 全部 exports every type.
    const QString sql = u"SELECT %1 FROM 基础档案表"_s.arg(employeeColumns(kExportColumns).join(u", "_s)) +
                        (all ? QString() : u" WHERE 职工类型 = ?"_s) + kByNumber;
    conn::Session cn;
    cn->stream(sql, all ? QVariantList{} : QVariantList{type}, each);
}

} // namespace ArchiveDb
