#pragma once

#include "gui/BrowserWindow.h"

// The employee archive browser: counters, the organisation tree, filters and the employee list.
class EmployeeBrowser final : public BrowserWindow {
    Q_OBJECT
public:
    explicit EmployeeBrowser(const Operator& who, QWidget* parent = nullptr);
    // Reads counters, tree, types and the first list; false (after a message) when the database fails.
    bool load();

public Q_SLOTS:
    void filterByType();
    void searchByName() override;
    void filterByNode(QTreeWidgetItem* node) override;
    void openChosenRow() override;
    void runToolbarButton(QAction* button) override;
    void exportToExcel();

protected:
    TextTableModel::Rows loadRows(const conn::Query& query) override;
    QString countText(int rows) const override;

private:
    void openEditor(qint64 employeeId);
};
