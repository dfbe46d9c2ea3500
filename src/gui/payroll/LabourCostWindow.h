#pragma once

#include "core/payroll/InsuranceDb.h"

#include <QDate>
#include <QWidget>

class QLineEdit;
class QStandardItemModel;
class QTableView;
class QToolBar;

// 人工成本: what the staff of each unit cost in each month of a year, 应发合计 plus the employer's
// social insurance and housing fund, with the year's total per unit and a 合计 row, as a grid that
// can be exported as shown. A cell's tooltip shows its two parts. It opens on the current year.
class LabourCostWindow final : public QWidget {
    Q_OBJECT
public:
    explicit LabourCostWindow(const QDate& today, QWidget* mainWindow = nullptr);

    QStandardItemModel* model() const { return m_model; }

public Q_SLOTS:
    void showYear();
    void exportGrid();

private:
    QToolBar* m_toolbar;
    QLineEdit* m_yearEdit;
    QStandardItemModel* m_model;
    QTableView* m_grid;
    InsuranceDb::LabourCost m_cost;
    QString m_year;
};
