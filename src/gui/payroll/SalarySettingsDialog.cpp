/*
 * Lists, searches, adds, edits and deletes standing salary records, with each employee's special
 * deduction, contribution bases and wage-tax settings beside the record. The constructor builds
 * the toolbar, search bar, list and edit area, then lists every record. Choosing a row reaches
 * showRecord through showChosenRecord; it fills the boxes and remembers the record's id, version
 * and employee. 新增 clears the form with id 0, 修改 unlocks the shown record, and save writes the
 * record and its tax data, then searches again and highlights the result. m_salaryRecordId,
 * m_recordEmployee and m_pickedEmployee decide which employee every tax control and save acts on.
 */
#include "gui/payroll/SalarySettingsDialog.h"
#include "ui_SalarySettingsDialog.h"

#include "core/payroll/PayrollDb.h"
#include "core/payroll/TaxDb.h"
#include "export/PayrollExport.h"
#include "export/WorkbookTemplate.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"
#include "gui/WorkbookViewer.h"
#include "gui/payroll/AmountBoxes.h"
#include "gui/payroll/BanksDialog.h"
#include "gui/payroll/DeleteQuestion.h"
#include "gui/payroll/InsuranceBasesBox.h"
#include "gui/payroll/OpeningDialog.h"
#include "gui/payroll/RecordPicker.h"
#include "gui/payroll/SpecialDeductionsDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>

using namespace Qt::StringLiterals;

// An invalid `today` falls back to the system date; the month taken from it drives the
// contribution bases and the tax figures.
SalarySettingsDialog::SalarySettingsDialog(QWidget* parent, const QDate& today)
    : FormDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_ui(new Ui::SalarySettingsDialog)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"SalarySettingsDialog"_s, u"工资设置"_s, twipsSize(11400, 8160));

    // buildToolbar must come first: the search bar puts m_toolbar in the top row, and setButtons
    // finds its actions by object name.
    buildToolbar();
    buildSearchBar();
    m_ui->layout->setStretchFactor(m_ui->bodyScroll, 1);
    // The list takes what the edit area leaves; the dialog is made wide enough for its columns.
    m_ui->body->setStretchFactor(m_ui->listColumn, 1);
    m_ui->body->setStretchFactor(m_ui->editGroup, 0);
    m_ui->editGrid->setColumnStretch(1, 1);
    m_ui->editGrid->setColumnStretch(3, 1);
    // Just wide enough for "..." plus 16 pixels of padding.
    m_ui->pickButton->setFixedWidth(m_ui->pickButton->fontMetrics().horizontalAdvance(u"..."_s) + 16);

    buildList();
    buildEditArea(today.isValid() ? today : QDate::currentDate());
    connect(m_ui->nameEdit, &QLineEdit::textChanged, this, &SalarySettingsDialog::nameChanged);
    connect(m_ui->pickButton, &QPushButton::clicked, this, &SalarySettingsDialog::pickEmployee);

    loadBanks();
    // The form stays locked until 新增 or 修改; only 新增 is offered while nothing is shown.
    m_ui->editGroup->setEnabled(false);
    setButtons(true, false, false, false);
    // m_query holds the search in force, and reloadList reruns it.
    m_query = PayrollDb::allSalaryRecords();
    reloadList();
    // This must follow buildEditArea, since it reads m_special, m_yearlyAllowance and the bases
    // box.
    watchEditInputs();
    // A 19-digit account number shows whole.
    m_ui->accountEdit->setMinimumWidth(m_ui->accountEdit->fontMetrics().horizontalAdvance(u"000000000000000000000"_s) + 12);
    // The bank's list opens when its text is clicked, not only from its arrow.
    m_ui->bankCombo->lineEdit()->installEventFilter(this);
    // Done last, so the column widths set by buildList and the finished edit area count in the
    // size.
    fitTo(FormParts::availableScreenSize(this));
    m_searchEdit->setFocus();
}

