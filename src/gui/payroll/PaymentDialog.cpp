#include "gui/payroll/PaymentDialog.h"
#include "ui_PaymentDialog.h"

#include "core/AppInfo.h"
#include "core/payroll/PayrollDb.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"
#include "gui/payroll/AmountBoxes.h"
#include "gui/payroll/RecordPicker.h"

#include <QAction>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>

using namespace Qt::StringLiterals;

PaymentDialog::PaymentDialog(const Operator& who, qint64 ffid, const QDate& today, QWidget* parent)
    : FormDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_ui(new Ui::PaymentDialog),
      m_operator(who), m_ffid(ffid)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"PaymentDialog"_s, u"工资发放"_s, twipsSize(5895, 7230).expandedTo(QSize(440, 560)));
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(u"toolbar"_s);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QStyle* s = style();
    m_toolbar->addAction(s->standardIcon(QStyle::SP_FileDialogNewFolder), u"新增  "_s);
    m_toolbar->addAction(s->standardIcon(QStyle::SP_DialogSaveButton), u"保存"_s);
    m_toolbar->addAction(s->standardIcon(QStyle::SP_TrashIcon), u"删除"_s);
    m_toolbar->addSeparator();
    m_toolbar->addAction(s->standardIcon(QStyle::SP_DialogCloseButton), u"退出"_s);
    connect(m_toolbar, &QToolBar::actionTriggered, this, &PaymentDialog::runToolbarButton);
    m_ui->layout->insertWidget(0, m_toolbar);

    m_amounts = new AmountBoxes({m_ui->postPayEdit, m_ui->allowanceEdit, m_ui->overtimeEdit, m_ui->bonusEdit,
                                 m_ui->otherEarningsEdit, m_ui->pensionEdit, m_ui->unemploymentEdit,
                                 m_ui->medicalEdit, m_ui->housingFundEdit, m_ui->utilitiesEdit,
                                 m_ui->otherDeductionsEdit, m_ui->taxEdit},
                                this);
    connect(m_amounts, &AmountBoxes::changed, this, &PaymentDialog::showTotals);
    connect(m_ui->monthEdit, &QLineEdit::textEdited, this, &PaymentDialog::monthChanged);
    connect(m_ui->nameEdit, &QLineEdit::textChanged, this, &PaymentDialog::nameChanged);
    connect(m_ui->pickButton, &QPushButton::clicked, this, &PaymentDialog::pickEmployee);
    auto* taxButton = new QPushButton(u"计算个税"_s, m_ui->amountsPanel);
    taxButton->setObjectName(u"taxButton"_s);
    taxButton->setAutoDefault(false);
    taxButton->setToolTip(u"按累计预扣法计算本条发放的代扣税"_s);
    m_ui->amountsGrid->addWidget(taxButton, 10, 2, 1, 2);
    connect(taxButton, &QPushButton::clicked, this, &PaymentDialog::computeTax);

    m_ui->monthEdit->setText(PayrollDb::monthOf(today));
    m_ui->recorderEdit->setText(who.name);
    showTotals();
    setEntering(false);
    m_toolbar->actions().at(0)->setEnabled(m_ffid == 0);
    m_toolbar->actions().at(2)->setEnabled(m_ffid != 0);
    QList<QWidget*> inputs{m_ui->monthEdit, m_ui->nameEdit, m_ui->remarkEdit};
    for (QLineEdit* box : m_ui->amountsPanel->findChildren<QLineEdit*>())
        inputs << box;
    watchInputs(inputs);
}

PaymentDialog::~PaymentDialog() = default;

QString PaymentDialog::messageTitle() const
{
    return appTitle(); // the two month messages have no title of their own
}

bool PaymentDialog::load()
{
    if (m_ffid == 0)
        return true;
    std::optional<PayrollDb::Payment> payment;
    try {
        payment = PayrollDb::payment(m_ffid);
    } catch (const conn::DbError& e) {
        Messages::warn(this, u"提示"_s, e.message());
        return false;
    }
    if (!payment) {
        Messages::warn(this, u"提示"_s, u"该发放记录已不存在，可能已被删除。"_s);
        return false;
    }
    m_ui->monthEdit->setText(payment->month);
    m_ui->nameEdit->setText(payment->name);
    m_ui->dutyEdit->setText(payment->duty);
    m_ui->unitEdit->setText(payment->unit);
    m_ui->departmentEdit->setText(payment->department);
    m_ui->bankEdit->setText(payment->bank);
    m_ui->accountEdit->setText(payment->account);
    m_ui->recorderEdit->setText(payment->recorder);
    m_ui->remarkEdit->setText(payment->remark);
    m_amounts->setAmounts(payment->amounts);
    markClean();
    return true;
}

void PaymentDialog::setEntering(bool on)
{
    m_ui->monthEdit->setEnabled(on);
    m_ui->basicGroup->setEnabled(on);
    m_ui->amountsPanel->setEnabled(on);
    m_toolbar->actions().at(0)->setEnabled(!on);
    m_toolbar->actions().at(1)->setEnabled(on);
}

void PaymentDialog::runToolbarButton(QAction* action)
{
    switch (m_toolbar->actions().indexOf(action) + 1) {
    case 1:
        startEntering();
        break;
    case 2:
        save();
        break;
    case 3:
        remove();
        break;
    case 5:
        close();
        break;
    default:
        break;
    }
}

