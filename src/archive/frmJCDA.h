#pragma once

#include "conn.h"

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
class frmJCDA final : public QWidget {
    Q_OBJECT
public:
    explicit frmJCDA(QWidget* parent = nullptr);
    // Reads counters, tree, types and the first list; false (after a message) when the database fails.
    bool load();
    void LoadEmployeeList();
    const conn::Query& currentQuery() const { return mSql; }
    TextTableModel* model() const { return m_model; }

public Q_SLOTS:
    void Combo1_Click();
    void cmdCZ_Click();
    void TreeView1_NodeClick(QTreeWidgetItem* node);
    void ListView1_DblClick();
    void Toolbar1_ButtonClick(QAction* button);
    void exportToExcel();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void openEditor(bool existing, qint64 zgid);
    void showFailure(const QString& message);

    QToolBar* Toolbar1;
    QCheckBox* Check1;
    QComboBox* Combo1;
    QLineEdit* txtCZ;
    QPushButton* cmdCZ;
    QPushButton* cmdSSSSSSX;
    QLabel* labCONUT;
    QLabel* labDQJL;
    QCheckBox* Check2;
    QTreeWidget* TreeView1;
    QTableView* ListView1;
    QLabel* picLOAD;
    QWidget* PicLEFT;
    TextTableModel* m_model;
    conn::Query mSql;
};