// Each action's object name is what setButtons looks it up by, so the names here and there must
// match.
void SalarySettingsDialog::buildToolbar()
{
    m_toolbar = FormParts::captionedToolbar(this);
    auto add = [this](const QString& name, QStyle::StandardPixmap icon, const QString& caption,
                      const std::function<void()>& run) {
        FormParts::addToolButton(m_toolbar, name, icon, caption, run);
    };
    add(u"newAction"_s, QStyle::SP_FileDialogNewFolder, u"新增"_s, [this] { startAdding(); });
    add(u"editAction"_s, QStyle::SP_FileDialogDetailedView, u"修改"_s, [this] { startEditing(); });
    add(u"saveAction"_s, QStyle::SP_DialogSaveButton, u"保存"_s, [this] { save(); });
    add(u"deleteAction"_s, QStyle::SP_TrashIcon, u"删除"_s, [this] { remove(); });
    m_toolbar->addSeparator();
    add(u"banksAction"_s, QStyle::SP_DriveHDIcon, u"银行设置"_s, [this] { openBanks(); });
    add(u"exportAction"_s, QStyle::SP_DialogSaveButton, u"导出Excel"_s, [this] { exportRecords(); });
    add(u"closeAction"_s, QStyle::SP_DialogCloseButton, u"退出"_s, [this] { close(); });
}

void SalarySettingsDialog::buildSearchBar()
{
    auto* searchBar = new QWidget(this);
    m_searchColumn = new QComboBox(searchBar);
    m_searchColumn->setObjectName(u"searchColumn"_s);
    m_searchColumn->setAccessibleName(u"查找项目"_s);
    // The chosen text itself is passed to PayrollDb::salaryRecordsWhere as the field to search.
    m_searchColumn->addItems({u"姓名"_s, u"单位"_s, u"部门"_s});
    m_searchEdit = new QLineEdit(searchBar);
    m_searchEdit->setObjectName(u"searchEdit"_s);
    m_searchEdit->setAccessibleName(u"查找内容"_s);
    auto* searchButton = new QPushButton(u"查"_s, searchBar);
    searchButton->setObjectName(u"searchButton"_s);
    // Return in the search box is wired to search below, so the button is kept from becoming the
    // dialog's default.
    searchButton->setAutoDefault(false);
    auto* searchRow = new QHBoxLayout(searchBar);
    searchRow->setContentsMargins(0, 0, 8, 0);
    searchRow->addWidget(m_searchColumn);
    searchRow->addWidget(m_searchEdit);
    searchRow->addWidget(searchButton);
    auto* top = new QHBoxLayout;
    top->addWidget(m_toolbar);
    top->addStretch();
    top->addWidget(searchBar);
    m_ui->layout->insertLayout(0, top);
    // Kept so that fitTo can count the top row's height.
    m_top = top;
    connect(searchButton, &QPushButton::clicked, this, &SalarySettingsDialog::search);
    connect(m_searchEdit, &QLineEdit::returnPressed, this, &SalarySettingsDialog::search);
}

void SalarySettingsDialog::buildList()
{
    m_model = new TextTableModel(PayrollDb::salaryHeaders(), this);
    QTableView* list = m_ui->salaryList;
    list->setModel(m_model);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
    // Column 0 is 600 twips wide and columns 1 and 2 are hidden. Column 8 is at least 2500 twips,
    // or wider if 19 digits need it.
    list->setColumnWidth(0, twips(600));
    list->setColumnHidden(1, true);
    list->setColumnHidden(2, true);
    list->setColumnWidth(8, std::max(twips(2500), list->fontMetrics().horizontalAdvance(u"0000000000000000000"_s) + 16));
    // Clicking a row that is already selected changes no selection, so this connection alone
    // re-reads that record from the database.
    connect(list, &QTableView::clicked, this, &SalarySettingsDialog::showChosenRecord);
    // The record follows the highlighted row (click or arrow keys). Taking the focus alone moves
    // the list's current row without highlighting it, and changes nothing here.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SalarySettingsDialog::showChosenRecord);
}