void PaymentDialog::monthChanged()
{
    bool numeric = false;
    m_ui->monthEdit->text().toLongLong(&numeric);
    if (!numeric) {
        Messages::show(this, MessageIcon::None, messageTitle(), u"格式为四位年份加两位月份，如：200701"_s);
        m_ui->monthEdit->setFocus();
    }
}

void PaymentDialog::nameChanged()
{
    // A changed name drops the employee picked for it, with the amounts copied from the record.
    for (QLineEdit* box : {m_ui->dutyEdit, m_ui->unitEdit, m_ui->departmentEdit, m_ui->bankEdit, m_ui->accountEdit,
                           m_ui->remarkEdit})
        box->clear();
    m_amounts->setAllZero();
    m_employeeId = 0;
}

void PaymentDialog::showTotals()
{
    const PayrollDb::Amounts amounts = m_amounts->amounts();
    m_ui->earningsTotal->setText(amounts.earnings().toString());
    m_ui->deductionsTotal->setText(amounts.deductions().toString());
    m_ui->netPay->setText(amounts.net().toCurrency());
}

void PaymentDialog::startEntering()
{
    setEntering(true);
    m_ui->nameEdit->clear();
    nameChanged(); // also when the name box was empty already
    markClean();
    m_ui->nameEdit->setFocus();
}

void PaymentDialog::pickEmployee()
{
    TextTableModel::Rows rows;
    try {
        rows = PayrollDb::salaryRecordsNamed(m_ui->nameEdit->text());
    } catch (const conn::DbError& e) {
        Messages::warn(this, u"提示"_s, e.message());
        return;
    }
    RecordPicker picker({{u"姓名"_s, -1}, {u"GZID"_s, 0}, {u"职务"_s, -1}, {u"单位"_s, 1900}, {u"部门"_s, 1900}},
                        std::move(rows), {7440, 5415}, this);
    if (picker.exec() != QDialog::Accepted)
        return;
    std::optional<PayrollDb::SalaryRecord> record;
    try {
        record = PayrollDb::salaryRecord(picker.chosenKey());
    } catch (const conn::DbError& e) {
        Messages::warn(this, u"提示"_s, e.message());
        return;
    }
    if (!record)
        return;
    m_ui->nameEdit->setText(record->name);
    m_employeeId = record->employeeId;
    m_ui->dutyEdit->setText(record->duty);
    m_ui->unitEdit->setText(record->unit);
    m_ui->departmentEdit->setText(record->department);
    m_ui->bankEdit->setText(record->bank);
    m_ui->accountEdit->setText(record->account);
    m_amounts->setAmounts(record->amounts);
}

void PaymentDialog::computeTax()
{
    if (m_ui->unitEdit->text().isEmpty() || m_ui->departmentEdit->text().isEmpty()) {
        Messages::warn(this, u"提示"_s, u"请选择职工！"_s);
        return;
    }
    if (!PayrollDb::isMonth(m_ui->monthEdit->text())) {
        Messages::show(this, MessageIcon::None, messageTitle(), u"格式为四位年份加两位月份，如：200701"_s);
        return;
    }
    try {
        PayrollDb::Amounts amounts = m_amounts->amounts();
        amounts.items[PayrollDb::kItems - 1] = PayrollDb::taxFor(m_employeeId, m_ui->monthEdit->text(), amounts);
        m_amounts->setAmounts(amounts);
    } catch (const conn::DbError& e) {
        Messages::warn(this, u"提示"_s, e.message());
    }
}

void PaymentDialog::save()
{
    if (!PayrollDb::isMonth(m_ui->monthEdit->text())) {
        Messages::show(this, MessageIcon::None, messageTitle(), u"格式不对，请重新填写月度！"_s);
        return;
    }
    if (m_ui->unitEdit->text().isEmpty() || m_ui->departmentEdit->text().isEmpty()) {
        Messages::warn(this, u"提示"_s, u"请选择职工！"_s);
        return;
    }
    PayrollDb::Payment payment;
    payment.employeeId = m_employeeId;
    payment.month = m_ui->monthEdit->text();
    payment.name = m_ui->nameEdit->text();
    payment.duty = m_ui->dutyEdit->text();
    payment.unit = m_ui->unitEdit->text();
    payment.department = m_ui->departmentEdit->text();
    payment.bank = m_ui->bankEdit->text();
    payment.account = m_ui->accountEdit->text();
    payment.recorder = m_ui->recorderEdit->text();
    payment.remark = m_ui->remarkEdit->text();
    payment.amounts = m_amounts->amounts();
    try {
        PayrollDb::addPayment(payment);
    } catch (const conn::DbError& e) {
        Messages::warn(this, u"提示"_s, u"保存失败，"_s + e.message());
        return;
    }
    setEntering(false);
    markClean();
    Messages::info(this, u"提示"_s, u"记录添加成功！"_s);
    Q_EMIT paymentsChanged();
}

void PaymentDialog::remove()
{
    if (!Messages::ask(this, u"提示"_s, u"确定要删除该记录吗？"_s))
        return;
    try {
        PayrollDb::deletePayment(m_ffid);
    } catch (const conn::DbError& e) {
        Messages::warn(this, u"提示"_s, e.message());
        return;
    }
    accept();
    Q_EMIT paymentsChanged();
}
