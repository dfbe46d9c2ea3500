#pragma once

#include "core/Connection.h"
#include "core/TextTableModel.h"

#include <QStringList>

#include <optional>

#include "core/organisation/OrgFilter.h"

struct SubRecordKind;

// The statements of the employee archive.
namespace ArchiveDb {

// The browser's list: 编号, then the hidden zgid, then 15 more columns.
const QStringList& listHeaders();
constexpr int kListKeyColumn = 1;
constexpr int kListSexColumn = 3;
conn::Query listOfType(const QString& type); // "全部": everyone
conn::Query listByName(const QString& text);  // part of the name, taken literally
conn::Query listByNode(const OrgFilter& node, const QString& typePart);
TextTableModel::Rows loadList(const conn::Query& query);
qint64 employeeCount();
QStringList employeeTypes();

// An employee's record: the 32 fields from 编号 to 备注 in table order, the operator who last
// saved it and the photo path.
struct Employee {
    QStringList fields;
    QString creator;
    QString photo;
};
std::optional<Employee> employee(qint64 zgid);
bool numberExists(const QString& number);
void updateEmployee(qint64 zgid, const Employee& employee);
qint64 addEmployee(const Employee& employee);
void deleteEmployee(qint64 zgid);
QStringList unitNames();
QStringList departmentsOf(const QString& unit);

// The sub-record dialogs' employee list: zgid hidden, 编号, 姓名, 职务, 出生日期.
conn::Query pickerAll();
conn::Query pickerByName(const QString& pattern); // % and _ in the text act as wildcards
TextTableModel::Rows loadPicker(const conn::Query& query);
// Entries of one employee: key, link, 职工姓名 and the kind's listed (or editor's) columns.
TextTableModel::Rows entries(const SubRecordKind& kind, qint64 zgid, const QStringList& columns);
void addEntry(const SubRecordKind& kind, qint64 zgid, const QString& employeeName, const QStringList& values);
void deleteEntry(const SubRecordKind& kind, qint64 entryId);

// The rows of the archive export, in 编号 order: every column of 基础档案表 from 编号 on, one
// type ("全部": everyone).
void streamArchive(const QString& type, const std::function<void(const conn::StreamRow&)>& each);

} // namespace ArchiveDb