void SalarySettingsDialog::buildEditArea(const QDate& today)
{
    m_amounts = new AmountBoxes(this, this);
    connect(m_amounts, &AmountBoxes::changed, this, &SalarySettingsDialog::showTotals);
    // The employee's special additional deduction a month, used when the wage tax is computed.
    auto* specialLabel = new QLabel(u"专项附加扣除"_s, m_ui->editGroup);
    m_special = new QLineEdit(u"0"_s, m_ui->editGroup);
    m_special->setObjectName(u"specialDeductionEdit"_s);
    m_special->setToolTip(u"每月专项附加扣除，计算个税时使用"_s);
    AmountBox::attach(m_special, false);
    FormParts::labelFor(specialLabel, m_special);
    m_ui->editGrid->addWidget(specialLabel, 11, 0);
    m_ui->editGrid->addWidget(m_special, 11, 1);
    addTaxControls(today);
    // The contribution bases below it; what they come to this month beside the four deductions.
    m_bases = new InsuranceBasesBox(today, m_ui->editGroup);
    m_ui->editGrid->addWidget(m_bases, 12, 0, 1, 4);
    m_bases->showComputedBeside(m_ui->editGrid, {m_ui->pensionEdit, m_ui->unemploymentEdit, m_ui->medicalEdit,
                                                 m_ui->housingFundEdit});
    // The request holds one optional per insured deduction, in the order of
    // PayrollDb::kInsuredDeductions, which maps index t to a member of Amounts. An empty optional
    // leaves that amount as typed.
    connect(m_bases, &InsuranceBasesBox::fillRequested, this, [this](const auto& deductions) {
        PayrollDb::Amounts amounts = m_amounts->amounts();
        for (std::size_t t = 0; t < deductions.size(); ++t)
            if (deductions[t])
                amounts.*PayrollDb::kInsuredDeductions.at(t) = *deductions[t];
        m_amounts->setAmounts(amounts);
    });
}

// The named inputs and the bases' own boxes, plus every other editable line edit in the edit
// group. The contains check keeps a box from being watched twice.
void SalarySettingsDialog::watchEditInputs()
{
    QList<QWidget*> inputs = QList<QWidget*>{m_ui->nameEdit, m_ui->bankCombo, m_ui->accountEdit, m_special,
                                             m_yearlyAllowance} +
                             m_bases->inputs();
    for (QLineEdit* box : m_ui->editGroup->findChildren<QLineEdit*>())
        if (!inputs.contains(box) && !box->isReadOnly())
            inputs << box;
    watchInputs(inputs);
}

// Width is the margins, plus the visible columns, the vertical scroll bar and two frames, plus the
// body spacing, the edit area and 4. For example, 9+9 + 700 + 17 + 2 + 6 + 500 + 4 = 1247 pixels.
// Height is the margins, plus the top row, the layout spacing, the edit area and 4. Neither falls
// below 11400 by 8160 twips.
void SalarySettingsDialog::fitTo(const QSize& available)
{
    // Wide enough for every column of the list beside the edit area; never beyond the screen, where
    // the body scrolls below the toolbar.
    FormParts::refreshSizeHints(this);
    const QTableView* list = m_ui->salaryList;
    int columns = 0;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!list->isColumnHidden(c))
            columns += list->columnWidth(c);
    const int listWidth = columns + list->verticalScrollBar()->sizeHint().width() + 2 * list->frameWidth();
    const QMargins margins = m_ui->layout->contentsMargins();
    const QSize edit = m_ui->editGroup->sizeHint();
    const QSize preferred(margins.left() + margins.right() + listWidth + m_ui->body->spacing() + edit.width() + 4,
                          margins.top() + margins.bottom() + m_top->sizeHint().height() + m_ui->layout->spacing() +
                              edit.height() + 4);
    FormParts::fixSizeWithin(this, preferred.expandedTo(twipsSize(11400, 8160)), available);
}

// A press on the bank combo's text opens its list, unless the combo is disabled or the list is
// already open. The event still goes on to the base class, so the line edit gets the click too.
bool SalarySettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->bankCombo->lineEdit() && event->type() == QEvent::MouseButtonPress &&
        m_ui->bankCombo->isEnabled() && !m_ui->bankCombo->view()->isVisible())
        m_ui->bankCombo->showPopup();
    return FormDialog::eventFilter(watched, event);
}

