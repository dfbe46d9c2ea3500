/*
 * Edits the units and their departments. The list shows every department row with its hidden dwid,
 * and the combo holds the units after a leading entry for adding a new unit. Each change goes to
 * ReferenceDb and then reloads what it affects, clearing mSelectedDwid because the rebuilt list no
 * longer holds the clicked row. Database errors are shown through reportFailure and leave the
 * dialog as it was.
 */
#include "frmDWSZ.h"

#include "FormParts.h"
#include "ReferenceDb.h"
#include "Twips.h"
#include "UiServices.h"
#include "conn.h"
#include "gPublic.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// This entry is always item 0 of Combo1; choosing it makes the typed name a new unit instead of a
// department.
const QString kNewUnit = u"作为新单位添加"_s;
const QString kDuplicate = u"该名称已经存在，不能重复添加！"_s;
} // namespace

frmDWSZ::frmDWSZ(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    FormParts::setUpDialog(this, u"frmDWSZ"_s, AppTitle(), twipsSize(9600, 6000));

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(u"ListView1"_s);
    ListView1->setAccessibleName(u"部门列表"_s);
    ListView1->setRootIsDecorated(false);
    // Column 0 holds the row's dwid and stays hidden; column 1 is a 1-based running number.
    ListView1->setHeaderLabels({u"ID"_s, u"顺序号"_s, u"单位名称"_s, u"部门名称"_s});
    ListView1->setColumnHidden(0, true);
    ListView1->setColumnWidth(1, twips(800));
    ListView1->setColumnWidth(2, twips(2000));
    ListView1->setColumnWidth(3, twips(2000));
    ListView1->setAllColumnsShowFocus(true);

    auto* Frame1 = new QGroupBox(u"单位编辑"_s, this);
    auto* unitLabel = new QLabel(u"单位"_s, Frame1);
    Combo1 = new QComboBox(Frame1);
    Combo1->setObjectName(u"Combo1"_s);
    FormParts::labelFor(unitLabel, Combo1);
    auto* nameLabel = new QLabel(u"部门"_s, Frame1);
    Text1 = new QLineEdit(Frame1);
    Text1->setObjectName(u"Text1"_s);
    FormParts::labelFor(nameLabel, Text1);
    cmdSCDW = new QPushButton(u"删除单位"_s, Frame1);
    cmdSCDW->setObjectName(u"cmdSCDW"_s);
    // Stays off until a listed unit, not the new-unit entry, is chosen; Combo1_Click keeps it in
    // step with the combo.
    cmdSCDW->setEnabled(false);
    cmdSC = new QPushButton(u"删除部门"_s, Frame1);
    cmdSC->setObjectName(u"cmdSC"_s);
    cmdXZ = new QPushButton(u"添加"_s, Frame1);
    cmdXZ->setObjectName(u"cmdXZ"_s);
    auto* grid = new QGridLayout(Frame1);
    grid->addWidget(unitLabel, 0, 0);
    grid->addWidget(Combo1, 0, 1);
    grid->addWidget(cmdSCDW, 0, 2);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(Text1, 1, 1);
    grid->addWidget(cmdSC, 1, 2);
    grid->addWidget(cmdXZ, 1, 3);
    grid->setColumnStretch(1, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(FormParts::headerBand(this, u"单位设置"_s));
    right->addWidget(ListView1, 1);
    right->addWidget(Frame1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 8);
    QLabel* picLEFT = FormParts::sidePicture(this, u"bg/bg1.jpg"_s, 1815);
    picLEFT->setObjectName(u"picLEFT"_s);
    layout->addWidget(picLEFT);
    layout->addLayout(right, 1);

    connect(ListView1, &QTreeWidget::itemClicked, this, &frmDWSZ::ListView1_Click);
    connect(Combo1, &QComboBox::currentIndexChanged, this, &frmDWSZ::Combo1_Click);
    connect(cmdXZ, &QPushButton::clicked, this, &frmDWSZ::cmdXZ_Click);
    connect(cmdSC, &QPushButton::clicked, this, &frmDWSZ::cmdSC_Click);
    connect(cmdSCDW, &QPushButton::clicked, this, &frmDWSZ::cmdSCDW_Click);

    LoadDepartmentList();
    LoadUnitCombo();
}

void frmDWSZ::reportFailure(const QString& message)
{
    Ui::Messages::warn(this, u"提示"_s, message);
}

void frmDWSZ::LoadDepartmentList()
{
    ListView1->clear();
    try {
        int number = 0;
        for (const ReferenceDb::OrgRow& row : ReferenceDb::departments())
            new QTreeWidgetItem(ListView1, {QString::number(row.dwid), QString::number(++number), row.unit, row.name});
    } catch (const conn::DbError& e) {
        reportFailure(e.message());
    }
}

void frmDWSZ::LoadUnitCombo()
{
    // Blocks currentIndexChanged while the combo is rebuilt, so Combo1_Click is called once by
    // hand at the end instead.
    const QSignalBlocker quiet(Combo1);
    Combo1->clear();
    Combo1->addItem(kNewUnit);
    try {
        Combo1->addItems(ReferenceDb::units());
    } catch (const conn::DbError& e) {
        reportFailure(e.message());
    }
    // No unit is chosen after a reload: index -1 disables the unit delete button, and cmdXZ_Click
    // then asks for a unit.
    Combo1->setCurrentIndex(-1);
    Combo1_Click();
}

void frmDWSZ::ListView1_Click()
{
    // Takes the dwid from the hidden column; it stays set until an add or a delete clears it.
    if (const QTreeWidgetItem* item = ListView1->currentItem())
        mSelectedDwid = item->text(0).toLongLong();
}

void frmDWSZ::Combo1_Click()
{
    // Index 0 is the new-unit entry and -1 means no choice, so only a listed unit enables
    // deletion.
    cmdSCDW->setEnabled(Combo1->currentIndex() > 0);
}

void frmDWSZ::cmdXZ_Click()
{
    const QString unit = Combo1->currentIndex() < 0 ? QString() : Combo1->currentText();
    const QString name = Text1->text();
    if (unit.isEmpty()) {
        reportFailure(u"请选择单位！"_s);
        return;
    }
    if (name.isEmpty()) {
        reportFailure(u"请填写部门名称！"_s);
        return;
    }
    // The loop starts at 1 to skip the new-unit entry. A typed name equal to any existing unit is
    // refused, whether a department or a new unit is being added.
    for (int i = 1; i < Combo1->count(); ++i) {
        if (Combo1->itemText(i) == name) {
            reportFailure(kDuplicate);
            return;
        }
    }
    const bool newUnit = unit == kNewUnit;
    try {
        if (ReferenceDb::pairExists(unit, name)) {
            reportFailure(kDuplicate);
            return;
        }
        // A new unit may not share a name with any department. For example, typing an existing
        // department's name with the new-unit entry chosen is refused here.
        if (newUnit && ReferenceDb::departmentNameExists(name)) {
            reportFailure(u"该名称已在部门名称中存在，不能做新单位添加！"_s);
            return;
        }
        if (newUnit)
            ReferenceDb::addUnit(name);
        else
            ReferenceDb::addDepartment(unit, name);
    } catch (const conn::DbError& e) {
        reportFailure(e.message());
        return;
    }
    Text1->clear();
    LoadDepartmentList();
    LoadUnitCombo();
    mSelectedDwid = 0;
}

void frmDWSZ::cmdSC_Click()
{
    if (mSelectedDwid == 0) {
        reportFailure(u"请选择要删除的记录！"_s);
        return;
    }
    try {
        ReferenceDb::deleteRow(mSelectedDwid);
    } catch (const conn::DbError& e) {
        reportFailure(e.message());
        return;
    }
    // Only the list is reloaded here; the unit combo is left as it was.
    LoadDepartmentList();
    mSelectedDwid = 0;
}

void frmDWSZ::cmdSCDW_Click()
{
    if (Combo1->currentIndex() < 0 || Combo1->currentText().isEmpty())
        return;
    try {
        // A false result is reported as the unit still having departments, which must be deleted
        // first.
        if (!ReferenceDb::deleteUnitWithoutDepartments(Combo1->currentText())) {
            reportFailure(u"该单位有关联部门，如要删除，请先删除关联部门！"_s);
            return;
        }
    } catch (const conn::DbError& e) {
        reportFailure(e.message());
        return;
    }
    cmdSCDW->setEnabled(false);
    // Reloading also resets the combo to no choice.
    LoadUnitCombo();
}
