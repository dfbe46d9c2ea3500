/*
 * Maintains the contribution scheme: one row per item and start month, listed from
 * InsuranceDb::schemeRows. Choosing a row shows it read-only in the edit group; 新增 starts a blank
 * row with m_rowId 0, 修改 unlocks the shown one, and save turns the boxes into a row through
 * typedRow and writes it with InsuranceDb::saveSchemeRow. reloadList marks, per item, the row in
 * force this month and the rows it replaced, and the model's role provider draws them bold and
 * grey. 新方案 copies items into a new month, and 调整缴费基数 opens BaseAdjustmentDialog.
 */
#include "gui/payroll/InsuranceSchemeDialog.h"
#include "ui_InsuranceSchemeDialog.h"

#include "core/TextTableModel.h"
#include "core/payroll/MonthHistory.h"
#include "core/payroll/PayrollDb.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"
#include "gui/payroll/AmountBoxes.h"
#include "gui/payroll/BaseAdjustmentDialog.h"

#include <QAction>
#include <QFont>
#include <QHeaderView>
#include <QInputDialog>
#include <QPalette>
#include <QStyle>
#include <QToolBar>

using namespace Qt::StringLiterals;
using namespace Insurance;

namespace {

const QStringList kHeaders{u"项目"_s,     u"起始月度"_s, u"个人比例%"_s, u"单位比例%"_s, u"个人固定额"_s, u"单位固定额"_s,
                           u"基数下限"_s, u"基数上限"_s, u"舍入"_s,      u"计入"_s,      u"缴费基数"_s};

// Cells in the order of kHeaders; a ceiling that is not set reads 不设, and rounding reads 到
// followed by the step's name and the mode's name.
QStringList textsOf(const SchemeItem& s)
{
    return {s.item,
            QString::number(s.fromMonth),
            rateText(s.personalRate),
            rateText(s.employerRate),
            s.personalFixed.toString(),
            s.employerFixed.toString(),
            s.baseFloor.toString(),
            s.baseCeiling ? s.baseCeiling->toString() : u"不设"_s,
            u"到"_s + InsuranceDb::roundToName(s.roundTo) + InsuranceDb::roundModeName(s.roundMode),
            InsuranceDb::targetText(s.target),
            InsuranceDb::baseKindName(s.base)};
}

} // namespace

