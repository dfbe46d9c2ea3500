/*
 * Shows and edits the single set of company details in six length-limited fields. The fields are
 * locked until the edit button is pressed and locked again after a save. The edit button's caption
 * also records whether a company record exists: it starts as the new caption and switches to the
 * edit caption once details load or a save succeeds.
 */
#include "frmGSXX.h"

#include "FormParts.h"
#include "ReferenceDb.h"
#include "Twips.h"
#include "UiServices.h"
#include "conn.h"
#include "gPublic.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The caption test in cmdBC_Click depends on these exact texts, so the button text must not be set
// to anything else.
const QString kNewCaption = u"新  增"_s;
const QString kEditCaption = u"编  辑"_s;
} // namespace

frmGSXX::frmGSXX(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    FormParts::setUpDialog(this, u"frmGSXX"_s, AppTitle(), twipsSize(6960, 4575));

    Frame1 = new QGroupBox(u"公司信息"_s, this);
    Frame1->setObjectName(u"Frame1"_s);
    auto* form = new QFormLayout(Frame1);
    const QStringList captions{u"公司名称"_s, u"公司地址"_s, u"邮政编码"_s, u"负 责 人"_s, u"联系电话"_s, u"移动电话"_s};
    // Maximum lengths, matched by index to the captions; for example, 6 for the postcode field.
    const int limits[] = {50, 50, 6, 10, 30, 30};
    for (int i = 0; i < 6; ++i) {
        Text1[i] = new QLineEdit(Frame1);
        Text1[i]->setObjectName(u"Text1_%1"_s.arg(i));
        Text1[i]->setMaxLength(limits[i]);
        auto* label = new QLabel(captions.at(i), Frame1);
        FormParts::labelFor(label, Text1[i]);
        form->addRow(label, Text1[i]);
    }
    cmdBJ = new QPushButton(kNewCaption, this);
    cmdBJ->setObjectName(u"cmdBJ"_s);
    cmdBC = new QPushButton(u"保  存"_s, this);
    cmdBC->setObjectName(u"cmdBC"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdBJ);
    buttons->addWidget(cmdBC);
    auto* right = new QVBoxLayout;
    right->addWidget(Frame1, 1);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 8);
    layout->addWidget(FormParts::sidePicture(this, u"bg/bg2.jpg"_s, 1815));
    layout->addLayout(right, 1);

    connect(cmdBJ, &QPushButton::clicked, this, &frmGSXX::cmdBJ_Click);
    connect(cmdBC, &QPushButton::clicked, this, &frmGSXX::cmdBC_Click);

    try {
        if (const auto details = ReferenceDb::company()) {
            for (int i = 0; i < 6; ++i)
                Text1[i]->setText(details->value(i));
            cmdBJ->setText(kEditCaption);
        }
    } catch (const conn::DbError& e) {
        Ui::Messages::warn(this, u"提示"_s, e.message());
    }
    // The dialog always starts locked, even when loading failed.
    lock();
}

void frmGSXX::lock()
{
    Frame1->setEnabled(false);
    cmdBC->setEnabled(false);
    cmdBJ->setEnabled(true);
}

void frmGSXX::cmdBJ_Click()
{
    Frame1->setEnabled(true);
    cmdBC->setEnabled(true);
    cmdBJ->setEnabled(false);
    Text1[0]->setFocus();
}

void frmGSXX::cmdBC_Click()
{
    if (Text1[0]->text().isEmpty()) {
        Ui::Messages::warn(this, u"提示"_s, u"请填写公司名称！"_s);
        return;
    }
    QStringList details;
    // The fields are collected in caption order, the same order the constructor fills them from.
    for (const QLineEdit* field : Text1)
        details << field->text();
    try {
        // The second argument is true only while no record has been loaded or saved yet.
        ReferenceDb::saveCompany(details, cmdBJ->text() == kNewCaption);
    } catch (const conn::DbError& e) {
        Ui::Messages::warn(this, u"提示"_s, e.message());
        return;
    }
    Ui::Messages::info(this, u"提示"_s, u"公司信息已保存！"_s);
    // A failed save returned above, leaving the fields editable for another try.
    lock();
    cmdBJ->setText(kEditCaption);
}
