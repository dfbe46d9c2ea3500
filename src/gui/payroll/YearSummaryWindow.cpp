/*
 * Summarises a year's pay from PayrollDb::summarise as a read-only grid over a chart, held in a
 * vertical splitter inside a top-level window. Toolbar actions are told apart only by their
 * position. summarise checks the year, fetches m_summary, rebuilds the grid model and then the
 * chart, and records m_year and m_shown for exportGrid. The chart groups rows by their first key,
 * so a summary by employee still draws one line per first-key value. The splitter position is read
 * from the layout ini at start and written back on every move.
 */
#include "gui/payroll/YearSummaryWindow.h"

#include "core/ProgramHome.h"
#include "export/PayrollExport.h"
#include "export/WorkbookTemplate.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"
#include "gui/WorkbookViewer.h"

#include <QAction>
#include <QCursor>
#include <QSettings>
#include <QStackedWidget>
#include <QToolTip>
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

// Built with no parent as a separate top-level window; mainWindow is passed only to setUpWindow.
YearSummaryWindow::YearSummaryWindow(const QDate& today, QWidget* mainWindow) : QWidget(nullptr, Qt::Window)
{
    FormParts::setUpWindow(this, u"YearSummaryWindow"_s, u"分类汇总"_s, mainWindow, twipsSize(10365, 7545));

    m_toolbar = FormParts::captionedToolbar(this);
    QStyle* s = style();
    m_toolbar->addSeparator();
    m_toolbar->addAction(s->standardIcon(QStyle::SP_FileDialogDetailedView), u"按职工统计"_s);
    m_toolbar->addAction(s->standardIcon(QStyle::SP_FileDialogListView), u"按单位统计"_s);
    m_toolbar->addSeparator();
    m_toolbar->addAction(s->standardIcon(QStyle::SP_DialogSaveButton), u"导出Excel"_s);
    connect(m_toolbar, &QToolBar::actionTriggered, this, &YearSummaryWindow::runToolbarButton);

    auto* yearLabel = new QLabel(u"年度"_s, this);
    m_yearEdit = FormParts::yearEdit(yearLabel, today, this);

    m_model = new QStandardItemModel(this);
    m_grid = FormParts::readOnlyGrid(m_model, u"summaryGrid"_s, u"汇总表"_s, this);

    m_chart = new QChartView(this);
    m_chart->setObjectName(u"summaryChart"_s);
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_emptyChart = new QLabel(this);
    m_emptyChart->setObjectName(u"emptyChart"_s);
    m_emptyChart->setAlignment(Qt::AlignCenter);
    m_emptyChart->setStyleSheet(u"color: #666; font-size: 14pt;"_s);
    // The stack holds the chart and a text label; showChart switches to the label when the summary
    // has no rows.
    m_chartArea = new QStackedWidget(this);
    m_chartArea->addWidget(m_chart);
    m_chartArea->addWidget(m_emptyChart);
    m_chartArea->setMinimumHeight(160);

    auto* top = new QHBoxLayout;
    top->addWidget(m_toolbar);
    top->addWidget(yearLabel);
    top->addWidget(m_yearEdit);
    top->addStretch();
    // The grid above, the chart below, each with a real share; where the clerk puts the divider is
    // kept for the next time.
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(u"summarySplitter"_s);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(m_grid);
    m_splitter->addWidget(m_chartArea);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);
    // restoreState fails on a missing or empty value, as on the first run, and the two panes then
    // get equal shares.
    QSettings layoutSettings(layoutFile(), QSettings::IniFormat);
    if (!m_splitter->restoreState(layoutSettings.value(u"summary/splitter"_s).toByteArray()))
        m_splitter->setSizes({1, 1});
    // The state is saved on each move rather than when the window closes, so it persists however
    // the window ends.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        QSettings settings(layoutFile(), QSettings::IniFormat);
        settings.setValue(u"summary/splitter"_s, m_splitter->saveState());
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(m_splitter, 1);
    // It opens on the current year by unit.
    summarise(false);
}

QString YearSummaryWindow::layoutFile()
{
    return ProgramHome::layoutFile();
}

void YearSummaryWindow::runToolbarButton(QAction* button)
{
    // The index counts every toolbar action, separators included. In the order added above, the
    // two separators take cases 1 and 4, so adding, removing or reordering actions shifts these
    // numbers.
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
    // A bad year changes nothing: the previous grid, chart and m_year stay as they were.
    if (!PayrollDb::isYear(m_yearEdit->text())) {
        Messages::warn(this, u"提示"_s,
                       u"年度应为四位年份（%1～%2），如：2026"_s.arg(PayrollDb::kFirstYear).arg(PayrollDb::kLastYear));
        m_yearEdit->setFocus();
        return;
    }
    // If the fetch fails, the lambda's assignment never happens, so m_summary still matches the
    // grid on screen.
    if (!Messages::attempt(this, [&] { m_summary = PayrollDb::summarise(m_yearEdit->text(), byEmployee); }))
        return;
    // The year is stored only after a successful fetch. An export then names the year actually
    // shown, even if the edit has been changed since.
    m_year = m_yearEdit->text();
    m_shown = true;
    m_model->clear();
    // Columns are the key headings followed by the month labels, matching each row's keys and then
    // its cells.
    m_model->setHorizontalHeaderLabels(m_summary.keyHeadings + m_summary.months);
    for (const PayrollDb::YearSummary::Row& row : m_summary.rows) {
        QList<QStandardItem*> items;
        for (const QString& key : row.keys)
            items << new QStandardItem(key);
        for (const std::optional<Money>& cell : row.cells) {
            // A missing cell shows blank rather than 0.00, so a month with no payment stays
            // distinct from a zero sum.
            auto* item = new QStandardItem(cell ? cell->toString() : QString());
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            items << item;
        }
        m_model->appendRow(items);
    }
    m_grid->setColumnWidth(0, twips(2000));
    // A chart failure is reported on its own; the grid filled above stays.
    Messages::attempt(this, [&] { showChart(); });
}