SalarySettingsDialog::~SalarySettingsDialog() = default;

// Arguments are 新增, 修改, 保存, 删除. The patterns used are nothing shown (true,false,false,false), a
// record shown (true,true,false,true) and editing (false,false,true,false).
void SalarySettingsDialog::setButtons(bool add, bool edit, bool save, bool remove)
{
    const std::pair<QString, bool> states[] = {
        {u"newAction"_s, add}, {u"editAction"_s, edit}, {u"saveAction"_s, save}, {u"deleteAction"_s, remove}};
    for (const auto& [name, on] : states)
        m_toolbar->findChild<QAction*>(name)->setEnabled(on);
}

void SalarySettingsDialog::loadBanks()
{
    // On failure the message is shown and the combo keeps no names; typed bank names can still be
    // entered.
    Messages::attempt(this, [&] { m_ui->bankCombo->addItems(PayrollDb::bankNames()); });
    // Without this the first bank would look chosen for every new record.
    m_ui->bankCombo->setCurrentIndex(-1);
}

void SalarySettingsDialog::reloadList()
{
    // On failure the list is emptied rather than left showing rows from an earlier search, and the
    // count then reads 0.
    if (!Messages::attempt(this, [&] { m_model->setRows(PayrollDb::loadSalaryRecords(m_query)); }))
        m_model->clear();
    m_ui->countLabel->setText(u"符合条件记录： %1 条"_s.arg(m_model->rowCount()));
}

void SalarySettingsDialog::search()
{
    m_query = PayrollDb::salaryRecordsWhere(m_searchColumn->currentText(), m_searchEdit->text());
    reloadList();
}

void SalarySettingsDialog::showChosenRecord()
{
    // Single selection gives at most one row. None is selected after startAdding clears the
    // selection; that too emits selectionChanged, and is ignored here.
    const QModelIndexList rows = m_ui->salaryList->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    showRecord(m_model->keyAt(rows.first().row()));
}

// Scans the rows for the key. Selecting the row emits selectionChanged, so showChosenRecord then
// shows the record.
bool SalarySettingsDialog::highlightRecord(qint64 salaryRecordId)
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->keyAt(row) != salaryRecordId)
            continue;
        const QModelIndex index = m_model->index(row, PayrollDb::kSalaryKeyColumn + 2);
        m_ui->salaryList->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_ui->salaryList->scrollTo(index);
        return true;
    }
    return false;
}

void SalarySettingsDialog::showRecord(qint64 salaryRecordId)
{
    std::optional<PayrollDb::SalaryRecord> record;
    // If the read fails, the form keeps what it showed.
    if (!Messages::attempt(this, [&] { record = PayrollDb::salaryRecord(salaryRecordId); }))
        return;
    // Every shown record starts locked; changing it needs 修改 again.
    m_ui->editGroup->setEnabled(false);
    // The record was deleted since the list was read, so the form returns to the nothing-shown
    // state.
    if (!record) {
        Messages::warn(this, u"提示"_s, u"该记录已不存在，可能已被删除。"_s);
        clearBoxes();
        m_salaryRecordId = 0;
        setButtons(true, false, false, false);
        markClean();
        return;
    }
    m_salaryRecordId = salaryRecordId;
    // Kept for save, which sends it back with the record.
    m_version = record->version;
    setButtons(true, true, false, true);
    m_recordEmployee = record->employeeId;
    // The name goes in before duty, unit and department, because its textChanged runs nameChanged,
    // which clears those three.
    m_ui->nameEdit->setText(record->name);
    m_ui->dutyEdit->setText(record->duty);
    m_ui->unitEdit->setText(record->unit);
    m_ui->departmentEdit->setText(record->department);
    m_ui->bankCombo->setEditText(record->bank);
    m_ui->accountEdit->setText(record->account);
    m_amounts->setAmounts(record->amounts);
    Messages::attempt(this, [&] {
        // If this read fails, only the special deduction box keeps its old text; the rest of the
        // record is still shown.
        m_special->setText(PayrollDb::specialDeduction(record->employeeId).toString());
    });
    m_bases->showEmployee(record->employeeId, record->name);
    // This must follow the special deduction above. With declarations by category it replaces that
    // text with this month's total and locks the box.
    showTaxFigures(record->employeeId);
    // Last, so that filling the boxes does not count as a change.
    markClean();
}

