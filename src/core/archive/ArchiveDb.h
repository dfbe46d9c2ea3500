#pragma once

#include "core/Connection.h"
#include "core/TextTableModel.h"
#include "core/archive/SubRecordKind.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include "core/organisation/OrgFilter.h"

#include <functional>
#include <optional>


// The statements of the employee archive.
namespace ArchiveDb {

// The browser's list: 编号, then the hidden employee key, then 15 more columns.
const QStringList& listHeaders();
constexpr int kListKeyColumn = 1;
constexpr int kListSexColumn = 3;
conn::Query listOfType(const QString& type); // "全部": everyone
conn::Query listByName(const QString& text);  // part of the name, taken literally
conn::Query listByNode(const OrgFilter& node, const QString& typePart);
TextTableModel::Rows loadList(const conn::Query& query);
QStringList listTables(); // the tables whose rows the list shows
qint64 employeeCount();
QStringList employeeTypes();

// An employee's master record: the 32 fields from 编号 to 备注, the operator who last saved it and
// the photo path (below the program home).
struct Employee {
    QString number;           // 编号
    QString name;             // 姓名
    QString nativePlace;      // 籍贯
    QString address;          // 住址
    QString postcode;         // 邮编
    QString sex;              // 性别
    QString maritalStatus;    // 婚否
    QString health;           // 健康状况
    QString nationality;      // 民族
    QString politicalStatus;  // 政治面貌
    QString idNumber;         // 身份证号
    QString birthDate;        // 出生日期
    QString employeeType;     // 职工类型
    QString unit;             // 单位
    QString department;       // 部门
    QString phone;            // 联系电话
    QString mobile;           // 移动电话
    QString workStart;        // 参加工作
    QString joined;           // 入本单位
    QString formerEducation;  // 曾经学历
    QString highestEducation; // 最高学历
    QString school;           // 毕业院校
    QString post;             // 岗位
    QString postClass;        // 岗别
    QString grade;            // 档次
    QString duty;             // 职务
    QString title;            // 职称
    QString source;           // 来源
    QString employmentForm;   // 用工形式
    QString contractStart;    // 合同开始日
    QString contractEnd;      // 合同终止日
    QString remark;           // 备注
    QString creator;          // 建档人
    QString photo;            // 像片
    QString version;          // the row's version as read (Dialect::rowVersion); empty for a new one
};
// The record's fields from 编号 to 像片 in the table's order: each column's name (the archive
// export's heading) and the member that holds it.
struct EmployeeField {
    QString column;
    QString Employee::*member;
};
const QList<EmployeeField>& employeeFields();
std::optional<Employee> employee(qint64 employeeId);
bool numberExists(const QString& number);
// Saves the employee read as `employee.version`; returns the row's new version. Throws
// conn::DbError when the employee no longer exists, or when another clerk changed the row since it
// was read (nothing is written then).
QString updateEmployee(qint64 employeeId, const Employee& employee);
qint64 addEmployee(const Employee& employee); // the new employee's key
void deleteEmployee(qint64 employeeId);

// Each 编号 the archive holds with the keys of the employees that hold it.
QHash<QString, QList<qint64>> numbersInUse();

// Writes many employees inside the caller's transaction: new ones through one prepared statement,
// and the fields at `updatedFields` (positions in employeeFields()) of existing ones.
class BulkWriter final {
    Q_DISABLE_COPY_MOVE(BulkWriter)
public:
    BulkWriter(conn::Connection& cn, const QList<int>& updatedFields);
    ~BulkWriter();
    void add(const Employee& employee);
    // False when the employee already held these values (nothing written).
    bool update(qint64 employeeId, const Employee& employee);

private:
    conn::Connection& m_cn;
    QList<int> m_fields;
    conn::Prepared m_insert;
    std::optional<conn::Prepared> m_update;
    QVariantList m_values; // the row being written
};

// The sub-record dialogs' employee list: the hidden key, 编号, 姓名, 职务, 出生日期.
conn::Query pickerAll();
conn::Query pickerByName(const QString& pattern); // % and _ in the text act as wildcards
TextTableModel::Rows loadPicker(const conn::Query& query);
// Entries of one employee for a list: the hidden entry key, the hidden employee key, then the
// texts of `shown` (the kind's listed or editor fields).
TextTableModel::Rows entries(const SubRecordKind& kind, qint64 employeeId,
                             const QList<EntryValue>& shown);
void addEntry(const SubRecordKind& kind, const SubRecordEntry& entry);
void deleteEntry(const SubRecordKind& kind, qint64 entryId);

// Each 编号 the archive holds with the key and 姓名 of each employee holding it.
struct NumberHolder {
    qint64 employeeId = 0;
    QString name;
};
QHash<QString, QList<NumberHolder>> holdersOfNumbers();

// Adds many entries of one kind inside the caller's transaction through one prepared statement;
// an entry the employee has already (every value the same) is not added twice.
class EntryWriter final {
    Q_DISABLE_COPY_MOVE(EntryWriter)
public:
    EntryWriter(conn::Connection& cn, const SubRecordKind& kind);
    // False when the employee had the entry already.
    bool add(const SubRecordEntry& entry);

private:
    QString key(qint64 employeeId, const SubRecordEntry& entry) const;
    const SubRecordKind& m_kind;
    conn::Prepared m_insert;
    QSet<QString> m_held;
};

// The rows of the archive export, in 编号 order, one type ("全部": everyone): each row the 33 texts
// of the workbook's columns, 编号 to 建档人, at positions 0 to 32.
constexpr int kExportColumns = 33;
void streamArchive(const QString& type, const std::function<void(const conn::StreamRow&)>& each);

} // namespace ArchiveDb
