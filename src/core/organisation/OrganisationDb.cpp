/*
 * Reads and changes three tables. 单位设置 holds units (Root 0, with the unit's name repeated as 部门名称)
 * side by side with their departments (Root 1). 参数设置表 holds lookup lists keyed by 项目, and 公司信息
 * holds the company details. Every public function opens its own conn::Session. Each write runs in
 * one inTransaction call together with its AuditLog::record entry, keyed by unit name,
 * unit/department, list name or company name. Deletes and the company update write an entry only
 * when a row was affected or a field changed.
 */
#include "core/organisation/OrganisationDb.h"

#include "core/Connection.h"
#include "core/audit/AuditLog.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace OrganisationDb {
namespace {

// The caller's clause is appended straight after the table name, so it must start with a space.
// Root 0 becomes isUnit.
QList<OrgRow> readOrgRows(const QString& sql)
{
    conn::Session cn;
    QList<OrgRow> rows;
    cn->stream(u"SELECT dwid, 单位名称, 部门名称, Root FROM 单位设置"_s + sql, {}, [&](const conn::StreamRow& row) {
        rows.append({row.integer(0), row.text(1), row.text(2), row.integer(3) == 0});
    });
    return rows;
}

// True as soon as the query yields a row, though the whole result is still streamed.
bool exists(const QString& sql, const QVariantList& params)
{
    conn::Session cn;
    bool found = false;
    cn->stream(sql, params, [&](const conn::StreamRow&) { found = true; });
    return found;
}

QStringList column(const QString& sql, const QVariantList& params = {})
{
    conn::Session cn;
    QStringList values;
    cn->stream(sql, params, [&](const conn::StreamRow& row) { values << row.text(0); });
    return values;
}

const QString kCompanyColumns = u"公司名称, 公司地址, 邮政编码, 负责人, 联系电话, 移动电话"_s;
// This is the lowest rowid, the same row company() reads with ORDER BY rowid LIMIT 1, so the
// update and the read agree on which company row counts.
const QString kFirstCompanyRow = u"rowid = (SELECT min(rowid) FROM 公司信息)"_s;
const QString kUnits = u"单位设置"_s;
const QString kLookups = u"参数设置表"_s;

// The change and its entry in one transaction; the key names the row by what it holds.
void changeAndRecord(const QString& table, const QString& key, AuditLog::Action action, const AuditLog::Details& details,
                     const std::function<void(conn::Connection&)>& change)
{
    conn::Session cn;
    cn->inTransaction([&] {
        change(*cn);
        AuditLog::record(*cn, {table, key, action, 0, {}, details.text()});
    });
}

// Unit "A" gives "A"; department "B" of unit "A" gives "A/B".
QString orgKey(const QString& unit, const QString& name, bool isUnit)
{
    return isUnit ? unit : unit + u'/' + name;
}

AuditLog::Details orgDetails(const QString& unit, const QString& name, bool isUnit)
{
    AuditLog::Details details;
    details.value(u"单位名称"_s, unit);
    // A unit row repeats its own name in 部门名称, so only departments add that field.
    if (!isUnit)
        details.value(u"部门名称"_s, name);
    return details;
}

} // namespace

QList<OrgRow> orgRows()
{
    return readOrgRows(u" ORDER BY dwid"_s);
}

QList<OrgRow> departments()
{
    return readOrgRows(u" WHERE Root = 1 ORDER BY 单位名称 ASC, dwid"_s);
}

QStringList units()
{
    return column(u"SELECT 单位名称 FROM 单位设置 WHERE Root = 0 ORDER BY dwid"_s);
}

QStringList unitNamesInUse()
{
    // Grouping by name and ordering by each group's smallest dwid lists every name once, at its
    // first appearance. This includes units that are named only on department rows.
    return column(u"SELECT 单位名称 FROM 单位设置 GROUP BY 单位名称 ORDER BY min(dwid)"_s);
}

QStringList departmentNamesOf(const QString& unit)
{
    return column(u"SELECT 部门名称 FROM 单位设置 WHERE 单位名称 = ? AND Root = 1 ORDER BY dwid"_s, {unit});
}

bool pairExists(const QString& unit, const QString& name)
{
    return exists(u"SELECT dwid FROM 单位设置 WHERE 单位名称 = ? AND 部门名称 = ?"_s, {unit, name});
}

bool departmentNameExists(const QString& name)
{
    return exists(u"SELECT dwid FROM 单位设置 WHERE 部门名称 = ?"_s, {name});
}

void addUnit(const QString& name)
{
    changeAndRecord(kUnits, name, AuditLog::Action::Add, orgDetails(name, name, true), [&](conn::Connection& cn) {
        cn.execute(u"INSERT INTO 单位设置 (单位名称, 部门名称, Root) VALUES (?, ?, 0)"_s, {name, name});
    });
}

void addDepartment(const QString& unit, const QString& name)
{
    changeAndRecord(kUnits, orgKey(unit, name, false), AuditLog::Action::Add, orgDetails(unit, name, false),
                    [&](conn::Connection& cn) {
                        cn.execute(u"INSERT INTO 单位设置 (单位名称, 部门名称, Root) VALUES (?, ?, 1)"_s, {unit, name});
                    });
}

