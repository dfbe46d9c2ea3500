#pragma once

#include "core/Connection.h"
#include "core/archive/SubRecordKind.h"

#include "gui/FormDialog.h"

#include <QScopedPointer>

class QComboBox;
class QLineEdit;
class QPushButton;
class TextTableModel;

namespace Ui {
class SubRecordDialog;
}

// Family members, resume entries or honours of any employee: pick the employee, see the entries,
// add and delete them. One dialog, configured by the kind.
class SubRecordDialog final : public FormDialog {
    Q_OBJECT
public:
    SubRecordDialog(const SubRecordKind& kind, QWidget* parent = nullptr);
    ~SubRecordDialog() override;
    void loadEmployees();
    void loadEntries();
    qint64 chosenEntry() const { return m_entryId; }
    QLineEdit* field(const QString& name) const;

public Q_SLOTS:
    void chooseEmployee();
    void chooseEntry();
    void addEntry();
    void deleteEntry();
    void searchByName();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLists();
    // The kind's own fields, two to a row after the employee's; returns the grid cell after them.
    int buildFields();
    // 添加 and 删除 on grid row `row`, after the fields in the tab order.
    void buildButtons(int row);
    // 职工姓名, then the kind's listed values.
    QList<EntryValue> listedValues() const;
    void normaliseDates();
    void showRefusal(const QString& message);

    QScopedPointer<Ui::SubRecordDialog> m_ui;
    const SubRecordKind& m_kind;
    TextTableModel* m_employees;
    TextTableModel* m_entries;
    QList<QWidget*> m_fields; // the kind's edit fields, in order
    QPushButton* m_addButton;
    QPushButton* m_deleteButton;
    conn::Query m_query;
    qint64 m_employeeId = 0;
    qint64 m_entryId = 0;
};
