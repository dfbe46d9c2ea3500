/*
 * Edits the lookup lists: one tab per list name from Schema, a list of that list's stored values,
 * and a field for adding a value or deleting the selected one. txtXM holds the current list name
 * and is the key passed to each ReferenceDb call. Switching tabs therefore updates it before
 * reloading the values.
 */
#include "frmXTSZ.h"

#include "FormParts.h"
#include "ReferenceDb.h"
#include "Schema.h"
#include "Twips.h"
#include "UiServices.h"
#include "conn.h"
#include "gPublic.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

frmXTSZ::frmXTSZ(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    // expandedTo keeps the dialog at least 640×340 when the twips size comes out smaller.
    FormParts::setUpDialog(this, u"frmXTSZ"_s, AppTitle(), twipsSize(7965, 4500).expandedTo(QSize(640, 340)));

    SSTab1 = new QTabBar(this);
    SSTab1->setObjectName(u"SSTab1"_s);
    SSTab1->setExpanding(false);
    SSTab1->setUsesScrollButtons(true);
    for (const QString& list : Schema::lookupListNames())
        SSTab1->addTab(list);

    auto* frame = new QGroupBox(this);
    List1 = new QListWidget(frame);
    List1->setObjectName(u"List1"_s);
    List1->setAccessibleName(u"参数列表"_s);
    (new QVBoxLayout(frame))->addWidget(List1);

    auto* itemLabel = new QLabel(u"项目"_s, this);
    txtXM = new QLineEdit(this);
    txtXM->setObjectName(u"txtXM"_s);
    // Shows the list being edited; only tab changes and the constructor set it.
    txtXM->setReadOnly(true);
    txtXM->setEnabled(false);
    FormParts::labelFor(itemLabel, txtXM);
    auto* valueLabel = new QLabel(u"名称"_s, this);
    txtZ = new QLineEdit(this);
    txtZ->setObjectName(u"txtZ"_s);
    FormParts::labelFor(valueLabel, txtZ);
    auto* cmdJR = new QPushButton(u"加入"_s, this);
    cmdJR->setObjectName(u"cmdJR"_s);
    auto* cmdSC = new QPushButton(u"删除"_s, this);
    cmdSC->setObjectName(u"cmdSC"_s);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(itemLabel);
    bottom->addWidget(txtXM);
    bottom->addWidget(valueLabel);
    bottom->addWidget(txtZ, 1);
    bottom->addWidget(cmdJR);
    bottom->addWidget(cmdSC);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FormParts::headerBand(this, u"系统参数设置"_s));
    layout->addWidget(SSTab1);
    layout->addWidget(frame, 1);
    layout->addLayout(bottom);

    // Connected after the tabs are added, so adding them starts no load; the constructor loads the
    // first list itself below.
    connect(SSTab1, &QTabBar::currentChanged, this, &frmXTSZ::SSTab1_Click);
    connect(List1, &QListWidget::itemClicked, this, &frmXTSZ::List1_Click);
    connect(cmdJR, &QPushButton::clicked, this, &frmXTSZ::cmdJR_Click);
    connect(cmdSC, &QPushButton::clicked, this, &frmXTSZ::cmdSC_Click);

    txtXM->setText(Schema::lookupListNames().first());
    LoadItemValues(txtXM->text());
}

void frmXTSZ::LoadItemValues(const QString& item)
{
    List1->clear();
    // On a database error the list is left empty after the warning.
    try {
        List1->addItems(ReferenceDb::lookupValues(item));
    } catch (const conn::DbError& e) {
        Ui::Messages::warn(this, u"提示"_s, e.message());
    }
}

void frmXTSZ::SSTab1_Click()
{
    txtXM->setText(SSTab1->tabText(SSTab1->currentIndex()));
    // Cleared so that a value taken from the previous list is not added to the new one.
    txtZ->clear();
    LoadItemValues(txtXM->text());
}

void frmXTSZ::List1_Click()
{
    // Copies the clicked value into the name field, where it can be edited and added as a new
    // value.
    if (const QListWidgetItem* item = List1->currentItem())
        txtZ->setText(item->text());
}

void frmXTSZ::cmdJR_Click()
{
    if (txtZ->text().isEmpty() || txtXM->text().isEmpty()) {
        Ui::Messages::warn(this, u"提示"_s, u"请填写数据后再加入！"_s);
        return;
    }
    // Duplicates are checked only against the shown values, exactly and case-sensitively; for
    // example, the same value with a trailing space passes.
    if (!List1->findItems(txtZ->text(), Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty()) {
        Ui::Messages::warn(this, u"提示"_s, u"该项数据已经存在！"_s);
        return;
    }
    try {
        ReferenceDb::addLookupValue(txtXM->text(), txtZ->text());
    } catch (const conn::DbError& e) {
        Ui::Messages::warn(this, u"提示"_s, e.message());
        return;
    }
    txtZ->clear();
    LoadItemValues(txtXM->text());
}

void frmXTSZ::cmdSC_Click()
{
    const QListWidgetItem* chosen = List1->currentItem();
    // The current item may be unselected, so both conditions are checked.
    if (!chosen || !chosen->isSelected()) {
        Ui::Messages::warn(this, u"提示"_s, u"请选择要删除的项目！"_s);
        return;
    }
    try {
        // Deletes by list name and the item's text, not by the contents of txtZ.
        ReferenceDb::deleteLookupValue(txtXM->text(), chosen->text());
    } catch (const conn::DbError& e) {
        Ui::Messages::warn(this, u"提示"_s, e.message());
        return;
    }
    txtZ->clear();
    LoadItemValues(txtXM->text());
}
