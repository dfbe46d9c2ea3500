/*
 * Runs the first-start form. createDatabase checks that the company and operator names are given
 * and that the two passwords match, and asks before allowing an empty password. It then creates
 * the program database and accepts, keeping the operator's name for operatorName. A failed check
 * leaves the dialog open with focus on the field to fix, and a failed creation also leaves it
 * open.
 */
#include "gui/FirstStartDialog.h"
#include "ui_FirstStartDialog.h"

#include "core/AppInfo.h"
#include "core/Connection.h"
#include "core/ProgramHome.h"
#include "core/Schema.h"
#include "gui/Services.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

FirstStartDialog::FirstStartDialog(QWidget* parent) : FormDialog(parent), m_ui(new Ui::FirstStartDialog)
{
    m_ui->setupUi(this);
    setWindowTitle(appTitle() + u" — 首次使用"_s);
    setMinimumWidth(460);
    // Enter in any box presses 确定, whose checks run as for a click.
    connect(m_ui->okButton, &QPushButton::clicked, this, &FirstStartDialog::createDatabase);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    watchInputs({m_ui->companyEdit, m_ui->operatorEdit, m_ui->passwordEdit, m_ui->confirmEdit});
}

FirstStartDialog::~FirstStartDialog() = default;

void FirstStartDialog::createDatabase()
{
    // Names are trimmed, but the password is taken exactly as typed.
    const QString company = m_ui->companyEdit->text().trimmed();
    const QString name = m_ui->operatorEdit->text().trimmed();
    if (company.isEmpty()) {
        Messages::warn(this, u"提示"_s, u"请输入公司名称！"_s);
        m_ui->companyEdit->setFocus();
        return;
    }
    if (name.isEmpty()) {
        Messages::warn(this, u"提示"_s, u"请输入操作员名称！"_s);
        m_ui->operatorEdit->setFocus();
        return;
    }
    if (m_ui->passwordEdit->text() != m_ui->confirmEdit->text()) {
        Messages::warn(this, u"提示"_s, u"两次输入的密码不一致！"_s);
        // Both boxes are cleared so that the two passwords are typed again together.
        m_ui->passwordEdit->clear();
        m_ui->confirmEdit->clear();
        m_ui->passwordEdit->setFocus();
        return;
    }
    // Every right under an empty password is allowed, but not by accident.
    if (m_ui->passwordEdit->text().isEmpty() &&
        !Messages::ask(this, u"提示"_s, u"第一位操作员拥有全部权限，确定不设密码吗？"_s)) {
        m_ui->passwordEdit->setFocus();
        return;
    }
    if (!Messages::attempt(this, [&] {
        Schema::createProgramDatabase({company, name, m_ui->passwordEdit->text()});
    }, u"数据库创建失败："_s))
        return;
    // Set before accept so that the caller can read it once exec returns.
    m_operatorName = name;
    accept();
}