void YearSummaryWindow::showChart()
{
    // One line per unit: its net pay in each month of the summary, with a point on every month so
    // a single month shows too.
    QMap<QString, std::vector<Money>> units;
    // Sums every row of the same first key into one line. Two employees of one unit with 3,000.00
    // and 2,500.00 in a month give that unit 5,500.00. A missing cell adds nothing, so the month
    // stays zero.
    for (const PayrollDb::YearSummary::Row& row : m_summary.rows) {
        std::vector<Money>& sums = units[row.keys.first()];
        sums.resize(std::size_t(m_summary.months.size()));
        for (std::size_t m = 0; m < row.cells.size(); ++m)
            if (row.cells[m])
                sums[m] += *row.cells[m];
    }
    if (units.isEmpty()) {
        m_emptyChart->setText(u"%1 年度没有发放记录，没有可显示的图表。"_s.arg(m_year));
        m_chartArea->setCurrentWidget(m_emptyChart);
        return;
    }
    m_chartArea->setCurrentWidget(m_chart);
    // Finds the largest sum in cents, starting from 0, so negative sums never raise it.
    qint64 highest = 0;
    for (const std::vector<Money>& sums : std::as_const(units))
        for (const Money sum : sums)
            highest = std::max(highest, sum.cents());
    // Sums of five digits and more in 万元, so the axis never shows long raw figures.
    const bool tenThousands = highest >= 10000 * 100;
    // Sets how many cents one axis unit holds: 100 per 元 or 1,000,000 per 万元. For example,
    // 52,300.00 元 is 5,230,000 cents, plotted at 5.23 and labelled 5.2.
    const double scale = tenThousands ? 1000000.0 : 100.0;
    auto* chart = new QChart;
    chart->setTitle(u"%1 年度各单位每月实发工资（%2）"_s.arg(m_year, tenThousands ? u"万元"_s : u"元"_s));
    auto* months = new QBarCategoryAxis;
    months->append(m_summary.months);
    auto* amounts = new QValueAxis;
    amounts->setLabelFormat(tenThousands ? u"%.1f"_s : u"%.0f"_s);
    amounts->setTitleText(tenThousands ? u"万元"_s : u"元"_s);
    chart->addAxis(months, Qt::AlignBottom);
    chart->addAxis(amounts, Qt::AlignLeft);
    // Colours far apart on the wheel, so neighbouring lines never look alike.
    static const QList<QColor> kColours{QColor(0x1f77b4), QColor(0xd62728), QColor(0x2ca02c), QColor(0xff7f0e),
                                        QColor(0x9467bd), QColor(0x8c564b), QColor(0xe377c2), QColor(0x17becf),
                                        QColor(0xbcbd22), QColor(0x7f7f7f)};
    // Colours cycle through the ten entries. From the eleventh unit on, lines reuse the colours
    // but are dashed.
    int index = 0;
    for (auto it = units.cbegin(); it != units.cend(); ++it, ++index) {
        auto* series = new QLineSeries;
        series->setName(it.key());
        QPen pen(kColours.at(index % kColours.size()));
        pen.setWidth(2);
        if (index >= kColours.size())
            pen.setStyle(Qt::DashLine);
        series->setPen(pen);
        series->setPointsVisible(true);
        series->setMarkerSize(8);
        // This copy is captured by the hover lambda, so the tooltip shows exact cents rather than
        // the scaled point.
        const std::vector<Money> sums = it.value();
        for (std::size_t m = 0; m < sums.size(); ++m)
            series->append(double(m), double(sums[m].cents()) / scale); // drawn only; the grid keeps cents
        chart->addSeries(series);
        series->attachAxis(months);
        series->attachAxis(amounts);
        const QString unit = it.key();
        connect(series, &QLineSeries::hovered, this, [this, unit, sums](const QPointF& point, bool state) {
            // Points sit at x = 0…n-1, one per month, so rounding maps the hovered point to its
            // month. Leaving the point, or an index out of range, hides the tooltip.
            const qsizetype m = qRound(point.x());
            if (!state || m < 0 || m >= m_summary.months.size()) {
                QToolTip::hideText();
                return;
            }
            QToolTip::showText(QCursor::pos(), u"%1\n%2 月\n实发工资 %3"_s.arg(unit, m_summary.months.at(m),
                                                                           sums[std::size_t(m)].toCurrency()));
        });
    }
    // Leaves 10% headroom above the highest sum. When no sum is positive, the range 0…1 still
    // gives a usable axis before applyNiceNumbers rounds it.
    amounts->setRange(0, highest > 0 ? double(highest) / scale * 1.1 : 1);
    amounts->applyNiceNumbers();
    // QChartView::setChart releases the previous chart without deleting it, so whatever chart the
    // view held is deleted here once replaced.
    QChart* old = m_chart->chart();
    m_chart->setChart(chart);
    delete old;
}

void YearSummaryWindow::exportGrid()
{
    // Refuses the export until a summary has succeeded at least once.
    if (!m_shown) {
        Messages::warn(this, u"提示"_s, u"请先选择按职工统计或按单位统计。"_s);
        return;
    }
    // More than one key heading selects the other base name passed to summaryBaseName.
    exportAndShow(this, PayrollExport::summaryBaseName(m_year, m_summary.keyHeadings.size() > 1),
                  [this](const QString& path, const QDateTime& now) {
                      // Writes m_summary and m_year as they stand when the writer runs.
                      PayrollExport::writeSummary(m_summary, m_year, path, now);
                  });
}
