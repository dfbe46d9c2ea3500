#include "gui/payroll/YearSummaryWindow.h"

#include "export/PayrollExport.h"
#include "export/WorkbookTemplate.h"
#include "gui/Services.h"
#include "gui/Twips.h"
#include "gui/WorkbookViewer.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMap>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValueAxis>

using namespace Qt::StringLiterals;

YearSummaryWindow::YearSummaryWindow(const QDate& today, QWidget* mainWindow) : QWidget(nullptr, Qt::Window)
{
    setObjectName(u"YearSummaryWindow"_s);
    setWindowTitle(u"分类汇总"_s);
    if (mainWindow)
        setWindowIcon(mainWindow->windowIcon());
    resize(twipsSize(10365, 7545));

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(u"toolbar"_s);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QStyle* s = style();
    m_toolbar->addSeparator();
    m_toolbar->addAction(s->standardIcon(QStyle::SP_FileDialogDetailedView), u"按职工统计"_s);
    m_toolbar->addAction(s->standardIcon(QStyle::SP_FileDialogListView), u"按单位统计"_s);
    m_toolbar->addSeparator();
    m_toolbar->addAction(s->standardIcon(QStyle::SP_DialogSaveButton), u"导出Excel"_s);
    connect(m_toolbar, &QToolBar::actionTriggered, this, &YearSummaryWindow::runToolbarButton);

    auto* yearLabel = new QLabel(u"年度"_s, this);
    m_yearEdit = new QLineEdit(today.toString(u"yyyy"_s), this);
    m_yearEdit->setObjectName(u"yearEdit"_s);
    m_yearEdit->setMaxLength(4);
    m_yearEdit->setFixedWidth(m_yearEdit->fontMetrics().horizontalAdvance(u"00000"_s) + 16);
    yearLabel->setBuddy(m_yearEdit);
    m_yearEdit->setAccessibleName(u"年度"_s);

    m_model = new QStandardItemModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(u"summaryGrid"_s);
    m_grid->setAccessibleName(u"汇总表"_s);
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();

    m_chart = new QChartView(this);
    m_chart->setObjectName(u"summaryChart"_s);
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setMinimumHeight(200);

    auto* top = new QHBoxLayout;
    top->addWidget(m_toolbar);
    top->addWidget(yearLabel);
    top->addWidget(m_yearEdit);
    top->addStretch();
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_grid);
    splitter->addWidget(m_chart);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
}

void YearSummaryWindow::runToolbarButton(QAction* button)
{
    switch (m_toolbar->actions().indexOf(button) + 1) {
    case 2:
        summarise(true);
        break;
    case 3:
        summarise(false);
        break;
    case 5:
        exportGrid();
        break;
    default:
        break;
    }
}

void YearSummaryWindow::summarise(bool byEmployee)
{
    if (!PayrollDb::isYear(m_yearEdit->text())) {
        Messages::warn(this, u"提示"_s,
                       u"年度应为四位年份（%1～%2），如：2026"_s.arg(PayrollDb::kFirstYear).arg(PayrollDb::kLastYear));
        m_yearEdit->setFocus();
        return;
    }
    try {
        m_summary = PayrollDb::summarise(m_yearEdit->text(), byEmployee);
    } catch (const conn::DbError& e) {
        Messages::warn(this, u"提示"_s, e.message());
        return;
    }
    m_year = m_yearEdit->text();
    m_shown = true;
    m_model->clear();
    m_model->setHorizontalHeaderLabels(m_summary.keyHeadings + m_summary.months);
    for (const PayrollDb::YearSummary::Row& row : m_summary.rows) {
        QList<QStandardItem*> items;
        for (const QString& key : row.keys)
            items << new QStandardItem(key);
        for (const std::optional<Money>& cell : row.cells) {
            auto* item = new QStandardItem(cell ? cell->toString() : QString());
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            items << item;
        }
        m_model->appendRow(items);
    }
    m_grid->setColumnWidth(0, twips(2000));
    try {
        showChart();
    } catch (const AmountOutOfRange& e) {
        Messages::warn(this, u"提示"_s, e.message());
    }
}

void YearSummaryWindow::showChart()
{
    // One line per unit: its net pay in each month of the summary.
    QMap<QString, std::vector<Money>> units;
    for (const PayrollDb::YearSummary::Row& row : m_summary.rows) {
        std::vector<Money>& sums = units[row.keys.first()];
        sums.resize(m_summary.months.size());
        for (std::size_t m = 0; m < row.cells.size(); ++m)
            if (row.cells[m])
                sums[m] += *row.cells[m];
    }
    auto* chart = new QChart;
    chart->setTitle(u"%1 年度各单位每月实发工资（元）"_s.arg(m_year));
    auto* months = new QBarCategoryAxis;
    months->append(m_summary.months);
    auto* amounts = new QValueAxis;
    amounts->setLabelFormat(u"%.0f"_s);
    chart->addAxis(months, Qt::AlignBottom);
    chart->addAxis(amounts, Qt::AlignLeft);
    double highest = 0;
    for (auto it = units.cbegin(); it != units.cend(); ++it) {
        auto* series = new QLineSeries;
        series->setName(it.key());
        for (std::size_t m = 0; m < it.value().size(); ++m) {
            const double yuan = double(it.value()[m].cents()) / 100.0; // drawn only; the grid keeps cents
            series->append(double(m), yuan);
            highest = std::max(highest, yuan);
        }
        chart->addSeries(series);
        series->attachAxis(months);
        series->attachAxis(amounts);
    }
    amounts->setRange(0, highest > 0 ? highest * 1.1 : 1);
    QChart* old = m_chart->chart();
    m_chart->setChart(chart);
    delete old;
}

void YearSummaryWindow::exportGrid()
{
    if (!m_shown) {
        Messages::warn(this, u"提示"_s, u"请先选择按职工统计或按单位统计。"_s);
        return;
    }
    exportAndShow(this, PayrollExport::summaryBaseName(m_year, m_summary.keyHeadings.size() > 1),
                  [this](const QString& path, const QDateTime& now) {
                      PayrollExport::writeSummary(m_summary, m_year, path, now);
                  });
}