// textChanged also fires on setText from code, so showRecord, pickEmployee and clearBoxes all pass
// through here.
void SalarySettingsDialog::nameChanged()
{
    // A changed name drops the employee picked for it.
    m_ui->dutyEdit->clear();
    m_ui->unitEdit->clear();
    m_ui->departmentEdit->clear();
    m_pickedEmployee = 0;
}

void SalarySettingsDialog::showTotals()
{
    const PayrollDb::Amounts amounts = m_amounts->amounts();
    m_ui->earningsTotal->setText(u"应发合计："_s + amounts.earnings().toString());
    m_ui->deductionsTotal->setText(u"应扣合计："_s + amounts.deductions().toString());
}

void SalarySettingsDialog::pickEmployee()
{
    // The picker starts from the name typed; a cancelled pick changes nothing.
    const std::optional<RecordPicker::Employee> picked = RecordPicker::pickEmployee(m_ui->nameEdit->text(), this);
    if (!picked)
        return;
    // Set before the id and fields below, because the name change runs nameChanged and would clear
    // them.
    m_ui->nameEdit->setText(picked->name);
    m_pickedEmployee = picked->employeeId;
    m_ui->dutyEdit->setText(picked->duty);
    m_ui->unitEdit->setText(picked->unit);
    m_ui->departmentEdit->setText(picked->department);
    // Only a new record follows the picked employee's bases and tax figures. An existing record
    // keeps its own employee in save, so a pick there changes only the names shown.
    if (m_salaryRecordId == 0) {
        m_bases->showEmployee(m_pickedEmployee, picked->name);
        showTaxFigures(m_pickedEmployee);
    }
}

void SalarySettingsDialog::clearBoxes()
{
    // Clearing the name also clears duty, unit, department and the picked employee through
    // nameChanged.
    m_ui->nameEdit->clear();
    m_ui->accountEdit->clear();
    m_ui->bankCombo->setCurrentIndex(-1);
    m_ui->bankCombo->clearEditText();
    m_amounts->setAllZero();
    m_special->setText(u"0"_s);
    m_bases->clear();
    // Employee 0 reads nothing: the special box becomes editable and the 60,000 box is unchecked.
    showTaxFigures(0);
}

void SalarySettingsDialog::startAdding()
{
    m_salaryRecordId = 0;
    // Clearing the selection emits selectionChanged with no row, which showChosenRecord ignores,
    // so the form is not refilled.
    m_ui->salaryList->selectionModel()->clearSelection(); // the row shown before is no longer the form's
    clearBoxes();
    m_ui->editGroup->setEnabled(true);
    setButtons(false, false, true, false);
    showTotals();
    markClean();
    m_ui->nameEdit->setFocus();
}

// Keeps the shown record's id, version and employee, and only unlocks the boxes and 保存.
void SalarySettingsDialog::startEditing()
{
    m_ui->editGroup->setEnabled(true);
    setButtons(false, false, true, false);
    m_ui->nameEdit->setFocus();
}