InsuranceSchemeDialog::InsuranceSchemeDialog(const QDate& today, QWidget* parent)
    : FormDialog(parent), m_ui(new Ui::InsuranceSchemeDialog), m_today(today)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"InsuranceSchemeDialog"_s, u"社保公积金方案"_s, {});
    m_toolbar = FormParts::captionedToolbar(this);
    // Each action gets an object name that setButtons later finds it by, so a name changed here
    // must change there too.
    auto add = [this](const QString& name, QStyle::StandardPixmap icon, const QString& caption,
                      const std::function<void()>& run) { FormParts::addToolButton(m_toolbar, name, icon, caption, run); };
    add(u"newAction"_s, QStyle::SP_FileDialogNewFolder, u"新增"_s, [this] { startAdding(); });
    add(u"editAction"_s, QStyle::SP_FileDialogDetailedView, u"修改"_s, [this] { startEditing(); });
    add(u"saveAction"_s, QStyle::SP_DialogSaveButton, u"保存"_s, [this] { save(); });
    add(u"deleteAction"_s, QStyle::SP_TrashIcon, u"删除"_s, [this] { remove(); });
    m_toolbar->addSeparator();
    add(u"newSchemeAction"_s, QStyle::SP_FileDialogContentsView, u"新方案"_s, [this] { startNewScheme(); });
    add(u"adjustBasesAction"_s, QStyle::SP_BrowserReload, u"调整缴费基数"_s, [this] { adjustBases(); });
    m_toolbar->addSeparator();
    add(u"closeAction"_s, QStyle::SP_DialogCloseButton, u"退出"_s, [this] { close(); });
    m_ui->layout->insertWidget(0, m_toolbar);

    m_model = new TextTableModel(kHeaders, this);
    // Styles by row key, the scheme rowId: bold for rows in m_inForce, the disabled text colour
    // for rows in m_replaced, defaults otherwise.
    m_model->setRoleProvider([this](const TextTableModel& model, int row, int, int role) -> QVariant {
        const qint64 key = model.keyAt(row);
        if (role == Qt::FontRole && m_inForce.contains(key)) {
            QFont bold = font();
            bold.setBold(true);
            return bold;
        }
        if (role == Qt::ForegroundRole && m_replaced.contains(key))
            return palette().color(QPalette::Disabled, QPalette::Text);
        return {};
    });
    QTableView* list = m_ui->schemeList;
    list->setModel(m_model);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every change of selection, including one made by highlightRow, shows the chosen row through
    // showChosenRow.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &InsuranceSchemeDialog::showChosenRow);
    m_ui->legendLabel->setText(u"粗体为 %1 月执行中的方案，灰色为已被同一项目更晚的方案取代的历史记录。"_s.arg(
        PayrollDb::monthOf(m_today)));

    for (const InsuranceDb::KnownItem& item : InsuranceDb::knownItems())
        m_ui->itemCombo->addItem(item.name);
    // The combos must be filled in the order of the enums they stand for: showRow sets each by
    // int(value) and typedRow reads each back as the enum of its current index.
    m_ui->roundToCombo->addItems(InsuranceDb::roundToNames());
    m_ui->roundModeCombo->addItems(InsuranceDb::roundModeNames());
    m_ui->targetCombo->addItems(InsuranceDb::targetTexts());
    m_ui->baseKindCombo->addItems(InsuranceDb::baseKindNames());
    for (QLineEdit* box : {m_ui->personalFixedEdit, m_ui->employerFixedEdit, m_ui->floorEdit, m_ui->ceilingEdit})
        AmountBox::attach(box, false);
    // textActivated fires only when the clerk picks or enters an item, not when showRow sets the
    // text.
    connect(m_ui->itemCombo, &QComboBox::textActivated, this, &InsuranceSchemeDialog::itemChosen);
    m_ui->fromMonthEdit->setMaximumWidth(m_ui->fromMonthEdit->fontMetrics().horizontalAdvance(u"0000000000"_s) + 12);

    m_ui->editGroup->setEnabled(false);
    // Only 新增 is open until a row is chosen.
    setButtons(true, false, false, false);
    reloadList();
    watchInputs({m_ui->itemCombo, m_ui->fromMonthEdit, m_ui->personalRateEdit, m_ui->employerRateEdit,
                 m_ui->personalFixedEdit, m_ui->employerFixedEdit, m_ui->floorEdit, m_ui->ceilingEdit,
                 m_ui->roundToCombo, m_ui->roundModeCombo, m_ui->targetCombo, m_ui->baseKindCombo});
    resize(twipsSize(13500, 8400));
}

InsuranceSchemeDialog::~InsuranceSchemeDialog() = default;

void InsuranceSchemeDialog::setButtons(bool add, bool edit, bool save, bool remove)
{
    findChild<QAction*>(u"newAction"_s)->setEnabled(add);
    findChild<QAction*>(u"editAction"_s)->setEnabled(edit);
    findChild<QAction*>(u"saveAction"_s)->setEnabled(save);
    findChild<QAction*>(u"deleteAction"_s)->setEnabled(remove);
}

