#pragma once

#include "gui/BrowserWindow.h"

struct SubRecordKind;

// The employee archive browser: counters, the organisation tree, filters and the employee list.
class EmployeeBrowser final : public BrowserWindow {
    Q_OBJECT
public:
    explicit EmployeeBrowser(const Operator& who, QWidget* parent = nullptr);
    // Reads counters, tree, types and the first list; false (after a message) when the database fails.
    bool load();

public Q_SLOTS:
    void filterByType();
    // After employees were added, changed or deleted: the total, the types and the list read afresh.
    void reloadEmployees();
    void exportToExcel();
    void importFromExcel();

protected Q_SLOTS:
    void searchByName() override;
    void filterByNode(QTreeWidgetItem* node) override;
    void openChosenRow() override;

protected:
    TextTableModel::Rows loadRows(const conn::Query& query) override;
    QStringList shownTables() const override;
    void reloadAll() override;
    QString countText(int rows) const override;

private:
    // 共有职工: every employee, whatever the list shows. Throws conn::DbError.
    void showTotal();
    // The type filter offers the types as they now stand, then 全部; the current choice stays.
    // Throws conn::DbError.
    void refreshTypes();
    void openEditor(qint64 employeeId);
    void openSubRecords(const SubRecordKind& kind);
};
