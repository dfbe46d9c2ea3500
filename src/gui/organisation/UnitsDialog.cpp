/*
 * Adds and deletes units and departments. The combo lists the units after a first entry that means
 * "add the typed name as a new unit". The list shows department rows with their row id in a hidden
 * column. Choosing a row stores its id for deleteDepartment, and choosing a real unit enables
 * deleteUnit. After each change the lists are read again and organisationChanged is sent.
 */
#include "gui/organisation/UnitsDialog.h"
#include "ui_UnitsDialog.h"

#include "core/AppInfo.h"
#include "core/Connection.h"
#include "core/organisation/OrganisationDb.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"

#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {
const QString kNewUnit = u"作为新单位添加"_s;
const QString kDuplicate = u"该名称已经存在，不能重复添加！"_s;
} // namespace

UnitsDialog::UnitsDialog(QWidget* parent)
    : FormDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_ui(new Ui::UnitsDialog)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"UnitsDialog"_s, appTitle(), twipsSize(9600, 6000));
    FormParts::showSidePicture(m_ui->sidePicture, u"bg/bg1.jpg"_s, 1815);
    FormParts::styleHeaderBand(m_ui->headerBand);
    m_ui->right->setStretchFactor(m_ui->departmentList, 1);
    m_ui->editGrid->setColumnStretch(1, 1);

    QTreeWidget* list = m_ui->departmentList;
    list->setHeaderLabels({u"ID"_s, u"顺序号"_s, u"单位名称"_s, u"部门名称"_s});
    // Column 0 holds the row id that chooseDepartment reads back; it is hidden, not removed.
    list->setColumnHidden(0, true);
    list->setColumnWidth(1, twips(800));
    list->setColumnWidth(2, twips(2000));
    list->setColumnWidth(3, twips(2000));
    m_ui->deleteUnitButton->setEnabled(false);

    // Both signals are connected, so clicking the current row and moving with the keyboard both
    // set the chosen id.
    connect(list, &QTreeWidget::itemClicked, this, &UnitsDialog::chooseDepartment);
    connect(list, &QTreeWidget::currentItemChanged, this, &UnitsDialog::chooseDepartment);
    connect(m_ui->unitCombo, &QComboBox::currentIndexChanged, this, &UnitsDialog::chooseUnit);
    connect(m_ui->addButton, &QPushButton::clicked, this, &UnitsDialog::addUnitOrDepartment);
    connect(m_ui->deleteDepartmentButton, &QPushButton::clicked, this, &UnitsDialog::deleteDepartment);
    connect(m_ui->deleteUnitButton, &QPushButton::clicked, this, &UnitsDialog::deleteUnit);

    loadDepartments();
    loadUnits();
    watchInputs({m_ui->departmentEdit});
    m_ui->unitCombo->setFocus(); // no row is chosen until the operator goes to the list
}

UnitsDialog::~UnitsDialog() = default;

void UnitsDialog::reportFailure(const QString& message)
{
    Messages::warn(this, u"提示"_s, message);
}

void UnitsDialog::loadDepartments()
{
    m_ui->departmentList->clear();
    Messages::attempt(this, [&] {
        // The shown number is a running count from 1, separate from the hidden row id.
        int number = 0;
        for (const OrganisationDb::OrgRow& row : OrganisationDb::departments())
            new QTreeWidgetItem(m_ui->departmentList, {QString::number(row.rowId), QString::number(++number), row.unit, row.name});
    });
}

void UnitsDialog::loadUnits()
{
    // Blocks currentIndexChanged while the combo is refilled; chooseUnit is then called once by
    // hand.
    const QSignalBlocker quiet(m_ui->unitCombo);
    m_ui->unitCombo->clear();
    m_ui->unitCombo->addItem(kNewUnit);
    Messages::attempt(this, [&] { m_ui->unitCombo->addItems(OrganisationDb::units()); });
    // With nothing chosen, addUnitOrDepartment refuses until the operator picks an entry, and
    // chooseUnit disables the unit delete button.
    m_ui->unitCombo->setCurrentIndex(-1);
    chooseUnit();
}

void UnitsDialog::chooseDepartment()
{
    if (const QTreeWidgetItem* item = m_ui->departmentList->currentItem())
        m_selectedRowId = item->text(0).toLongLong();
}

void UnitsDialog::chooseUnit()
{
    // Index 0 is the new-unit entry, which cannot be deleted, and -1 means no choice.
    m_ui->deleteUnitButton->setEnabled(m_ui->unitCombo->currentIndex() > 0);
}

void UnitsDialog::addUnitOrDepartment()
{
    const QString unit = m_ui->unitCombo->currentIndex() < 0 ? QString() : m_ui->unitCombo->currentText();
    const QString name = m_ui->departmentEdit->text();
    if (unit.isEmpty()) {
        reportFailure(u"请选择单位！"_s);
        return;
    }
    if (name.isEmpty()) {
        reportFailure(u"请填写部门名称！"_s);
        return;
    }
    // Starts at 1 to skip the new-unit entry. A name equal to any existing unit is refused,
    // whether the operator is adding a unit or a department.
    for (int i = 1; i < m_ui->unitCombo->count(); ++i) {
        if (m_ui->unitCombo->itemText(i) == name) {
            reportFailure(kDuplicate);
            return;
        }
    }
    const bool newUnit = unit == kNewUnit;
    bool pairTaken = false;
    bool nameTaken = false;
    if (!Messages::attempt(this, [&] {
        pairTaken = OrganisationDb::pairExists(unit, name);
        // Looked up only for a new unit whose pair is free. For example, adding the unit "Sales"
        // while a department named "Sales" exists is refused.
        nameTaken = newUnit && !pairTaken && OrganisationDb::departmentNameExists(name);
    }))
        return;
    if (pairTaken) {
        reportFailure(kDuplicate);
        return;
    }
    if (nameTaken) {
        reportFailure(u"该名称已在部门名称中存在，不能做新单位添加！"_s);
        return;
    }
    if (!Messages::attempt(this, [&] {
        if (newUnit)
            OrganisationDb::addUnit(name);
        else
            OrganisationDb::addDepartment(unit, name);
    }))
        return;
    m_ui->departmentEdit->clear();
    markClean();
    loadDepartments();
    loadUnits();
    // Reset together with the reload, so deleteDepartment needs a fresh choice.
    m_selectedRowId = 0;
    Q_EMIT organisationChanged();
}

void UnitsDialog::deleteDepartment()
{
    if (m_selectedRowId == 0) {
        reportFailure(u"请选择要删除的记录！"_s);
        return;
    }
    if (!Messages::attempt(this, [&] { OrganisationDb::deleteRow(m_selectedRowId); }))
        return;
    loadDepartments();
    m_selectedRowId = 0;
    Q_EMIT organisationChanged();
}

void UnitsDialog::deleteUnit()
{
    if (m_ui->unitCombo->currentIndex() < 0 || m_ui->unitCombo->currentText().isEmpty())
        return;
    bool deleted = false;
    // A false result is reported as the unit still having departments; the call itself did not
    // fail.
    if (!Messages::attempt(this, [&] { deleted = OrganisationDb::deleteUnitWithoutDepartments(m_ui->unitCombo->currentText()); }))
        return;
    if (!deleted) {
        reportFailure(u"该单位有关联部门，如要删除，请先删除关联部门！"_s);
        return;
    }
    m_ui->deleteUnitButton->setEnabled(false);
    loadUnits();
    Q_EMIT organisationChanged();
}
