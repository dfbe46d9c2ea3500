#pragma once

#include "core/payroll/PayrollDb.h"

#include <QDate>
#include <QWidget>

class QAction;
class QChartView;
class QLineEdit;
class QStandardItemModel;
class QTableView;
class QToolBar;

// "分类汇总": the net pay of a year per unit (or per unit and employee) and month, as a grid and as
// a chart of each unit's months; the grid can be exported as shown.
class YearSummaryWindow final : public QWidget {
    Q_OBJECT
public:
    explicit YearSummaryWindow(const QDate& today, QWidget* mainWindow = nullptr);

    const PayrollDb::YearSummary& summary() const { return m_summary; }
    QStandardItemModel* model() const { return m_model; }

public Q_SLOTS:
    void runToolbarButton(QAction* button);
    void summarise(bool byEmployee);
    void exportGrid();

private:
    void showChart();

    QToolBar* m_toolbar;
    QLineEdit* m_yearEdit;
    QStandardItemModel* m_model;
    QTableView* m_grid;
    QChartView* m_chart;
    PayrollDb::YearSummary m_summary;
    QString m_year;
    bool m_shown = false;
};
