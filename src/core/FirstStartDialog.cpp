/*
 * Builds the first-run form that collects a company name, a first operator and a password typed
 * twice, then creates the database from them. The constructor lays out the four fields and wires
 * OK to cmdOK_Click and Cancel to reject. cmdOK_Click checks the input, calls
 * Schema::createDatabase on the program home's data file and accepts only when that succeeds. A
 * caller can therefore read Accepted as "the database now exists" and Rejected as "nothing was
 * created".
 */
#include "FirstStartDialog.h"

#include "ProgramHome.h"
#include "Schema.h"
#include "UiServices.h"
#include "conn.h"
#include "gPublic.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

FirstStartDialog::FirstStartDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"FirstStartDialog"_s);
    setWindowTitle(AppTitle() + u" — 首次使用"_s);
    auto* intro = new QLabel(u"欢迎使用！这是第一次启动，请填写公司名称和第一位操作员。该操作员拥有全部权限。"_s, this);
    intro->setWordWrap(true);

    // Each field gets an object name, a length cap and, for the two password boxes, masked echo;
    // the dialog owns every edit.
    auto field = [this](const QString& name, int maxLength, bool secret) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setMaxLength(maxLength);
        if (secret)
            edit->setEchoMode(QLineEdit::Password);
        return edit;
    };
    txtCompany = field(u"txtCompany"_s, 50, false);
    txtOperator = field(u"txtOperator"_s, 20, false);
    txtPass = field(u"txtPass"_s, 64, true);
    txtConfirm = field(u"txtConfirm"_s, 64, true);

    auto* form = new QFormLayout;
    form->addRow(u"公司名称"_s, txtCompany);
    form->addRow(u"操作员"_s, txtOperator);
    form->addRow(u"密码"_s, txtPass);
    form->addRow(u"确认密码"_s, txtConfirm);
    // Each screen-reader name is copied from the label the form made for that field, so the
    // caption and the spoken name cannot drift apart.
    for (QLineEdit* edit : {txtCompany, txtOperator, txtPass, txtConfirm})
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(edit)))
            edit->setAccessibleName(label->text());

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(u"确定"_s, QDialogButtonBox::AcceptRole);
    ok->setObjectName(u"cmdOK"_s);
    // As the default button, OK is pressed by Enter in any field, so Enter also runs the checks in
    // cmdOK_Click.
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(u"取消"_s, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"cmdCancel"_s);
    // OK goes through cmdOK_Click rather than straight to accept, so the dialog cannot close as
    // Accepted before the database is made.
    connect(ok, &QPushButton::clicked, this, &FirstStartDialog::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void FirstStartDialog::cmdOK_Click()
{
    // Names are trimmed before checking and storing, so text of only blanks counts as empty.
    const QString company = txtCompany->text().trimmed();
    const QString name = txtOperator->text().trimmed();
    if (company.isEmpty()) {
        Ui::Messages::warn(this, u"提示"_s, u"请输入公司名称！"_s);
        txtCompany->setFocus();
        return;
    }
    if (name.isEmpty()) {
        Ui::Messages::warn(this, u"提示"_s, u"请输入操作员名称！"_s);
        txtOperator->setFocus();
        return;
    }
    // Passwords are compared untrimmed and may be empty; only a mismatch is refused, and both
    // boxes are cleared so neither keeps a wrong value.
    if (txtPass->text() != txtConfirm->text()) {
        Ui::Messages::warn(this, u"提示"_s, u"两次输入的密码不一致！"_s);
        txtPass->clear();
        txtConfirm->clear();
        txtPass->setFocus();
        return;
    }
    try {
        Schema::createDatabase(ProgramHome::dataFile(), ProgramHome::databasePassword(),
                               {company, name, txtPass->text()});
    } catch (const conn::DbError& e) {
        // On a database error the dialog stays open with its input intact, so the operator can try
        // again or cancel.
        Ui::Messages::warn(this, u"提示"_s, u"数据库创建失败："_s + e.message());
        return;
    }
    accept();
}
