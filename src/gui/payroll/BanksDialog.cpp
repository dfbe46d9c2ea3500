/*
 * Keeps the list of bank names. Picking a name copies it into the field, add inserts the field's
 * text, and deleteBank removes the bank with that name. After an add the new name is sent with
 * bankAdded. The list is read again after each add and after each delete attempt.
 */
#include "gui/payroll/BanksDialog.h"
#include "ui_BanksDialog.h"

#include "core/payroll/PayrollDb.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"

using namespace Qt::StringLiterals;

BanksDialog::BanksDialog(QWidget* parent)
    : FormDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_ui(new Ui::BanksDialog)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"BanksDialog"_s, u"银行设置"_s, twipsSize(3705, 4200).expandedTo(QSize(300, 320)));
    // Both signals fill the field, so clicking the current bank again restores its name after an
    // edit.
    connect(m_ui->bankList, &QListWidget::itemClicked, this, &BanksDialog::takeChosenName);
    connect(m_ui->bankList, &QListWidget::currentItemChanged, this, &BanksDialog::takeChosenName);
    connect(m_ui->addButton, &QPushButton::clicked, this, &BanksDialog::addBank);
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &BanksDialog::deleteBank);
    loadBanks();
    watchInputs({m_ui->nameEdit});
    m_ui->nameEdit->setFocus();
}

BanksDialog::~BanksDialog() = default;

void BanksDialog::loadBanks()
{
    m_ui->bankList->clear();
    Messages::attempt(this, [&] { m_ui->bankList->addItems(PayrollDb::bankNames()); });
}

void BanksDialog::takeChosenName()
{
    if (const QListWidgetItem* item = m_ui->bankList->currentItem())
        m_ui->nameEdit->setText(item->text());
    markClean();
}

void BanksDialog::addBank()
{
    const QString name = m_ui->nameEdit->text();
    if (name.isEmpty()) {
        Messages::warn(this, u"提示"_s, u"银行名称不能为空！"_s);
        return;
    }
    if (!Messages::attempt(this, [&] { PayrollDb::addBank(name); }))
        return;
    // Sent before the list is read again, carrying the name as typed.
    Q_EMIT bankAdded(name);
    m_ui->nameEdit->clear();
    markClean();
    loadBanks();
}

void BanksDialog::deleteBank()
{
    const QString name = m_ui->nameEdit->text();
    if (name.isEmpty()) {
        Messages::warn(this, u"提示"_s, u"请先选择记录！"_s);
        return;
    }
    Messages::attempt(this, [&] {
        // A false result means no bank had that name, and the field is then left as it is.
        if (PayrollDb::deleteBank(name)) {
            m_ui->nameEdit->clear();
            markClean();
        } else {
            Messages::warn(this, u"提示"_s, u"没有找到有以删除的记录！"_s);
        }
    });
    loadBanks();
}
