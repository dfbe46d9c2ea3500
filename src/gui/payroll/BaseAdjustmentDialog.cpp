/*
 * Previews and applies a yearly change of every employee's contribution bases. The clerk types an
 * effective month and a year; preview asks InsuranceDb::planAdjustment for a plan, keeps it in
 * m_plan and lists one row per employee through textsOf, and apply hands that same plan to
 * InsuranceDb::applyAdjustment. Any edit to either box drops the kept plan, so apply only writes a
 * plan that matches the boxes as last previewed.
 */
#include "gui/payroll/BaseAdjustmentDialog.h"
#include "ui_BaseAdjustmentDialog.h"

#include "core/TextTableModel.h"
#include "core/payroll/PayrollDb.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"

#include <QHeaderView>

using namespace Qt::StringLiterals;

namespace {

const QStringList kHeaders{u"编号"_s,       u"姓名"_s,       u"单位"_s,         u"发放月数"_s,     u"月平均应发"_s,
                           u"原社保基数"_s, u"新社保基数"_s, u"原公积金基数"_s, u"新公积金基数"_s, u"说明"_s};

// One note for a base that was held at an end of the range, empty when there is no change or it
// was not clipped; e.g. a social base held at the floor gives 社保基数按下限.
QString clipText(const QString& what, const std::optional<InsuranceDb::BaseChange>& change)
{
    if (!change || change->clip == InsuranceDb::Clip::None)
        return {};
    return what + (change->clip == InsuranceDb::Clip::Floor ? u"按下限"_s : u"按上限"_s);
}

// Builds the ten cells in the order of kHeaders; old and new bases are blank for a kind with no
// change, and the notes column joins the zero-months note with any clip notes by a Chinese comma.
QStringList textsOf(const InsuranceDb::Adjustment& a, int year)
{
    auto before = [](const std::optional<InsuranceDb::BaseChange>& c) { return c ? c->before.toString() : QString(); };
    auto after = [](const std::optional<InsuranceDb::BaseChange>& c) { return c ? c->after.toString() : QString(); };
    QStringList notes;
    if (a.monthsPaid == 0)
        notes << u"%1 年无发放记录，基数不变"_s.arg(year);
    for (const QString& note : {clipText(u"社保基数"_s, a.social), clipText(u"公积金基数"_s, a.housingFund)})
        if (!note.isEmpty())
            notes << note;
    return {a.number,           a.name,
            a.unit,             QString::number(a.monthsPaid),
            a.average.toString(), before(a.social),
            after(a.social),    before(a.housingFund),
            after(a.housingFund), notes.join(u"，"_s)};
}

} // namespace

BaseAdjustmentDialog::BaseAdjustmentDialog(const QDate& today, QWidget* parent)
    : QDialog(parent), m_ui(new Ui::BaseAdjustmentDialog)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"BaseAdjustmentDialog"_s, u"调整缴费基数"_s, {});
    // Defaults to month 07 of this year and to last year, e.g. today in 2026 gives 202607 and
    // 2025.
    m_ui->fromMonthEdit->setText(QString::number(today.year()) + u"07"_s);
    m_ui->yearEdit->setText(QString::number(today.year() - 1));
    // Each box is made wide enough for ten digits plus 12 pixels.
    for (QLineEdit* box : {m_ui->fromMonthEdit, m_ui->yearEdit})
        box->setMaximumWidth(box->fontMetrics().horizontalAdvance(u"0000000000"_s) + 12);
    m_model = new TextTableModel(kHeaders, this);
    QTableView* list = m_ui->planList;
    list->setModel(m_model);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list->horizontalHeader()->setStretchLastSection(true);
    // Nothing can be applied until a preview has built a plan.
    m_ui->applyButton->setEnabled(false);
    connect(m_ui->previewButton, &QPushButton::clicked, this, &BaseAdjustmentDialog::preview);
    connect(m_ui->applyButton, &QPushButton::clicked, this, &BaseAdjustmentDialog::apply);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited fires only on the clerk's typing, not on the setText calls above, so the defaults
    // do not count as an edit.
    connect(m_ui->fromMonthEdit, &QLineEdit::textEdited, this, &BaseAdjustmentDialog::choiceEdited);
    connect(m_ui->yearEdit, &QLineEdit::textEdited, this, &BaseAdjustmentDialog::choiceEdited);
    // Enter in either box previews; it never adjusts.
    connect(m_ui->fromMonthEdit, &QLineEdit::returnPressed, this, &BaseAdjustmentDialog::preview);
    connect(m_ui->yearEdit, &QLineEdit::returnPressed, this, &BaseAdjustmentDialog::preview);
    resize(twipsSize(13500, 7500));
}

BaseAdjustmentDialog::~BaseAdjustmentDialog() = default;

void BaseAdjustmentDialog::choiceEdited()
{
    // What is shown no longer answers the boxes: it must be previewed again before it is applied.
    m_plan.reset();
    m_ui->applyButton->setEnabled(false);
}

void BaseAdjustmentDialog::preview()
{
    // Starts from a dropped plan and an empty table, so every early return below leaves apply
    // disabled.
    choiceEdited();
    m_model->clear();
    m_ui->summaryLabel->clear();
    const QString month = m_ui->fromMonthEdit->text();
    const QString year = m_ui->yearEdit->text();
    if (!PayrollDb::isMonth(month)) {
        Messages::warn(this, u"提示"_s, u"起始月度“%1”不是有效的月度（应为四位年份加两位月份，如 202607）。"_s.arg(month));
        m_ui->fromMonthEdit->setFocus();
        return;
    }
    if (!PayrollDb::isYear(year)) {
        Messages::warn(this, u"提示"_s, u"上年度“%1”不是有效的年度（应为四位年份，如 2025）。"_s.arg(year));
        m_ui->yearEdit->setFocus();
        return;
    }
    // When the attempt fails, m_plan stays empty from the reset above and the table stays cleared.
    if (!Messages::attempt(this, [&] { m_plan = InsuranceDb::planAdjustment(month.toInt(), year.toInt()); }))
        return;
    TextTableModel::Rows rows;
    for (const InsuranceDb::Adjustment& a : m_plan->rows)
        rows.append(a.employeeId, textsOf(a, m_plan->year));
    m_model->setRows(std::move(rows));
    m_ui->summaryLabel->setText(InsuranceDb::adjustmentSummary(*m_plan));
    // Apply is offered only when the plan would change at least one social or housing fund base.
    m_ui->applyButton->setEnabled(m_plan->social.changed + m_plan->housingFund.changed > 0);
}

void BaseAdjustmentDialog::apply()
{
    // Guards a click that arrives with no plan, e.g. after an edit dropped it.
    if (!m_plan)
        return;
    const QString question = u"确定自 %1 起按预览调整缴费基数吗？\n%2"_s.arg(m_plan->fromMonth).arg(
        InsuranceDb::adjustmentSummary(*m_plan));
    if (!Messages::ask(this, u"提示"_s, question))
        return;
    int changed = 0;
    // On failure the message is prefixed with 调整失败，未做任何改动 and m_plan is kept as previewed.
    if (!Messages::attempt(this, [&] { changed = InsuranceDb::applyAdjustment(*m_plan); }, u"调整失败，未做任何改动："_s))
        return;
    Messages::info(this, u"提示"_s, u"已自 %1 起调整 %2 人的缴费基数。"_s.arg(m_plan->fromMonth).arg(changed));
    Q_EMIT basesChanged();
    // Previewing again replaces the applied plan with one read after the change, so the table and
    // summary show the bases as they now stand.
    preview();
}