void InsuranceSchemeDialog::reloadList()
{
    // A failed read lists nothing.
    if (!Messages::attempt(this, [&] { m_rows = InsuranceDb::schemeRows(); }))
        m_rows.clear();
    // Per item: the row in force this month, and those before it, which it replaced.
    const int month = PayrollDb::monthOf(m_today).toInt();
    // Picks, per item, the row with the latest start month not after this month; of rows with the
    // same item and month, the later listed one wins through >=.
    QHash<QString, const InsuranceDb::SchemeRow*> current;
    for (const InsuranceDb::SchemeRow& row : m_rows) {
        // operator[] leaves a null entry for an item with no row in force, and found refers to the
        // hash entry, so assigning it stores the choice.
        const InsuranceDb::SchemeRow*& found = current[row.item.item];
        if (row.item.fromMonth <= month && (!found || row.item.fromMonth >= found->item.fromMonth))
            found = &row;
    }
    m_inForce.clear();
    m_replaced.clear();
    // E.g. rows of one item from 202501, 202601 and 202701 with this month 202607: 202601 is in
    // force, 202501 is replaced and 202701 is neither; the pointers stay valid because m_rows is
    // not changed in between.
    for (const InsuranceDb::SchemeRow& row : m_rows) {
        const InsuranceDb::SchemeRow* found = current.value(row.item.item);
        if (found == &row)
            m_inForce.insert(row.rowId);
        else if (found && row.item.fromMonth < found->item.fromMonth)
            m_replaced.insert(row.rowId);
    }
    TextTableModel::Rows rows;
    for (const InsuranceDb::SchemeRow& row : m_rows)
        rows.append(row.rowId, textsOf(row.item));
    m_model->setRows(std::move(rows));
}

// Finds the row by its rowId rather than its position in the table.
void InsuranceSchemeDialog::showChosenRow()
{
    const QModelIndexList chosen = m_ui->schemeList->selectionModel()->selectedRows();
    if (chosen.isEmpty())
        return;
    const qint64 key = m_model->keyAt(chosen.first().row());
    for (const InsuranceDb::SchemeRow& row : std::as_const(m_rows))
        if (row.rowId == key)
            showRow(row);
}

void InsuranceSchemeDialog::showRow(const InsuranceDb::SchemeRow& row)
{
    const SchemeItem& s = row.item;
    // m_rowId is what save writes back to and remove deletes.
    m_rowId = row.rowId;
    m_ui->editGroup->setEnabled(false);
    m_ui->itemCombo->setEditText(s.item);
    m_ui->fromMonthEdit->setText(QString::number(s.fromMonth));
    m_ui->personalRateEdit->setText(rateText(s.personalRate));
    m_ui->employerRateEdit->setText(rateText(s.employerRate));
    m_ui->personalFixedEdit->setText(s.personalFixed.toString());
    m_ui->employerFixedEdit->setText(s.employerFixed.toString());
    m_ui->floorEdit->setText(s.baseFloor.toString());
    // No ceiling shows as 0, which typedRow reads back as no ceiling.
    m_ui->ceilingEdit->setText(s.baseCeiling ? s.baseCeiling->toString() : u"0"_s);
    m_ui->roundToCombo->setCurrentIndex(int(s.roundTo));
    m_ui->roundModeCombo->setCurrentIndex(int(s.roundMode));
    m_ui->targetCombo->setCurrentIndex(int(s.target));
    m_ui->baseKindCombo->setCurrentIndex(int(s.base));
    // Shown read-only: 修改 unlocks it and 删除 removes it, while saving waits for 修改.
    setButtons(true, true, false, true);
    markClean();
}

// Selects the row with that rowId, which through selectionChanged shows it read-only; false when
// the list has no such row.
bool InsuranceSchemeDialog::highlightRow(qint64 rowId)
{
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (m_model->keyAt(r) != rowId)
            continue;
        const QModelIndex index = m_model->index(r, 0);
        m_ui->schemeList->selectionModel()->setCurrentIndex(index,
                                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_ui->schemeList->scrollTo(index);
        return true;
    }
    return false;
}

void InsuranceSchemeDialog::itemChosen(const QString& item)
{
    // A known item brings the salary item it feeds and the base it takes.
    if (const std::optional<InsuranceDb::KnownItem> known = InsuranceDb::knownItem(item)) {
        m_ui->targetCombo->setCurrentIndex(int(known->target));
        m_ui->baseKindCombo->setCurrentIndex(int(known->base));
    }
}

