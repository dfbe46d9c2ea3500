#include "core/archive/ArchiveDb.h"

#include "core/archive/SubRecordKind.h"
#include "core/organisation/OrganisationDb.h"

using namespace Qt::StringLiterals;

namespace ArchiveDb {
namespace {

const QString kAll = u"全部"_s;
const QString kListHead = u"SELECT zgid, 编号, 姓名, 性别, 职务, 民族, 政治面貌, 出生日期, 职工类型, 单位, 部门, 联系电话, "
                          u"移动电话, 最高学历, 职称, 来源, 用工形式 FROM 基础档案表"_s;
const QString kByNumber = u" ORDER BY 编号 ASC, zgid"_s;
const QString kLikeEscape = u" ESCAPE '\\'"_s;
const QString kPickerHead = u"SELECT zgid, 编号, 姓名, 职务, 出生日期 FROM 基础档案表"_s;

QString quotedColumn(const QString& name)
{
    return u'"' + name + u'"';
}

} // namespace

const QStringList& listHeaders()
{
    static const QStringList headers{u"编号"_s, u"zgid"_s, u"姓名"_s, u"性别"_s, u"职务"_s, u"民族"_s,
                                     u"政治面貌"_s, u"出生日期"_s, u"职工类型"_s, u"单位"_s, u"部门"_s, u"联系电话"_s,
                                     u"移动电话"_s, u"最高学历"_s, u"职称"_s, u"来源"_s, u"用工形式"_s};
    return headers;
}

conn::Query listOfType(const QString& type)
{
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
        return {};
    }
}

TextTableModel::Rows loadList(const conn::Query& query)
{
    // 编号, then the key (as the engine's text), then the other columns.
    return TextTableModel::read(query, {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0);
}

qint64 employeeCount()
{
    conn::Session cn;
    return cn->read(u"SELECT count(*) AS zgzs FROM 基础档案表"_s).integer(u"zgzs"_s);
}

QStringList employeeTypes()
{
    return OrganisationDb::lookupValues(u"职工类型"_s);
}

std::optional<Employee> employee(qint64 zgid)
{
    conn::Session cn;
    conn::Recordset rs = cn->read(u"SELECT * FROM 基础档案表 WHERE zgid = ?"_s, {zgid});
    if (rs.eof())
        return std::nullopt;
    Employee e;
    for (int position = 1; position <= 32; ++position)
        e.fields << rs.text(position);
    e.creator = rs.text(u"建档人"_s);
    e.photo = rs.text(u"像片"_s);
    return e;
}

bool numberExists(const QString& number)
{
    conn::Session cn;
    return cn->read(u"SELECT 编号 FROM 基础档案表 WHERE 编号 = ? LIMIT 1"_s, {number}).recordCount() > 0;
}

namespace {
void writeEmployee(conn::Recordset& rs, const Employee& e)
{
    for (int position = 1; position <= 32; ++position)
        rs.setValue(position, e.fields.value(position - 1));
    rs.setValue(u"建档人"_s, e.creator);
    rs.setValue(u"像片"_s, e.photo);
    rs.update();
}
} // namespace

void updateEmployee(qint64 zgid, const Employee& employee)
{
    conn::Session cn;
    conn::Recordset rs = cn->openForChange(u"基础档案表"_s, u"zgid = ?"_s, {zgid});
    if (rs.eof())
        throw conn::DbError(u"该职工记录已不存在，可能已被删除。"_s);
    writeEmployee(rs, employee);
}

qint64 addEmployee(const Employee& employee)
{
    conn::Session cn;
    conn::Recordset rs = cn->openForChange(u"基础档案表"_s, u"0"_s);
    rs.addNew();
    writeEmployee(rs, employee);
    return rs.integer(u"zgid"_s);
}

void deleteEmployee(qint64 zgid)
{
    conn::Session cn;
    cn->execute(u"DELETE FROM 基础档案表 WHERE zgid = ?"_s, {zgid});
}

QStringList unitNames()
{
    conn::Session cn;
    conn::Recordset rs = cn->read(u"SELECT 单位名称 FROM 单位设置 GROUP BY 单位名称 ORDER BY min(dwid)"_s);
    QStringList names;
    for (; !rs.eof(); rs.moveNext())
        names << rs.text(0);
    return names;
}

QStringList departmentsOf(const QString& unit)
{
    conn::Session cn;
    conn::Recordset rs =
        cn->read(u"SELECT 部门名称 FROM 单位设置 WHERE 单位名称 = ? AND Root = 1 ORDER BY dwid"_s, {unit});
    QStringList names;
    for (; !rs.eof(); rs.moveNext())
        names << rs.text(0);
    return names;
}

conn::Query pickerAll()
{
    return {kPickerHead + kByNumber, {}};
}

conn::Query pickerByName(const QString& pattern)
{
    return {kPickerHead + u" WHERE 姓名 LIKE ?"_s + kByNumber, {QString(u'%' + pattern + u'%')}};
}

TextTableModel::Rows loadPicker(const conn::Query& query)
{
    return TextTableModel::read(query, {0, 1, 2, 3, 4}, 0);
}

TextTableModel::Rows entries(const SubRecordKind& kind, qint64 zgid, const QStringList& columns)
{
    QStringList selected{quotedColumn(kind.keyColumn), quotedColumn(kind.linkColumn)};
    for (const QString& column : columns)
        selected << quotedColumn(column);
    const QString sql = u"SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4"_s.arg(
        selected.join(u", "_s), quotedColumn(kind.table), quotedColumn(kind.linkColumn), quotedColumn(kind.keyColumn));
    QList<int> positions;
    for (int i = 0; i < selected.size(); ++i)
        positions << i;
    return TextTableModel::read({sql, {zgid}}, positions, 0);
}

void addEntry(const SubRecordKind& kind, qint64 zgid, const QString& employeeName, const QStringList& values)
{
    conn::Session cn;
    conn::Recordset rs = cn->openForChange(kind.table, u"0"_s);
    rs.addNew();
    rs.setValue(kind.linkColumn, zgid);
    rs.setValue(u"职工姓名"_s, employeeName);
    for (int i = 0; i < kind.fields.size(); ++i)
        rs.setValue(kind.fields.at(i).column, values.value(i));
    rs.update();
}

void deleteEntry(const SubRecordKind& kind, qint64 entryId)
{
    conn::Session cn;
    cn->execute(u"DELETE FROM %1 WHERE %2 = ?"_s.arg(quotedColumn(kind.table), quotedColumn(kind.keyColumn)), {entryId});
}

void streamArchive(const QString& type, const std::function<void(const conn::StreamRow&)>& each)
{
    const bool all = type == kAll;
    const QString sql = u"SELECT * FROM 基础档案表"_s + (all ? QString() : u" WHERE 职工类型 = ?"_s) + kByNumber;
    conn::Session cn;
    cn->stream(sql, all ? QVariantList{} : QVariantList{type}, each);
}

} // namespace ArchiveDb
