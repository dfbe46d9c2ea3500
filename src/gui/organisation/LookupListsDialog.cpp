/*
 * Edits the values of the lookup lists, with one tab for each list name from the schema. Choosing
 * a tab copies its name into the list-name field. Every read, add and delete uses that field as
 * the list to work on. The value field is filled from the chosen entry and holds what add inserts.
 * After each change, showValuesAfresh empties the value field, reads the list again and marks the
 * form clean.
 */
#include "gui/organisation/LookupListsDialog.h"
#include "ui_LookupListsDialog.h"

#include "core/AppInfo.h"
#include "core/Connection.h"
#include "core/Schema.h"
#include "core/organisation/OrganisationDb.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"

#include <QListWidget>
#include <QPushButton>
#include <QTabBar>

using namespace Qt::StringLiterals;

LookupListsDialog::LookupListsDialog(QWidget* parent)
    : FormDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_ui(new Ui::LookupListsDialog)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"LookupListsDialog"_s, appTitle(), twipsSize(7965, 4500).expandedTo(QSize(640, 340)));
    FormParts::styleHeaderBand(m_ui->headerBand);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(u"listTabs"_s);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    for (const QString& list : Schema::lookupListNames())
        m_tabs->addTab(list);
    // Put at index 1 of the dialog's layout, after the widget already there; the list frame takes
    // the spare height.
    m_ui->layout->insertWidget(1, m_tabs);
    m_ui->layout->setStretchFactor(m_ui->listFrame, 1);

    connect(m_tabs, &QTabBar::currentChanged, this, &LookupListsDialog::showChosenList);
    // Both signals lead to the same slot. A click on the item that is already current refills the
    // field after an edit, and keyboard moves fill it too.
    connect(m_ui->valueList, &QListWidget::itemClicked, this, &LookupListsDialog::takeChosenValue);
    connect(m_ui->valueList, &QListWidget::currentItemChanged, this, &LookupListsDialog::takeChosenValue);
    connect(m_ui->addButton, &QPushButton::clicked, this, &LookupListsDialog::addValue);
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &LookupListsDialog::deleteValue);

    // The first tab is current at the start, so its name is shown and its list loaded here rather
    // than through currentChanged.
    m_ui->listNameEdit->setText(Schema::lookupListNames().first());
    loadValues(m_ui->listNameEdit->text());
    watchInputs({m_ui->valueEdit});
    m_ui->valueEdit->setFocus(); // no entry is chosen until the operator goes to the list
}

LookupListsDialog::~LookupListsDialog() = default;

void LookupListsDialog::loadValues(const QString& item)
{
    // Cleared before the read, so a failed read leaves the list empty instead of showing the
    // previous list.
    m_ui->valueList->clear();
    Messages::attempt(this, [&] { m_ui->valueList->addItems(OrganisationDb::lookupValues(item)); });
}

void LookupListsDialog::showChosenList()
{
    m_ui->listNameEdit->setText(m_tabs->tabText(m_tabs->currentIndex()));
    showValuesAfresh();
}

void LookupListsDialog::takeChosenValue()
{
    if (const QListWidgetItem* item = m_ui->valueList->currentItem())
        m_ui->valueEdit->setText(item->text());
    markClean();
}

void LookupListsDialog::addValue()
{
    if (m_ui->valueEdit->text().isEmpty() || m_ui->listNameEdit->text().isEmpty()) {
        Messages::warn(this, u"提示"_s, u"请填写数据后再加入！"_s);
        return;
    }
    // Checked against the values on screen before the database is touched. The match is exact and
    // case-sensitive, so "a" and "A" can both be added.
    if (!m_ui->valueList->findItems(m_ui->valueEdit->text(), Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty()) {
        Messages::warn(this, u"提示"_s, u"该项数据已经存在！"_s);
        return;
    }
    if (!Messages::attempt(this, [&] {
        OrganisationDb::addLookupValue(m_ui->listNameEdit->text(), m_ui->valueEdit->text());
    }))
        return;
    showValuesAfresh();
}

void LookupListsDialog::deleteValue()
{
    const QListWidgetItem* chosen = m_ui->valueList->currentItem();
    // The item must be both current and selected; a current item on its own does not count.
    if (!chosen || !chosen->isSelected()) {
        Messages::warn(this, u"提示"_s, u"请选择要删除的项目！"_s);
        return;
    }
    if (!Messages::attempt(this, [&] {
        OrganisationDb::deleteLookupValue(m_ui->listNameEdit->text(), chosen->text());
    }))
        return;
    showValuesAfresh();
}

void LookupListsDialog::showValuesAfresh()
{
    m_ui->valueEdit->clear();
    loadValues(m_ui->listNameEdit->text());
    markClean();
}