void SalarySettingsDialog::save()
{
    // Checks run in this order, and the first failure stops the save with nothing written: name,
    // then unit and department, then the account-without-bank question, then the bases.
    if (m_ui->nameEdit->text().isEmpty()) {
        Messages::warn(this, u"提示"_s, u"保存失败，姓名不能为空！"_s);
        return;
    }
    if (m_ui->unitEdit->text().isEmpty() || m_ui->departmentEdit->text().isEmpty()) {
        Messages::warn(this, u"提示"_s, u"保存失败，请选择单位和部门！"_s);
        return;
    }
    if (!m_ui->accountEdit->text().trimmed().isEmpty() && m_ui->bankCombo->currentText().trimmed().isEmpty() &&
        !Messages::ask(this, u"提示"_s, u"已填写银行帐号，但没有选择开户银行，确定要保存吗？"_s)) {
        // Declining the question sends the clerk to the bank box.
        m_ui->bankCombo->setFocus();
        return;
    }
    PayrollDb::SalaryRecord record;
    record.salaryRecordId = m_salaryRecordId;
    record.version = m_version;
    // A new record whose name was typed rather than picked has employee 0. Then the special
    // deduction and the 60,000 setting are not written.
    record.employeeId = m_salaryRecordId != 0 ? m_recordEmployee : m_pickedEmployee;
    if (const QString problem = m_bases->problem(record.employeeId); !problem.isEmpty()) {
        Messages::warn(this, u"提示"_s, u"保存失败，"_s + problem);
        return;
    }
    record.name = m_ui->nameEdit->text();
    record.duty = m_ui->dutyEdit->text();
    record.unit = m_ui->unitEdit->text();
    record.department = m_ui->departmentEdit->text();
    record.bank = m_ui->bankCombo->currentText();
    record.account = m_ui->accountEdit->text();
    record.amounts = m_amounts->amounts();
    // All writes run inside one attempt, so the first exception stops the rest and shows one 保存失败
    // message.
    if (!Messages::attempt(this, [&] {
        // Before anything is saved, so that another clerk's change of the bases leaves all as it was.
        m_bases->refuseIfChangedElsewhere(record.employeeId);
        m_salaryRecordId = PayrollDb::saveSalaryRecord(record);
        m_version = record.version;
        // A read-only box shows the total of the declarations by category, which is not a figure
        // to store. Text that does not parse is stored as zero.
        if (record.employeeId != 0 && !m_special->isReadOnly())
            PayrollDb::setSpecialDeduction(record.employeeId, Money::parse(m_special->text()).value_or(Money()));
        m_bases->save(record.employeeId);
        if (record.employeeId != 0)
            TaxDb::setYearlyAllowance(record.employeeId, m_thisMonth / 100, m_yearlyAllowance->isChecked(), m_operatorName);
    }, u"保存失败，"_s))
        return;
    Messages::info(this, u"提示"_s, u"保存成功！"_s);
    // The form shows the record saved, highlighted in the list when the search lists it.
    markClean();
    // search rebuilds the query from the search box as it stands. If the saved record is not among
    // the rows, showRecord shows it directly.
    search();
    if (!highlightRecord(m_salaryRecordId))
        showRecord(m_salaryRecordId);
}

void SalarySettingsDialog::remove()
{
    if (m_salaryRecordId == 0) {
        Messages::warn(this, u"提示"_s, u"请选择要删除的记录！"_s);
        return;
    }
    // Cancelling the question leaves everything as shown.
    if (!confirmPayrollDelete(this, u"询问"_s, m_ui->nameEdit->text(), m_recordEmployee))
        return;
    if (!Messages::attempt(this, [&] { PayrollDb::deleteSalaryRecord(m_salaryRecordId); }))
        return;
    search();
    // The id is reset last; clearBoxes and the button states do not depend on it.
    clearBoxes();
    markClean();
    setButtons(true, false, false, false);
    m_salaryRecordId = 0;
}

void SalarySettingsDialog::openBanks()
{
    BanksDialog banks(this);
    // Banks added in that dialog join the combo at once, keeping whatever is typed or chosen
    // there.
    connect(&banks, &BanksDialog::bankAdded, m_ui->bankCombo, [this](const QString& name) {
        m_ui->bankCombo->addItem(name);
    });
    banks.exec();
}

void SalarySettingsDialog::exportRecords()
{
    exportAndShow(this, PayrollExport::salaryRecordsBaseName(), PayrollExport::writeSalaryRecords);
}

// ---- Wage tax beside the record ----

