/*
 * Builds the labour cost window: a toolbar with 统计 and 导出Excel, a year box, and a read-only grid
 * filled from InsuranceDb::labourCost. showYear checks the year and fetches that year's cost into
 * m_cost. Only after that succeeds does it record m_year and rebuild the grid, with one row per
 * unit and a bold 合计 row. exportGrid writes m_cost for m_year, so the file matches the last grid
 * shown, not whatever is typed in the year box. The constructor calls showYear once, so the window
 * opens already filled.
 */
#include "gui/payroll/LabourCostWindow.h"

#include "core/payroll/PayrollDb.h"
#include "export/InsuranceExport.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"
#include "gui/WorkbookViewer.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Makes one right-aligned amount cell. An empty optional gives a blank cell with no tooltip;
// otherwise the text is cost() and the tooltip breaks it into earnings and the employer's share.
QStandardItem* amountItem(const std::optional<InsuranceDb::CostCell>& cell)
{
    auto* item = new QStandardItem(cell ? cell->cost().toString() : QString());
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (cell)
        item->setToolTip(u"应发合计 %1\n单位缴纳社保公积金 %2\n人工成本 %3"_s.arg(
            cell->earnings.toCurrency(), cell->employer.toCurrency(), cell->cost().toCurrency()));
    return item;
}

} // namespace

LabourCostWindow::LabourCostWindow(const QDate& today, QWidget* mainWindow) : QWidget(nullptr, Qt::Window)
{
    FormParts::setUpWindow(this, u"LabourCostWindow"_s, u"人工成本"_s, mainWindow, twipsSize(10365, 7545));

    m_toolbar = FormParts::captionedToolbar(this);
    FormParts::addToolButton(m_toolbar, u"showAction"_s, QStyle::SP_FileDialogListView, u"统计"_s, [this] { showYear(); });
    FormParts::addToolButton(m_toolbar, u"exportAction"_s, QStyle::SP_DialogSaveButton, u"导出Excel"_s,
                             [this] { exportGrid(); });

    auto* yearLabel = new QLabel(u"年度"_s, this);
    m_yearEdit = FormParts::yearEdit(yearLabel, today, this);
    // Pressing Enter in the year box runs the same query as the 统计 button.
    connect(m_yearEdit, &QLineEdit::returnPressed, this, &LabourCostWindow::showYear);
    auto* note = new QLabel(u"人工成本 = 应发合计 + 单位缴纳的社会保险和住房公积金"_s, this);
    note->setObjectName(u"noteLabel"_s);

    m_model = new QStandardItemModel(this);
    m_grid = FormParts::readOnlyGrid(m_model, u"costGrid"_s, u"人工成本表"_s, this);

    auto* top = new QHBoxLayout;
    top->addWidget(m_toolbar);
    top->addWidget(yearLabel);
    top->addWidget(m_yearEdit);
    top->addSpacing(16);
    top->addWidget(note);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    showYear();
}

void LabourCostWindow::showYear()
{
    // A bad year warns and returns before m_cost, m_year or the grid are touched, so the previous
    // result stays shown and exportable.
    if (!PayrollDb::isYear(m_yearEdit->text())) {
        Messages::warn(this, u"提示"_s,
                       u"年度应为四位年份（%1～%2），如：2026"_s.arg(PayrollDb::kFirstYear).arg(PayrollDb::kLastYear));
        m_yearEdit->setFocus();
        return;
    }
    // When attempt returns false the assignment never took effect, so m_cost, m_year and the grid
    // still hold the previous year.
    if (!Messages::attempt(this, [&] { m_cost = InsuranceDb::labourCost(m_yearEdit->text()); }))
        return;
    // m_year is set only after a successful query; exportGrid relies on it being empty until then.
    m_year = m_yearEdit->text();
    m_model->clear();
    // The headings come from InsuranceExport, so the grid has the same columns as the exported
    // workbook.
    m_model->setHorizontalHeaderLabels(InsuranceExport::labourCostHeadings(m_cost));
    // Each row is the unit name, then one cell per entry of cells (a missing one stays blank),
    // then the year's cell last.
    auto addRow = [this](const QString& unit, const std::vector<std::optional<InsuranceDb::CostCell>>& cells,
                         const InsuranceDb::CostCell& year) {
        QList<QStandardItem*> items{new QStandardItem(unit)};
        for (const std::optional<InsuranceDb::CostCell>& cell : cells)
            items << amountItem(cell);
        items << amountItem(year);
        m_model->appendRow(items);
    };
    for (const InsuranceDb::LabourCost::Row& row : m_cost.rows)
        addRow(row.unit, row.cells, row.year);
    // With no unit rows there is no 合计 row, so an empty year shows only the headings.
    if (!m_cost.rows.empty()) {
        // monthTotals is copied into a vector of optionals so the totals row can go through the
        // same addRow as the units.
        std::vector<std::optional<InsuranceDb::CostCell>> totals(m_cost.monthTotals.begin(), m_cost.monthTotals.end());
        addRow(u"合计"_s, totals, m_cost.total);
        QFont bold = m_grid->font();
        bold.setBold(true);
        // Bolds every cell of the last row, which is the 合计 row just appended.
        for (int c = 0; c < m_model->columnCount(); ++c)
            m_model->item(m_model->rowCount() - 1, c)->setFont(bold);
    }
    m_grid->setColumnWidth(0, twips(2000));
}

void LabourCostWindow::exportGrid()
{
    // m_year stays empty until showYear has succeeded once, so nothing can be exported before a
    // query.
    if (m_year.isEmpty()) {
        Messages::warn(this, u"提示"_s, u"请先统计一个年度。"_s);
        return;
    }
    exportAndShow(this, InsuranceExport::labourCostBaseName(m_year), [this](const QString& path, const QDateTime& now) {
        InsuranceExport::writeLabourCost(m_cost, m_year, path, now);
    });
}
