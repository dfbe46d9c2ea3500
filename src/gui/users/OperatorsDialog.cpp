/*
 * Maintains login operators and their rights: a list of names beside a form with a name edit and
 * one checkbox per right. The save button's caption doubles as the mode. With 新增, saving adds a
 * new operator with the program's initial password; with 保存, it writes the rights of the chosen
 * operator, checked against the version read when it was shown. Choosing from the list fills the
 * form and enters edit mode. Each save or delete returns to an empty add form and reloads the
 * list, and markClean is called after every fill or reset.
 */
#include "gui/users/OperatorsDialog.h"
#include "ui_OperatorsDialog.h"

#include "core/Connection.h"
#include "core/ProgramHome.h"
#include "core/users/OperatorsDb.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {
// These captions also serve as the mode that isEditMode reads back.
const QString kSaveCaption = u"保存"_s;
const QString kAddCaption = u"新增"_s;
} // namespace

OperatorsDialog::OperatorsDialog(QWidget* parent)
    : FormDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_ui(new Ui::OperatorsDialog)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"OperatorsDialog"_s, u"登陆用户管理"_s, twipsSize(7320, 4545));
    FormParts::showSidePicture(m_ui->sidePicture, u"bg/bg2.jpg"_s, 1815);
    m_ui->layout->setStretchFactor(m_ui->operatorList, 1);
    m_ui->layout->setStretchFactor(m_ui->editGroup, 2);
    // Pairs each right with its checkbox; filling the form and building the rights string both
    // walk this list.
    m_rightBoxes = {{Operator::Right::Archive, m_ui->archiveRightBox},
                    {Operator::Right::Payroll, m_ui->payrollRightBox},
                    {Operator::Right::Units, m_ui->unitsRightBox},
                    {Operator::Right::LookupLists, m_ui->lookupListsRightBox},
                    {Operator::Right::Operators, m_ui->operatorsRightBox},
                    {Operator::Right::DataManagement, m_ui->dataRightBox}};
    // Deleting stays off until an operator is chosen from the list.
    m_ui->deleteButton->setEnabled(false);

    // Clicking the already-current item also re-reads it, which discards unsaved ticks.
    connect(m_ui->operatorList, &QListWidget::itemClicked, this, &OperatorsDialog::showChosenOperator);
    connect(m_ui->operatorList, &QListWidget::currentItemChanged, this, &OperatorsDialog::showChosenOperator);
    connect(m_ui->saveButton, &QPushButton::clicked, this, &OperatorsDialog::saveOperator);
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &OperatorsDialog::deleteOperator);
    loadOperators();
    QList<QWidget*> inputs{m_ui->nameEdit};
    for (const auto& [right, box] : std::as_const(m_rightBoxes))
        inputs << box;
    watchInputs(inputs);
    // The form starts empty for a new operator; the list chooses only when the operator goes there.
    m_ui->nameEdit->setFocus();
}

OperatorsDialog::~OperatorsDialog() = default;

bool OperatorsDialog::isEditMode() const
{
    // Compares the caption with kSaveCaption; any other text counts as add mode.
    return m_ui->saveButton->text() == kSaveCaption;
}

void OperatorsDialog::loadOperators()
{
    m_ui->operatorList->clear();
    Messages::attempt(this, [&] { m_ui->operatorList->addItems(OperatorsDb::operatorNames()); });
}

QString OperatorsDialog::rightsFromBoxes() const
{
    QList<Operator::Right> granted;
    for (const auto& [right, box] : m_rightBoxes)
        if (box->isChecked())
            granted << right;
    // rightsGranting turns the ticked rights into the form OperatorsDb stores.
    return Operator::rightsGranting(granted);
}

void OperatorsDialog::showChosenOperator()
{
    const QListWidgetItem* item = m_ui->operatorList->currentItem();
    // The current item is null when the list has just been cleared by a reload, so nothing is
    // filled.
    if (!item)
        return;
    Operator chosen{item->text(), {}};
    // Keeps the version read with the rights for the later save. On failure the form is left as it
    // was.
    if (!Messages::attempt(this, [&] { chosen.rights = OperatorsDb::operatorRights(chosen.name, &m_shownVersion); }))
        return;
    m_ui->nameEdit->setText(item->text());
    for (const auto& [right, box] : std::as_const(m_rightBoxes))
        box->setChecked(chosen.has(right));
    // The name is locked in edit mode because saving uses it as the key.
    m_ui->nameEdit->setEnabled(false);
    m_ui->saveButton->setText(kSaveCaption);
    m_ui->deleteButton->setEnabled(true);
    markClean();
}

void OperatorsDialog::saveOperator()
{
    const QString name = m_ui->nameEdit->text().trimmed();
    if (name.isEmpty()) {
        Messages::warn(this, u"提示"_s, u"登陆名不能为空！"_s);
        return;
    }
    if (isEditMode()) {
        // Not over another clerk's change made since it was shown: the ticks stay for another try.
        if (!Messages::attempt(this, [&] {
            // The version returned replaces the kept one. On failure the form stays in edit mode
            // with the ticks as they are.
            m_shownVersion = OperatorsDb::saveRights(m_ui->nameEdit->text(), rightsFromBoxes(), m_shownVersion);
        }))
            return;
        Messages::info(this, u"提示"_s, u"保存成功！"_s);
    } else {
        // Checks for duplicates against the loaded list, exact and case-sensitive, so names added
        // elsewhere since the last reload are not caught here.
        if (!m_ui->operatorList->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty()) {
            Messages::warn(this, u"提示"_s, u"该用户已经存在！"_s);
            return;
        }
        // The initial password comes from ProgramHome and is shown to the clerk once the operator
        // is added.
        const QString initial = ProgramHome::initialOperatorPassword();
        if (!Messages::attempt(this, [&] { OperatorsDb::addOperator(name, initial, rightsFromBoxes()); }))
            return;
        Messages::info(this, u"提示"_s, u"操作员添加成功，初始密码为%1，请注意修改！"_s.arg(initial));
    }
    backToAddMode();
}

void OperatorsDialog::deleteOperator()
{
    // An empty name means no operator has been chosen.
    if (m_ui->nameEdit->text().isEmpty()) {
        Messages::warn(this, u"提示"_s, u"请选择要删除的操作员！"_s);
        return;
    }
    // Refuses to delete the last operator left in the list.
    if (m_ui->operatorList->count() <= 1) {
        Messages::warn(this, u"提示"_s, u"只有一个操作员了，不能再删除！"_s);
        return;
    }
    if (!Messages::attempt(this, [&] {
        // The operator the form shows, however the list's highlight has moved since.
        OperatorsDb::deleteOperator(m_ui->nameEdit->text());
    }))
        return;
    backToAddMode();
}

void OperatorsDialog::backToAddMode()
{
    // The list is reloaded before the fields are cleared. Clearing the list leaves no current
    // item, so showChosenOperator returns without filling the form.
    m_ui->nameEdit->setEnabled(true);
    m_ui->deleteButton->setEnabled(false);
    m_ui->saveButton->setText(kAddCaption);
    loadOperators();
    m_ui->nameEdit->clear();
    for (const auto& [right, box] : std::as_const(m_rightBoxes))
        box->setChecked(false);
    markClean();
}