void InsuranceSchemeDialog::startAdding()
{
    // 0 marks that no stored row is shown; remove refuses it and typedRow passes it on as the
    // row's rowId.
    m_rowId = 0;
    // Clearing the selection reaches showChosenRow, which returns on an empty selection and leaves
    // the boxes to be reset here.
    m_ui->schemeList->selectionModel()->clearSelection();
    m_ui->itemCombo->setEditText(QString());
    m_ui->fromMonthEdit->setText(PayrollDb::monthOf(m_today));
    for (QLineEdit* box : {m_ui->personalRateEdit, m_ui->employerRateEdit})
        box->setText(u"0"_s);
    for (QLineEdit* box : {m_ui->personalFixedEdit, m_ui->employerFixedEdit, m_ui->floorEdit, m_ui->ceilingEdit})
        box->setText(u"0"_s);
    m_ui->roundToCombo->setCurrentIndex(0);
    m_ui->roundModeCombo->setCurrentIndex(0);
    m_ui->targetCombo->setCurrentIndex(int(Target::None));
    m_ui->baseKindCombo->setCurrentIndex(int(BaseKind::Social));
    m_ui->editGroup->setEnabled(true);
    setButtons(false, false, true, false);
    markClean();
    m_ui->itemCombo->setFocus();
}

void InsuranceSchemeDialog::startEditing()
{
    m_ui->editGroup->setEnabled(true);
    setButtons(false, false, true, false);
    m_ui->itemCombo->setFocus();
}

// Reads every box, gathering all problems instead of stopping at the first, and focuses the first
// box that had one, or the item combo when the problem came from InsuranceDb::schemeRowProblems.
std::optional<InsuranceDb::SchemeRow> InsuranceSchemeDialog::typedRow()
{
    InsuranceDb::SchemeRow row;
    row.rowId = m_rowId;
    SchemeItem& s = row.item;
    QStringList problems;
    QWidget* first = nullptr;
    auto refuse = [&](QWidget* box, const QString& problem) {
        problems << problem;
        if (!first)
            first = box;
    };
    s.item = m_ui->itemCombo->currentText().trimmed();
    const QString month = m_ui->fromMonthEdit->text();
    if (PayrollDb::isMonth(month))
        s.fromMonth = month.toInt();
    else
        refuse(m_ui->fromMonthEdit, u"起始月度“%1”不是有效的月度（应为四位年份加两位月份，如 202607）。"_s.arg(month));
    const std::tuple<QLineEdit*, QString, int*> rates[] = {{m_ui->personalRateEdit, u"个人比例"_s, &s.personalRate},
                                                           {m_ui->employerRateEdit, u"单位比例"_s, &s.employerRate}};
    for (const auto& [box, field, rate] : rates) {
        if (const std::optional<int> parsed = parseRate(box->text()))
            *rate = *parsed;
        else
            refuse(box, u"%1“%2”应为 0 到 100 之间的百分数，至多两位小数，如 8 或 9.5。"_s.arg(field, box->text()));
    }
    // Fixed amounts and a floor that do not parse become 0 without a problem; a ceiling of 0 or
    // one that does not parse leaves baseCeiling unset, meaning no ceiling.
    s.personalFixed = Money::parse(m_ui->personalFixedEdit->text()).value_or(Money());
    s.employerFixed = Money::parse(m_ui->employerFixedEdit->text()).value_or(Money());
    s.baseFloor = Money::parse(m_ui->floorEdit->text()).value_or(Money());
    if (const Money ceiling = Money::parse(m_ui->ceilingEdit->text()).value_or(Money()); ceiling != Money())
        s.baseCeiling = ceiling;
    s.roundTo = RoundTo(m_ui->roundToCombo->currentIndex());
    s.roundMode = RoundMode(m_ui->roundModeCombo->currentIndex());
    s.target = Target(m_ui->targetCombo->currentIndex());
    s.base = BaseKind(m_ui->baseKindCombo->currentIndex());
    // The check by InsuranceDb runs only once every box passes, and an AppError from it is
    // reported like any other problem.
    if (problems.isEmpty()) {
        try {
            problems = InsuranceDb::schemeRowProblems(row);
        } catch (const AppError& e) {
            problems << e.message();
        }
    }
    if (problems.isEmpty())
        return row;
    Messages::warn(this, u"提示"_s, u"保存失败：\n"_s + problems.join(u'\n'));
    (first ? first : m_ui->itemCombo)->setFocus();
    return std::nullopt;
}

