#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The statements of units and departments, the lookup lists and the company's details.
namespace OrganisationDb {

struct OrgRow {
    qint64 dwid = 0;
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
bool pairExists(const QString& unit, const QString& name);
bool departmentNameExists(const QString& name);
void addUnit(const QString& name);
void addDepartment(const QString& unit, const QString& name);
void deleteRow(qint64 dwid);
// Deletes the unit when its own row is its only row; false (nothing deleted) when it has departments.
bool deleteUnitWithoutDepartments(const QString& unit);

QStringList lookupValues(const QString& list);
void addLookupValue(const QString& list, const QString& value);
void deleteLookupValue(const QString& list, const QString& value);

// The company name, or "公司信息未知" when there is no company row.
QString companyName();
// The six details of the first company row, or nothing when there is none.
std::optional<QStringList> company();
// Writes the six details into the first row, or into a new row when `insert`.
void saveCompany(const QStringList& details, bool insert);

} // namespace OrganisationDb