void deleteRow(qint64 rowId)
{
    conn::Session cn;
    cn->inTransaction([&] {
        std::optional<OrgRow> row;
        // The row is read before it is deleted so the entry can describe what was removed.
        cn->stream(u"SELECT dwid, 单位名称, 部门名称, Root FROM 单位设置 WHERE dwid = ?"_s, {rowId},
                   [&](const conn::StreamRow& r) { row = OrgRow{r.integer(0), r.text(1), r.text(2), r.integer(3) == 0}; });
        // An unknown id, or a delete that removes nothing, leaves no entry.
        if (!row || cn->execute(u"DELETE FROM 单位设置 WHERE dwid = ?"_s, {rowId}) == 0)
            return;
        AuditLog::record(*cn, {kUnits, orgKey(row->unit, row->name, row->isUnit), AuditLog::Action::Delete, 0, {},
                               orgDetails(row->unit, row->name, row->isUnit).text()});
    });
}

bool deleteUnitWithoutDepartments(const QString& unit)
{
    // One statement decides and deletes, so a department added meanwhile is never left without
    // its unit.
    conn::Session cn;
    cn->inTransaction([&] {
        // The subquery counts every row carrying the unit's name, its own row included, so the
        // delete runs only when that count is 1. A unit with two departments counts 3 and stays.
        if (cn->execute(u"DELETE FROM 单位设置 WHERE 单位名称 = ? AND (SELECT count(*) FROM 单位设置 WHERE 单位名称 = ?) = 1"_s,
                        {unit, unit}) > 0)
            AuditLog::record(*cn, {kUnits, unit, AuditLog::Action::Delete, 0, {}, orgDetails(unit, unit, true).text()});
    });
    // Checked after the transaction: true when no row of the unit remains, which also holds for a
    // name that never had any rows.
    bool left = false;
    cn->stream(u"SELECT 1 FROM 单位设置 WHERE 单位名称 = ? LIMIT 1"_s, {unit}, [&](const conn::StreamRow&) { left = true; });
    return !left;
}

QStringList lookupValues(const QString& list)
{
    return column(u"SELECT 值 FROM 参数设置表 WHERE 项目 = ? ORDER BY rowid"_s, {list});
}

void addLookupValue(const QString& list, const QString& value)
{
    changeAndRecord(kLookups, list, AuditLog::Action::Add, AuditLog::Details().value(u"值"_s, value),
                    [&](conn::Connection& cn) {
                        cn.execute(u"INSERT INTO 参数设置表 (项目, 值) VALUES (?, ?)"_s, {list, value});
                    });
}

void deleteLookupValue(const QString& list, const QString& value)
{
    conn::Session cn;
    cn->inTransaction([&] {
        // Removes every row with this list and value, duplicates included, and records one entry
        // only if any row went.
        if (cn->execute(u"DELETE FROM 参数设置表 WHERE 项目 = ? AND 值 = ?"_s, {list, value}) > 0)
            AuditLog::record(*cn, {kLookups, list, AuditLog::Action::Delete, 0, {},
                                   AuditLog::Details().value(u"值"_s, value).text()});
    });
}

QString companyName()
{
    const QStringList names = column(u"SELECT 公司名称 FROM 公司信息 ORDER BY rowid LIMIT 1"_s);
    return names.isEmpty() ? u"公司信息未知"_s : names.first();
}

std::optional<Company> company()
{
    conn::Session cn;
    std::optional<Company> found;
    cn->stream(u"SELECT %1 FROM 公司信息 ORDER BY rowid LIMIT 1"_s.arg(kCompanyColumns), {},
               [&](const conn::StreamRow& row) {
                   found = Company{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), row.text(5)};
               });
    return found;
}

void saveCompany(const Company& details, bool insert)
{
    const QVariantList values{details.name,    details.address, details.postcode,
                              details.manager, details.phone,   details.mobile};
    // Split from the same constant as the SQL, so columns, values and old details line up by
    // index.
    const QStringList columns = kCompanyColumns.split(u", "_s);
    conn::Session cn;
    cn->inTransaction([&] {
        // Unless a new row is forced, the current first row decides between update and insert.
        const std::optional<Company> before = insert ? std::nullopt : company();
        AuditLog::Details changes;
        if (before) {
            const QStringList old{before->name,    before->address, before->postcode,
                                  before->manager, before->phone,   before->mobile};
            for (qsizetype i = 0; i < columns.size(); ++i)
                changes.change(columns.at(i), old.at(i), values.at(i).toString());
            // When change() recorded no difference, neither the UPDATE nor an entry is written.
            if (changes.isEmpty())
                return;
            cn->execute(u"UPDATE 公司信息 SET 公司名称 = ?, 公司地址 = ?, 邮政编码 = ?, 负责人 = ?, 联系电话 = ?, "
                        u"移动电话 = ? WHERE "_s + kFirstCompanyRow,
                        values);
        } else {
            for (qsizetype i = 0; i < columns.size(); ++i)
                changes.value(columns.at(i), values.at(i).toString());
            cn->execute(u"INSERT INTO 公司信息 (%1) VALUES (?, ?, ?, ?, ?, ?)"_s.arg(kCompanyColumns), values);
        }
        // Keyed by the new company name. The action is Change when an earlier row was compared,
        // and Add otherwise.
        AuditLog::record(*cn, {u"公司信息"_s, details.name, before ? AuditLog::Action::Change : AuditLog::Action::Add, 0,
                               {}, changes.text()});
    });
}

} // namespace OrganisationDb
