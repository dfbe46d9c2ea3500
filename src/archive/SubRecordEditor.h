/*
 * Declares the editor for an employee's sub-records, which works for any SubRecordKind, and three
 * subclasses that each fix one kind: family, resume or honours.
 */
#pragma once

#include "SubRecordKind.h"
#include "conn.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class TextTableModel;

// Family members, resume entries or honours of any employee: pick the employee, see the entries,
// add and delete them. One dialog, configured by the kind.
class SubRecordEditor : public QDialog {
    Q_OBJECT
public:
    SubRecordEditor(const SubRecordKind& kind, QWidget* parent);
    void LoadEmployeeList();
    void LoadEntryList();
    qint64 chosenEntry() const { return mEntryId; }
    QLineEdit* field(const QString& name) const;

public Q_SLOTS:
    void lvwZGXX_Click();
    void entryList_Click();
    void cmdTJ_Click();
    void cmdSC_Click();
    void cmdCZ_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void normaliseDates();
    void showRefusal(const QString& message);

    // This is a reference to the kind passed to the constructor, so that object must live as long
    // as the dialog.
    const SubRecordKind& m_kind;
    QTableView* lvwZGXX;
    QTableView* m_entryList;
    TextTableModel* m_employees;
    TextTableModel* m_entries;
    QLineEdit* txtCZ;
    QLineEdit* txtBH;
    QLineEdit* txtZGXM;
    QList<QWidget*> m_fields; // the kind's edit fields, in order
    QComboBox* comGX = nullptr;
    QPushButton* cmdSC;
    conn::Query mSql;
    qint64 mZgid = 0;
    // 0 means no entry is chosen; chosenEntry reports this value.
    qint64 mEntryId = 0;
};

class frmJTCY final : public SubRecordEditor {
    Q_OBJECT
public:
    explicit frmJTCY(QWidget* parent = nullptr) : SubRecordEditor(SubRecordKind::family(), parent) {}
};

class frmGRJL final : public SubRecordEditor {
    Q_OBJECT
public:
    explicit frmGRJL(QWidget* parent = nullptr) : SubRecordEditor(SubRecordKind::resume(), parent) {}
};

class frmSHRY final : public SubRecordEditor {
    Q_OBJECT
public:
    explicit frmSHRY(QWidget* parent = nullptr) : SubRecordEditor(SubRecordKind::honours(), parent) {}
};
