#pragma once

#include "core/payroll/PayrollDb.h"

#include <QDate>
#include <QWidget>

class QAction;
class QChartView;
class QLabel;
class QSplitter;
class QStackedWidget;
class QLineEdit;
class QStandardItemModel;
class QTableView;
class QToolBar;

// "分类汇总": the net pay of a year per unit (or per unit and employee) and month, as a grid and as
// a chart of each unit's months; the grid can be exported as shown. It opens on the current year by
// unit; the divider between grid and chart is kept in the home's layout.ini.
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

    QSplitter* splitter() const { return m_splitter; }
    static QString layoutFile();

private:
    void showChart();

    QToolBar* m_toolbar;
    QLineEdit* m_yearEdit;
    QStandardItemModel* m_model;
    QTableView* m_grid;
    QChartView* m_chart;
    QLabel* m_emptyChart;
    QStackedWidget* m_chartArea;
    QSplitter* m_splitter;
    PayrollDb::YearSummary m_summary;
    QString m_year;
    bool m_shown = false;
};
