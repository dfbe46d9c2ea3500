#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The three kinds of an employee's sub-records: one design, configured per kind.
struct SubRecordField {
    QString objectName;      // of the edit field
    QString label;
    int maxLength = 0;       // 0: no limit
    QString column;
    QString requiredMessage; // empty: not required
    bool isDate = false;
    bool isRelationBox = false;
};

struct SubRecordKind {
    QString objectName;    // of the dialog
    QString title;         // 家庭成员 ...
    QString frameCaption;
    QString entryListName; // object name of the entry list
    QString table;
    QString keyColumn;     // cyid ...
    QString linkColumn;    // czgid ...
    int heightTwips = 7080;
    QList<SubRecordField> fields;   // in the order their columns are written
    QStringList listedColumns;      // shown in the dialog's entry list after 职工姓名
    QStringList editorColumns;      // shown read-only in the employee editor (职工姓名 first)
    QList<int> editorWidths;        // twips

    static const SubRecordKind& family();
    static const SubRecordKind& resume();
    static const SubRecordKind& honours();
};
