/*
 * Lets one operator change their own password. The constructor reads the stored password once.
 * changePassword then checks the old entry against it, then compares the two new entries, and only
 * after both pass writes the new password. Each database or verification step runs inside
 * Messages::attempt, and when that returns false the step ends with no further message here.
 */
#include "gui/users/PasswordDialog.h"
#include "ui_PasswordDialog.h"

#include "core/Connection.h"
#include "core/Passwords.h"
#include "core/users/OperatorsDb.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

PasswordDialog::PasswordDialog(const QString& operatorName, QWidget* parent)
    : FormDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_ui(new Ui::PasswordDialog),
      m_operatorName(operatorName)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"PasswordDialog"_s, u"密码修改"_s, twipsSize(5325, 3990));
    m_ui->operatorEdit->setText(operatorName);
    connect(m_ui->confirmButton, &QPushButton::clicked, this, &PasswordDialog::changePassword);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &PasswordDialog::reject);
    watchInputs({m_ui->oldPasswordEdit, m_ui->newPasswordEdit, m_ui->confirmEdit});

    // The stored password is read only here, so a change made elsewhere while the dialog is open
    // is not seen. An operator with no stored password leaves it empty.
    Messages::attempt(this, [&] {
        m_storedPassword = OperatorsDb::storedPassword(m_operatorName).value_or(QString());
    });
}

PasswordDialog::~PasswordDialog() = default;

void PasswordDialog::changePassword()
{
    bool oldPasswordRight = false;
    if (!Messages::attempt(this, [&] { oldPasswordRight = Passwords::verify(m_ui->oldPasswordEdit->text(), m_storedPassword); }))
        return;
    if (!oldPasswordRight) {
        Messages::warn(this, u"提示"_s, u"您输入的旧密码不对！"_s);
        m_ui->oldPasswordEdit->clear();
        m_ui->oldPasswordEdit->setFocus();
        return;
    }
    if (m_ui->confirmEdit->text() != m_ui->newPasswordEdit->text()) {
        Messages::warn(this, u"提示"_s, u"两次输入的密码不一致！"_s);
        m_ui->newPasswordEdit->clear();
        m_ui->confirmEdit->clear();
        m_ui->newPasswordEdit->setFocus();
        return;
    }
    // A false result from setPassword is reported as the operator having been removed in the
    // meantime, and the dialog then stays open.
    bool changed = false;
    if (!Messages::attempt(this, [&] { changed = OperatorsDb::setPassword(m_operatorName, m_ui->newPasswordEdit->text()); }))
        return;
    if (!changed) {
        Messages::warn(this, u"提示"_s, u"操作员“%1”已不存在，密码未修改！"_s.arg(m_operatorName));
        return;
    }
    Messages::info(this, u"提示"_s, u"密码修改成功！"_s);
    accept();
}