void InsuranceSchemeDialog::save()
{
    const std::optional<InsuranceDb::SchemeRow> row = typedRow();
    if (!row)
        return;
    // m_rowId takes the returned id, so a newly added row can be highlighted after the reload.
    if (!Messages::attempt(this, [&] { m_rowId = InsuranceDb::saveSchemeRow(*row); }, u"保存失败："_s))
        return;
    Messages::info(this, u"提示"_s, u"保存成功！"_s);
    markClean();
    reloadList();
    // Highlighting shows the saved row read-only; when it cannot be found, the edit group is
    // locked here instead.
    if (!highlightRow(m_rowId))
        m_ui->editGroup->setEnabled(false);
    Q_EMIT schemeChanged();
}

void InsuranceSchemeDialog::remove()
{
    // Nothing is deleted while no stored row is shown.
    if (m_rowId == 0)
        return;
    // The question names the item and month from the boxes, which showRow filled from the chosen
    // row.
    const QString question = u"确定要删除“%1”自 %2 起的方案吗？"_s.arg(m_ui->itemCombo->currentText(),
                                                                  m_ui->fromMonthEdit->text());
    if (!Messages::confirmDelete(this, u"提示"_s, question))
        return;
    if (!Messages::attempt(this, [&] { InsuranceDb::deleteSchemeRow(m_rowId); }))
        return;
    m_rowId = 0;
    reloadList();
    m_ui->editGroup->setEnabled(false);
    setButtons(true, false, false, false);
    markClean();
    Q_EMIT schemeChanged();
}

void InsuranceSchemeDialog::startNewScheme()
{
    bool ok = false;
    // Defaults to month 07 of this year; a cancel returns with nothing changed.
    const QString month = QInputDialog::getText(this, u"新方案"_s,
                                                u"新方案的起始月度（四位年份加两位月份，如 202607）：\n"
                                                u"将复制前一个月执行的各项目，再逐项修改比例、基数下限和上限。"_s,
                                                QLineEdit::Normal, QString::number(m_today.year()) + u"07"_s, &ok);
    if (!ok)
        return;
    if (!PayrollDb::isMonth(month)) {
        Messages::warn(this, u"提示"_s, u"起始月度“%1”不是有效的月度（应为四位年份加两位月份，如 202607）。"_s.arg(month));
        return;
    }
    int added = 0;
    if (!Messages::attempt(this, [&] { added = InsuranceDb::startSchemeFrom(month.toInt()); }))
        return;
    reloadList();
    // The list is reloaded either way, but schemeChanged is sent only when items were copied.
    if (added == 0) {
        Messages::warn(this, u"提示"_s,
                       u"%1 月的前一个月没有执行中的方案项目，或各项目自 %1 起已有方案：没有复制任何项目。"_s.arg(month));
        return;
    }
    Messages::info(this, u"提示"_s, u"已自 %1 起复制 %2 个项目，请逐项修改其比例、基数下限和上限。"_s.arg(month).arg(added));
    Q_EMIT schemeChanged();
}

void InsuranceSchemeDialog::adjustBases()
{
    // Modal; the bases it changes are not shown in the scheme list, so nothing here is reloaded
    // afterwards.
    BaseAdjustmentDialog dialog(m_today, this);
    dialog.exec();
}
