#pragma once

#include "gui/FormDialog.h"

#include <QScopedPointer>

namespace Ui {
class UnitsDialog;
}

// Units and their departments.
class UnitsDialog final : public FormDialog {
    Q_OBJECT
public:
    explicit UnitsDialog(QWidget* parent = nullptr);
    ~UnitsDialog() override;
    void loadDepartments();
    void loadUnits();
    qint64 selectedRowId() const { return m_selectedRowId; }

public Q_SLOTS:
    void chooseDepartment();
    void chooseUnit();
    void addUnitOrDepartment();
    void deleteDepartment();
    void deleteUnit();

Q_SIGNALS:
    // Sent after each unit or department added or deleted, so open organisation trees follow.
    void organisationChanged();

private:
    // Shows a database failure; the dialog stays usable.
    void reportFailure(const QString& message);

    QScopedPointer<Ui::UnitsDialog> m_ui;
    qint64 m_selectedRowId = 0; // dwid of the department row chosen in the list
};
