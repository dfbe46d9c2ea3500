#pragma once

#include "core/Connection.h"
#include "core/Operator.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TextTableModel;

// The employee archive browser: counters, the organisation tree, filters and the employee list.
class EmployeeBrowser final : public QWidget {
    Q_OBJECT
public:
    explicit EmployeeBrowser(const Operator& who, QWidget* parent = nullptr);
    // Reads counters, tree, types and the first list; false (after a message) when the database fails.
    bool load();
    // Runs the list's current statement again.
    void reloadList();
    const conn::Query& currentQuery() const { return m_query; }
    TextTableModel* model() const { return m_model; }

public Q_SLOTS:
    void filterByType();
    void searchByName();
    void filterByNode(QTreeWidgetItem* node);
    void openChosenEmployee();
    void runToolbarButton(QAction* button);
    void exportToExcel();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void openEditor(qint64 employeeId);
    void showFailure(const QString& message);

    Operator m_operator;
    QToolBar* m_toolbar;
    QCheckBox* m_gridLines;
    QComboBox* m_typeFilter;
    QLineEdit* m_nameSearch;
    QPushButton* m_searchButton;
    QLabel* m_totalCount;
    QLabel* m_listedCount;
    QCheckBox* m_expandAll;
    QTreeWidget* m_orgTree;
    QTableView* m_list;
    QLabel* m_busyPanel;
    QWidget* m_sidePanel;
    TextTableModel* m_model;
    conn::Query m_query;
};
