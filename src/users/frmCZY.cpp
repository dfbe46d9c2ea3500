/*
 * Dialog for operators and their rights. List1 shows the names from CoreDb::operatorNames.
 * Clicking one fills txtCZY and the six Check1 boxes from its rights string and switches to edit
 * mode, where cmdBC saves the rights; in add mode cmdBC adds a new operator, and cmdSC deletes.
 * The mode lives only in cmdBC's caption, and each successful save, add or delete ends in
 * backToAddMode, which reloads the list and clears the inputs. A conn::DbError in any step becomes
 * a warning box.
 */
#include "frmCZY.h"

#include "CoreDb.h"
#include "FormParts.h"
#include "ProgramHome.h"
#include "Twips.h"
#include "UiServices.h"
#include "UsersDb.h"
#include "conn.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {
// These captions are also the mode flag that isEditMode reads, so the two must stay different.
const QString kSaveCaption = u"保存"_s;
const QString kAddCaption = u"新增"_s;
} // namespace

frmCZY::frmCZY(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    FormParts::setUpDialog(this, u"frmCZY"_s, u"登陆用户管理"_s, twipsSize(7320, 4545));

    QLabel* Picture1 = FormParts::sidePicture(this, u"bg/bg2.jpg"_s, 1815);

    List1 = new QListWidget(this);
    List1->setObjectName(u"List1"_s);
    List1->setAccessibleName(u"操作员"_s);

    auto* frame = new QGroupBox(u"操作员编辑"_s, this);
    auto* nameLabel = new QLabel(u"登陆名"_s, frame);
    txtCZY = new QLineEdit(frame);
    txtCZY->setObjectName(u"txtCZY"_s);
    txtCZY->setMaxLength(20);
    FormParts::labelFor(nameLabel, txtCZY);
    // Position i of a rights string belongs to Check1[i], so this order fixes what each character
    // means.
    const QStringList captions{u"基础档案"_s, u"工资管理"_s, u"单位设置"_s,
                               u"系统参数"_s, u"登陆用户管理"_s, u"数据管理"_s};
    auto* grid = new QGridLayout(frame);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(txtCZY, 0, 1);
    for (int i = 0; i < 6; ++i) {
        Check1[i] = new QCheckBox(captions.at(i), frame);
        Check1[i]->setObjectName(u"Check1_%1"_s.arg(i));
        // Two boxes per row: i = 0 goes to row 1, column 0 and i = 5 to row 3, column 1, leaving
        // row 0 for the name and row 4 for the buttons.
        grid->addWidget(Check1[i], 1 + i / 2, i % 2);
    }
    cmdBC = new QPushButton(kAddCaption, frame);
    cmdBC->setObjectName(u"cmdBC"_s);
    cmdSC = new QPushButton(u"删除"_s, frame);
    cmdSC->setObjectName(u"cmdSC"_s);
    // Delete stays off until List1_Click selects an operator, and backToAddMode turns it off
    // again.
    cmdSC->setEnabled(false);
    grid->addWidget(cmdBC, 4, 0);
    grid->addWidget(cmdSC, 4, 1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 8);
    layout->addWidget(Picture1);
    layout->addWidget(List1, 1);
    layout->addWidget(frame, 2);

    connect(List1, &QListWidget::itemClicked, this, &frmCZY::List1_Click);
    connect(cmdBC, &QPushButton::clicked, this, &frmCZY::cmdBC_Click);
    connect(cmdSC, &QPushButton::clicked, this, &frmCZY::cmdSC_Click);
    LoadOperatorList();
}

bool frmCZY::isEditMode() const
{
    return cmdBC->text() == kSaveCaption;
}

void frmCZY::LoadOperatorList()
{
    // Cleared before the read, so a failed load leaves the list empty rather than stale.
    List1->clear();
    try {
        List1->addItems(CoreDb::operatorNames());
    } catch (const conn::DbError& e) {
        Ui::Messages::warn(this, u"提示"_s, e.message());
    }
}

QString frmCZY::rightsFromBoxes() const
{
    QString rights;
    for (const QCheckBox* box : Check1)
        rights += box->isChecked() ? u'1' : u'0';
    return rights;
}

void frmCZY::List1_Click()
{
    const QListWidgetItem* item = List1->currentItem();
    if (!item)
        return;
    QString rights;
    try {
        rights = CoreDb::operatorRights(item->text());
    } catch (const conn::DbError& e) {
        Ui::Messages::warn(this, u"提示"_s, e.message());
        return;
    }
    txtCZY->setText(item->text());
    for (int i = 0; i < 6; ++i)
        Check1[i]->setChecked(i < rights.size() && rights.at(i) == u'1');
    // The name is locked in edit mode because saveRights finds the row by it.
    txtCZY->setEnabled(false);
    cmdBC->setText(kSaveCaption);
    cmdSC->setEnabled(true);
}

void frmCZY::cmdBC_Click()
{
    const QString name = txtCZY->text().trimmed();
    if (name.isEmpty()) {
        Ui::Messages::warn(this, u"提示"_s, u"登陆名不能为空！"_s);
        return;
    }
    try {
        if (isEditMode()) {
            UsersDb::saveRights(txtCZY->text(), rightsFromBoxes());
            Ui::Messages::info(this, u"提示"_s, u"保存成功！"_s);
        } else {
            // The duplicate check looks only at List1, as of the last LoadOperatorList, and
            // matches exactly and case-sensitively.
            if (!List1->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty()) {
                Ui::Messages::warn(this, u"提示"_s, u"该用户已经存在！"_s);
                return;
            }
            const QString initial = ProgramHome::initialOperatorPassword();
            UsersDb::addOperator(name, initial, rightsFromBoxes());
            Ui::Messages::info(this, u"提示"_s, u"操作员添加成功，初始密码为%1，请注意修改！"_s.arg(initial));
        }
    } catch (const conn::DbError& e) {
        Ui::Messages::warn(this, u"提示"_s, e.message());
        // Returning here skips backToAddMode, so the typed name and the boxes survive a failed
        // write.
        return;
    }
    backToAddMode();
}

void frmCZY::cmdSC_Click()
{
    if (txtCZY->text().isEmpty()) {
        Ui::Messages::warn(this, u"提示"_s, u"请选择要删除的操作员！"_s);
        return;
    }
    // The count comes from List1, so the last listed operator cannot be deleted here.
    if (List1->count() <= 1) {
        Ui::Messages::warn(this, u"提示"_s, u"只有一个操作员了，不能再删除！"_s);
        return;
    }
    const QListWidgetItem* item = List1->currentItem();
    try {
        // Takes the selected list item first and falls back to the locked name field.
        UsersDb::deleteOperator(item ? item->text() : txtCZY->text());
    } catch (const conn::DbError& e) {
        Ui::Messages::warn(this, u"提示"_s, e.message());
        return;
    }
    backToAddMode();
}

void frmCZY::backToAddMode()
{
    txtCZY->setEnabled(true);
    cmdSC->setEnabled(false);
    cmdBC->setText(kAddCaption);
    LoadOperatorList();
    txtCZY->clear();
    for (QCheckBox* box : Check1)
        box->setChecked(false);
}