void SalarySettingsDialog::addTaxControls(const QDate& today)
{
    // For example, 17 May 2024 gives 202405.
    m_thisMonth = today.toString(u"yyyyMM"_s).toInt();
    auto* row = new QHBoxLayout;
    auto* byCategory = new QPushButton(u"分类…"_s, m_ui->editGroup);
    byCategory->setObjectName(u"specialByCategoryButton"_s);
    byCategory->setToolTip(u"按类别和起始月度填写专项附加扣除"_s);
    byCategory->setAutoDefault(false);
    auto* opening = new QPushButton(u"期初累计…"_s, m_ui->editGroup);
    opening->setObjectName(u"openingButton"_s);
    opening->setToolTip(u"年中开始使用本程序时，本年此前在别处已累计的收入、扣除和已扣税额"_s);
    opening->setAutoDefault(false);
    m_yearlyAllowance = new QCheckBox(u"本年按六万元减除"_s, m_ui->editGroup);
    m_yearlyAllowance->setObjectName(u"yearlyAllowanceCheck"_s);
    m_yearlyAllowance->setToolTip(u"上年每月均在本单位发放并申报、全年工资薪金收入不超过6万元的职工，本年自1月起按6万元减除费用"_s);
    row->addWidget(byCategory);
    row->addWidget(opening);
    row->addWidget(m_yearlyAllowance);
    row->addStretch();
    // Beside the special deduction, in columns 2 and 3 of row 11.
    m_ui->editGrid->addLayout(row, 11, 2, 1, 2);
    connect(byCategory, &QPushButton::clicked, this, &SalarySettingsDialog::openSpecialDeductions);
    connect(opening, &QPushButton::clicked, this, &SalarySettingsDialog::openOpening);
}

qint64 SalarySettingsDialog::taxEmployee() const
{
    // The same rule save uses: the shown record's employee, else the one picked for a new record,
    // else 0.
    return m_salaryRecordId != 0 ? m_recordEmployee : m_pickedEmployee;
}

void SalarySettingsDialog::showTaxFigures(qint64 employeeId)
{
    bool byCategory = false;
    bool yearly = false;
    Money thisMonth;
    // Employee 0, or a failed read, leaves the defaults: an editable box and the 60,000 box
    // unchecked.
    if (employeeId != 0) {
        Messages::attempt(this, [&] {
            byCategory = TaxDb::hasDeclarationRows(employeeId);
            if (byCategory) {
                QList<SpecialDeductions::Declaration> declarations;
                // This year's declaration rows; SpecialDeductions::inMonth keeps those in force in
                // m_thisMonth, and their amounts are summed.
                for (const TaxDb::DeclarationRow& row : TaxDb::declarationRows(employeeId, m_thisMonth / 100))
                    declarations << row.declaration;
                thisMonth = SpecialDeductions::total(SpecialDeductions::inMonth(declarations, m_thisMonth));
            }
            yearly = TaxDb::yearlyAllowance(employeeId, m_thisMonth / 100);
        });
    }
    // Rows by category replace the single figure: the box then shows this month's total.
    m_special->setReadOnly(byCategory);
    // Without rows by category the box keeps the text the caller set.
    if (byCategory)
        m_special->setText(thisMonth.toString());
    m_special->setToolTip(byCategory ? u"已按类别填写，本月合计；请点“分类…”修改"_s : u"每月专项附加扣除，计算个税时使用"_s);
    m_yearlyAllowance->setChecked(yearly);
}

void SalarySettingsDialog::openSpecialDeductions()
{
    const qint64 employeeId = taxEmployee();
    if (employeeId == 0) {
        Messages::warn(this, u"提示"_s, u"请选择职工！"_s);
        return;
    }
    SpecialDeductionsDialog dialog(employeeId, m_ui->nameEdit->text(), m_thisMonth, this);
    connect(&dialog, &SpecialDeductionsDialog::saved, this, [this, employeeId] {
        // Reset first so that, if the clerk removed every category row, the box becomes editable
        // showing 0 rather than the old total.
        m_special->setText(u"0"_s);
        showTaxFigures(employeeId);
    });
    dialog.exec();
}

void SalarySettingsDialog::openOpening()
{
    const qint64 employeeId = taxEmployee();
    if (employeeId == 0) {
        Messages::warn(this, u"提示"_s, u"请选择职工！"_s);
        return;
    }
    // The opening totals are kept per year, so only the year is passed.
    OpeningDialog dialog(employeeId, m_ui->nameEdit->text(), m_thisMonth / 100, this);
    dialog.exec();
}
