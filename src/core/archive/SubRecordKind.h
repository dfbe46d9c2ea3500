#pragma once

#include <QList>
#include <QString>

// One family member, resume entry or honour of an employee; each kind uses its own fields.
struct SubRecordEntry {
    qint64 entryId = 0;    // 0: not stored yet
    qint64 employeeId = 0;
    QString employeeName;  // 职工姓名
    QString memberName;    // 成员姓名 (family)
    QString relation;      // 关系 (family)
    QString workplace;     // 所在单位 (family, resume)
    QString startDate;     // 开始时间 (resume)
    QString endDate;       // 结束时间 (resume)
    QString duty;          // 职务 (resume)
    QString witness;       // 证明人 (resume)
    QString awardDate;     // 获得时间 (honours)
    QString honour;        // 所获称号 (honours)
    QString awardedBy;     // 颁发单位 (honours)
};

using EntryValue = QString SubRecordEntry::*;

// The three kinds of an employee's sub-records: one design, configured per kind.
struct SubRecordField {
    EntryValue value;
    QString objectName;      // of the edit field
    QString label;
    QString heading;         // over its column in the lists
    int maxLength = 0;       // 0: no limit
    QString requiredMessage; // empty: not required
    bool isDate = false;
    bool isRelationBox = false;
};

struct SubRecordKind {
    enum class Id { Family, Resume, Honours };
    Id id;
    QString objectName;    // of the dialog
    QString title;         // 家庭成员 ...
    QString frameCaption;
    QString entryListName; // object name of the entry list
    int heightTwips = 7080;
    QList<SubRecordField> fields;  // in the order they are entered
    QList<EntryValue> listed;      // shown in the dialog's entry list after 职工姓名
    QList<EntryValue> inEditor;    // shown read-only in the employee editor (职工姓名 first)
    QList<int> editorWidths;       // twips

    // The heading over a value in the lists ("职工姓名", "成员姓名" ...).
    QString headingOf(EntryValue value) const;
    // The lists' headings: the two hidden keys, then those of `shown`.
    QStringList headings(const QList<EntryValue>& shown) const;

    static const SubRecordKind& family();
    static const SubRecordKind& resume();
    static const SubRecordKind& honours();
};
