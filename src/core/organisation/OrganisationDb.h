#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The statements of units and departments, the lookup lists and the company's details.
namespace OrganisationDb {

// A row of the units table: a unit (its own name again as the name) or one of its departments.
struct OrgRow {
    qint64 rowId = 0;
    QString unit;       // 单位名称
    QString name;       // 部门名称 (on a unit row, the unit's name again)
    bool isUnit = false;
};

// Every row in the order the rows were added.
QList<OrgRow> orgRows();
// Department rows ordered by unit name.
QList<OrgRow> departments();
// Unit names in the order the units were added.
QStringList units();
// The unit names of every row, units and departments alike, once each in the order first added.
QStringList unitNamesInUse();
// The department names of a unit in the order they were added.
QStringList departmentNamesOf(const QString& unit);
bool pairExists(const QString& unit, const QString& name);
bool departmentNameExists(const QString& name);
void addUnit(const QString& name);
void addDepartment(const QString& unit, const QString& name);
void deleteRow(qint64 rowId);
// Deletes the unit when its own row is its only row; false (nothing deleted) when it has departments.
bool deleteUnitWithoutDepartments(const QString& unit);

QStringList lookupValues(const QString& list);
void addLookupValue(const QString& list, const QString& value);
void deleteLookupValue(const QString& list, const QString& value);

struct Company {
    QString name;     // 公司名称
    QString address;  // 公司地址
    QString postcode; // 邮政编码
    QString manager;  // 负责人
    QString phone;    // 联系电话
    QString mobile;   // 移动电话
};
// The company name, or "公司信息未知" when there is no company row.
QString companyName();
// The details of the first company row, or nothing when there is none.
std::optional<Company> company();
// Writes the details into the first row, or into a new row when `insert` or when there is none.
void saveCompany(const Company& details, bool insert);

} // namespace OrganisationDb
