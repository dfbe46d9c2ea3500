#include "core/organisation/OrganisationDb.h"

#include "core/Connection.h"

using namespace Qt::StringLiterals;

namespace OrganisationDb {
namespace {

QList<OrgRow> readOrgRows(const QString& sql)
{
    conn::Session cn;
    conn::Recordset rs = cn->read(sql);
    QList<OrgRow> rows;
    rows.reserve(rs.recordCount());
    for (; !rs.eof(); rs.moveNext())
        rows.append({rs.integer(u"dwid"_s), rs.text(u"单位名称"_s), rs.text(u"部门名称"_s), rs.integer(u"Root"_s) == 0});
    return rows;
}

bool exists(const QString& sql, const QVariantList& params)
{
    conn::Session cn;
    return cn->read(sql, params).recordCount() > 0;
}

QStringList column(const QString& sql, const QVariantList& params = {})
{
    conn::Session cn;
    conn::Recordset rs = cn->read(sql, params);
    QStringList values;
    for (; !rs.eof(); rs.moveNext())
        values << rs.text(0);
    return values;
}

} // namespace

QList<OrgRow> orgRows()
{
    return readOrgRows(u"SELECT * FROM 单位设置 ORDER BY dwid"_s);
}

QList<OrgRow> departments()
{
    return readOrgRows(u"SELECT * FROM 单位设置 WHERE Root = 1 ORDER BY 单位名称 ASC, dwid"_s);
}

QStringList units()
{
    return column(u"SELECT 单位名称 FROM 单位设置 WHERE Root = 0 ORDER BY dwid"_s);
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
    conn::Session cn;
    cn->execute(u"INSERT INTO 单位设置 (单位名称, 部门名称, Root) VALUES (?, ?, 0)"_s, {name, name});
}

void addDepartment(const QString& unit, const QString& name)
{
    conn::Session cn;
    cn->execute(u"INSERT INTO 单位设置 (单位名称, 部门名称, Root) VALUES (?, ?, 1)"_s, {unit, name});
}

void deleteRow(qint64 dwid)
{
    conn::Session cn;
    cn->execute(u"DELETE FROM 单位设置 WHERE dwid = ?"_s, {dwid});
}

bool deleteUnitWithoutDepartments(const QString& unit)
{
    conn::Session cn;
    conn::Recordset rs = cn->openForChange(u"单位设置"_s, u"单位名称 = ?"_s, {unit});
    if (rs.recordCount() >= 2)
        return false;
    if (!rs.eof())
        rs.deleteCurrent();
    return true;
}

QStringList lookupValues(const QString& list)
{
    return column(u"SELECT 值 FROM 参数设置表 WHERE 项目 = ? ORDER BY rowid"_s, {list});
}

void addLookupValue(const QString& list, const QString& value)
{
    conn::Session cn;
    cn->execute(u"INSERT INTO 参数设置表 (项目, 值) VALUES (?, ?)"_s, {list, value});
}

void deleteLookupValue(const QString& list, const QString& value)
{
    conn::Session cn;
    cn->execute(u"DELETE FROM 参数设置表 WHERE 项目 = ? AND 值 = ?"_s, {list, value});
}

QString companyName()
{
    conn::Session cn;
    conn::Recordset rs = cn->read(u"SELECT 公司名称 FROM 公司信息"_s);
    if (rs.recordCount() <= 0)
        return u"公司信息未知"_s;
    return rs.text(u"公司名称"_s);
}

std::optional<QStringList> company()
{
    conn::Session cn;
    conn::Recordset rs = cn->read(u"SELECT * FROM 公司信息 ORDER BY rowid LIMIT 1"_s);
    if (rs.eof())
        return std::nullopt;
    QStringList details;
    for (int i = 0; i < 6; ++i)
        details << rs.text(i);
    return details;
}

void saveCompany(const QStringList& details, bool insert)
{
    conn::Session cn;
    conn::Recordset rs = cn->openForChange(u"公司信息"_s, u"rowid = (SELECT min(rowid) FROM 公司信息)"_s);
    if (insert || rs.eof())
        rs.addNew();
    for (int i = 0; i < 6; ++i)
        rs.setValue(i, details.value(i));
    rs.update();
}

} // namespace OrganisationDb
