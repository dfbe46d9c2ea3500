/*
 * Password-change dialog for the operator in gCzy. The constructor builds four fields, shows gCzy
 * in a disabled txtCZY and reads that operator's stored password once into mStoredPass.
 * cmdQDXG_Click then checks the old password against mStoredPass with ZH::VerifyPassword, requires
 * the two new entries to be equal, writes the new one through UsersDb::setPassword, and calls
 * accept only when all three steps pass.
 */
#include "frmMMXG.h"

#include "CoreDb.h"
#include "FormParts.h"
#include "Twips.h"
#include "UiServices.h"
#include "UsersDb.h"
#include "ZH.h"
#include "conn.h"
#include "gPublic.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

frmMMXG::frmMMXG(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    FormParts::setUpDialog(this, u"frmMMXG"_s, u"密码修改"_s, twipsSize(5325, 3990));

    auto* frame = new QGroupBox(u"密码修改"_s, this);
    auto* form = new QFormLayout(frame);
    // Makes one labelled row in the form; fields marked secret echo as password characters.
    auto field = [&](const QString& name, const QString& caption, bool secret) {
        auto* edit = new QLineEdit(frame);
        edit->setObjectName(name);
        if (secret)
            edit->setEchoMode(QLineEdit::Password);
        auto* label = new QLabel(caption, frame);
        FormParts::labelFor(label, edit);
        form->addRow(label, edit);
        return edit;
    };
    txtCZY = field(u"txtCZY"_s, u"操  作  员"_s, false);
    txtJMM = field(u"txtJMM"_s, u"旧  密  码"_s, true);
    txtXMM = field(u"txtXMM"_s, u"新  密  码"_s, true);
    txtQDMM = field(u"txtQDMM"_s, u"确定密码"_s, true);
    txtCZY->setEnabled(false);
    txtCZY->setText(gCzy);

    auto* cmdQDXG = new QPushButton(u"确定修改"_s, this);
    cmdQDXG->setObjectName(u"cmdQDXG"_s);
    cmdQDXG->setDefault(true);
    connect(cmdQDXG, &QPushButton::clicked, this, &frmMMXG::cmdQDXG_Click);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(cmdQDXG, 0, Qt::AlignRight);

    try {
        // When no password is stored, or the read fails, mStoredPass stays empty.
        mStoredPass = CoreDb::storedPassword(gCzy).value_or(QString());
    } catch (const conn::DbError& e) {
        Ui::Messages::warn(this, u"提示"_s, e.message());
    }
}

void frmMMXG::cmdQDXG_Click()
{
    if (!ZH::VerifyPassword(txtJMM->text(), mStoredPass)) {
        Ui::Messages::warn(this, u"提示"_s, u"您输入的旧密码不对！"_s);
        txtJMM->clear();
        txtJMM->setFocus();
        return;
    }
    // This runs only after the old password has passed, so a mismatch here keeps what is in
    // txtJMM.
    if (txtQDMM->text() != txtXMM->text()) {
        Ui::Messages::warn(this, u"提示"_s, u"两次输入的密码不一致！"_s);
        txtXMM->clear();
        txtQDMM->clear();
        txtXMM->setFocus();
        return;
    }
    try {
        // False means no row matched gCzy; the dialog then stays open.
        if (!UsersDb::setPassword(gCzy, txtXMM->text())) {
            Ui::Messages::warn(this, u"提示"_s, u"操作员“%1”已不存在，密码未修改！"_s.arg(gCzy));
            return;
        }
    } catch (const conn::DbError& e) {
        Ui::Messages::warn(this, u"提示"_s, e.message());
        return;
    }
    Ui::Messages::info(this, u"提示"_s, u"密码修改成功！"_s);
    accept();
}
