/*
 * Edits one month's payment of an employee through four states, which setState turns into the
 * writable boxes and the enabled toolbar actions: Ready, Entering a new payment, Showing a saved
 * one, and Correcting its amounts and remark. The constructor builds the toolbar and the tax
 * button and starts in Ready. load must run before exec to fill the form from a saved payment and
 * move to Showing. Picking an employee copies the standing salary record into the form and sets
 * m_employeeId, which nameChanged clears again. save writes the payment with the version last read
 * and keeps the new id and version for later corrections; every save or delete emits
 * paymentsChanged.
 */
#include "gui/payroll/PaymentDialog.h"
#include "ui_PaymentDialog.h"

#include "core/AppInfo.h"
#include "core/payroll/PayrollDb.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"
#include "gui/payroll/AmountBoxes.h"
#include "gui/payroll/DeleteQuestion.h"
#include "gui/payroll/RecordPicker.h"

#include <QAction>
#include <QFocusEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

using namespace Qt::StringLiterals;

// m_forNewPayments is fixed here from paymentId == 0 and never changes; later it decides whether
// 新增 can be enabled and whether a delete keeps the dialog open.
PaymentDialog::PaymentDialog(const Operator& who, qint64 paymentId, const QDate& today, QWidget* parent)
    : FormDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_ui(new Ui::PaymentDialog),
      m_operator(who), m_paymentId(paymentId), m_forNewPayments(paymentId == 0)
{
    m_ui->setupUi(this);
    // The twips size is converted to pixels and never falls below 440×560; fitTo applies the same
    // floor again.
    FormParts::setUpDialog(this, u"PaymentDialog"_s, u"工资发放"_s, twipsSize(5895, 7230).expandedTo(QSize(440, 560)));
    m_toolbar = FormParts::captionedToolbar(this);
    auto add = [this](const QString& name, QStyle::StandardPixmap icon, const QString& caption,
                      const std::function<void()>& run) {
        return FormParts::addToolButton(m_toolbar, name, icon, caption, run);
    };
    m_addAction = add(u"newAction"_s, QStyle::SP_FileDialogNewFolder, u"新增  "_s, [this] { startEntering(); });
    m_editAction = add(u"editAction"_s, QStyle::SP_FileDialogDetailedView, u"修改"_s, [this] { startCorrecting(); });
    m_editAction->setToolTip(u"更正这条发放记录的金额和备注"_s);
    m_saveAction = add(u"saveAction"_s, QStyle::SP_DialogSaveButton, u"保存"_s, [this] { save(); });
    m_deleteAction = add(u"deleteAction"_s, QStyle::SP_TrashIcon, u"删除"_s, [this] { remove(); });
    m_toolbar->addSeparator();
    add(u"closeAction"_s, QStyle::SP_DialogCloseButton, u"退出"_s, [this] { close(); });
    m_ui->layout->insertWidget(0, m_toolbar);

    m_amounts = new AmountBoxes(this, this);
    connect(m_amounts, &AmountBoxes::changed, this, &PaymentDialog::showTotals);
    // The month is checked once it is left, never while it is being typed.
    m_ui->monthEdit->installEventFilter(this);
    connect(m_ui->nameEdit, &QLineEdit::textChanged, this, &PaymentDialog::nameChanged);
    connect(m_ui->pickButton, &QPushButton::clicked, this, &PaymentDialog::pickEmployee);
    // With autoDefault off, the tax button does not become the dialog's default button when it
    // takes focus.
    m_taxButton = new QPushButton(u"计算个税"_s, m_ui->amountsPanel);
    m_taxButton->setObjectName(u"taxButton"_s);
    m_taxButton->setAutoDefault(false);
    m_taxButton->setToolTip(u"按累计预扣法计算本条发放的代扣税"_s);
    m_ui->amountsGrid->addWidget(m_taxButton, 10, 2, 1, 2);
    connect(m_taxButton, &QPushButton::clicked, this, &PaymentDialog::computeTax);
    // A 19-digit account number shows whole.
    m_ui->accountEdit->setMinimumWidth(m_ui->accountEdit->fontMetrics().horizontalAdvance(u"000000000000000000000"_s) + 12);

    // This is the month offered for a new payment; load overwrites it with the saved payment's
    // month.
    m_ui->monthEdit->setText(PayrollDb::monthOf(today));
    m_ui->recorderEdit->setText(who.name);
    // The totals are filled once from the boxes' starting amounts, before any change signal
    // arrives.
    showTotals();
    setState(State::Ready);
    // The month, the name, the remark and each line edit of the amounts panel go to watchInputs;
    // the duty, unit, bank and account boxes are not in this list.
    QList<QWidget*> inputs{m_ui->monthEdit, m_ui->nameEdit, m_ui->remarkEdit};
    for (QLineEdit* box : m_ui->amountsPanel->findChildren<QLineEdit*>())
        inputs << box;
    watchInputs(inputs);
    fitTo(FormParts::availableScreenSize(this));
}

PaymentDialog::~PaymentDialog() = default;

void PaymentDialog::fitTo(const QSize& available)
{
    // The boxes at their natural height; on a small screen the form scrolls below the toolbar.
    FormParts::refreshSizeHints(this);
    const QMargins margins = m_ui->layout->contentsMargins();
    const QSize form = m_ui->formWidget->sizeHint();
    // Example: margins of 9 on each side, a form hint of 420×500, a toolbar of 30 and a spacing of
    // 6 give 442×558, which the floor at the next step raises to 442×560 if the twips size is no
    // larger.
    const QSize preferred(margins.left() + margins.right() + form.width() + 4,
                          margins.top() + margins.bottom() + m_toolbar->sizeHint().height() + m_ui->layout->spacing() +
                              form.height() + 4);
    FormParts::fixSizeWithin(this, preferred.expandedTo(twipsSize(5895, 7230).expandedTo(QSize(440, 560))), available);
}

QString PaymentDialog::messageTitle() const
{
    return appTitle(); // the two month messages have no title of their own
}

bool PaymentDialog::load()
{
    // An id of 0 opens the dialog for new payments, so there is nothing to read and the state
    // stays Ready.
    if (m_paymentId == 0)
        return true;
    std::optional<PayrollDb::Payment> payment;
    if (!Messages::attempt(this, [&] { payment = PayrollDb::payment(m_paymentId); }))
        return false;
    // The payment was listed but is no longer in the database.
    if (!payment) {
        Messages::warn(this, u"提示"_s, u"该发放记录已不存在，可能已被删除。"_s);
        return false;
    }
    // save passes this version back, so a payment changed by someone else since it was read is not
    // overwritten.
    m_shownVersion = payment->version;
    m_ui->monthEdit->setText(payment->month);
    // Setting the name fires nameChanged, which clears the other boxes, zeroes the amounts and
    // resets m_employeeId, so everything else must be set after this line.
    m_ui->nameEdit->setText(payment->name);
    m_employeeId = payment->employeeId;
    m_ui->dutyEdit->setText(payment->duty);
    m_ui->unitEdit->setText(payment->unit);
    m_ui->departmentEdit->setText(payment->department);
    m_ui->bankEdit->setText(payment->bank);
    m_ui->accountEdit->setText(payment->account);
    m_ui->recorderEdit->setText(payment->recorder);
    m_ui->remarkEdit->setText(payment->remark);
    m_amounts->setAmounts(payment->amounts);
    setState(State::Showing);
    // Marking the form clean after it is filled keeps the loaded values from counting as edits.
    markClean();
    return true;
}

void PaymentDialog::setState(State state)
{
    // A payment on show is read-only rather than greyed out, so it reads well.
    m_state = state;
    const bool entering = state == State::Entering;
    const bool changing = entering || state == State::Correcting;
    // Month and name can be edited only for a new payment; a correction opens just the remark, the
    // amounts and the tax button.
    m_ui->monthEdit->setReadOnly(!entering);
    m_ui->nameEdit->setReadOnly(!entering);
    m_ui->pickButton->setEnabled(entering);
    m_ui->remarkEdit->setReadOnly(!changing);
    m_amounts->setReadOnly(!changing);
    m_taxButton->setEnabled(changing);
    const bool saved = state == State::Showing;
    // 新增 is available only in a dialog opened for new payments, and never while a payment is being
    // entered or corrected.
    m_addAction->setEnabled(m_forNewPayments && (state == State::Ready || saved));
    m_editAction->setEnabled(saved);
    m_saveAction->setEnabled(changing);
    m_deleteAction->setEnabled(saved);
}

bool PaymentDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->monthEdit && event->type() == QEvent::FocusOut) {
        // Leaving for another window or a popup is not leaving the box.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A read-only month cannot have changed, so it is not checked. The check runs from the
        // event loop so that the setFocus back to the box comes after the focus change already
        // under way.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !m_ui->monthEdit->isReadOnly())
            QTimer::singleShot(0, this, &PaymentDialog::checkMonthLeft); // once the focus has moved
    }
    // The filter never consumes the event; it is always passed on.
    return FormDialog::eventFilter(watched, event);
}

void PaymentDialog::checkMonthLeft()
{
    // Read-only is tested again because the state may have changed between the focus-out and this
    // queued call.
    if (m_ui->monthEdit->isReadOnly() || PayrollDb::isMonth(m_ui->monthEdit->text()))
        return;
    Messages::show(this, MessageIcon::None, messageTitle(), u"格式为四位年份加两位月份，如：200701"_s);
    m_ui->monthEdit->setFocus();
}

void PaymentDialog::nameChanged()
{
    // A changed name drops the employee picked for it, with the amounts copied from the record.
    for (QLineEdit* box : {m_ui->dutyEdit, m_ui->unitEdit, m_ui->departmentEdit, m_ui->bankEdit, m_ui->accountEdit,
                           m_ui->remarkEdit})
        box->clear();
    // The amounts are zeroed as well, because they may have been copied from the previous
    // employee's standing record.
    m_amounts->setAllZero();
    m_employeeId = 0;
}

void PaymentDialog::showTotals()
{
    const PayrollDb::Amounts amounts = m_amounts->amounts();
    m_ui->earningsTotal->setText(amounts.earnings().toString());
    m_ui->deductionsTotal->setText(amounts.deductions().toString());
    // Net pay is shown in currency form; the two totals use plain toString.
    m_ui->netPay->setText(amounts.net().toCurrency());
}

void PaymentDialog::startEntering()
{
    // m_paymentId is reset so that remove and any later correction never refer to the payment
    // shown before.
    m_paymentId = 0;
    setState(State::Entering);
    m_ui->recorderEdit->setText(m_operator.name);
    m_ui->nameEdit->clear();
    nameChanged(); // also when the name box was empty already
    markClean();
    m_ui->nameEdit->setFocus();
}

void PaymentDialog::startCorrecting()
{
    setState(State::Correcting);
    m_ui->postPayEdit->setFocus();
}

void PaymentDialog::pickEmployee()
{
    TextTableModel::Rows rows;
    // The salary records come from a search on the name typed so far; a failed read has already
    // shown its message.
    if (!Messages::attempt(this, [&] { rows = PayrollDb::salaryRecordsNamed(m_ui->nameEdit->text()); }))
        return;
    // The GZID column is hidden (width 0) but its row key is what chosenKey returns; 姓名 and 职务
    // keep the default width, and 单位 and 部门 get 1900 twips each.
    RecordPicker picker({{u"姓名"_s, -1}, {u"GZID"_s, 0}, {u"职务"_s, -1}, {u"单位"_s, 1900}, {u"部门"_s, 1900}},
                        std::move(rows), {7440, 5415}, this);
    if (picker.exec() != QDialog::Accepted)
        return;
    std::optional<PayrollDb::SalaryRecord> record;
    if (!Messages::attempt(this, [&] { record = PayrollDb::salaryRecord(picker.chosenKey()); }))
        return;
    // A record removed since the list was read leaves the form unchanged.
    if (!record)
        return;
    // The name is set first because its textChanged clears the fields that the following lines
    // fill.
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
    // An empty unit or department means no employee has been picked, since only a picked or loaded
    // record fills these boxes.
    if (m_ui->unitEdit->text().isEmpty() || m_ui->departmentEdit->text().isEmpty()) {
        Messages::warn(this, u"提示"_s, u"请选择职工！"_s);
        return;
    }
    if (!PayrollDb::isMonth(m_ui->monthEdit->text())) {
        Messages::show(this, MessageIcon::None, messageTitle(), u"格式为四位年份加两位月份，如：200701"_s);
        return;
    }
    Messages::attempt(this, [&] {
        PayrollDb::Amounts amounts = m_amounts->amounts();
        // A saved payment being corrected is no part of its own year so far.
        const qint64 recomputed = m_state == State::Correcting ? m_paymentId : 0;
        amounts.tax = PayrollDb::taxFor(m_employeeId, m_ui->monthEdit->text(), amounts, recomputed);
        // Only the tax changes; the other amounts are written back as they were read from the
        // boxes.
        m_amounts->setAmounts(amounts);
    });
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
    // Only a correction updates an existing row; in the Entering state the id is 0, so the payment
    // is added.
    payment.paymentId = m_state == State::Correcting ? m_paymentId : 0;
    payment.employeeId = m_employeeId;
    payment.month = m_ui->monthEdit->text();
    payment.name = m_ui->nameEdit->text();
    payment.duty = m_ui->dutyEdit->text();
    payment.unit = m_ui->unitEdit->text();
    payment.department = m_ui->departmentEdit->text();
    payment.bank = m_ui->bankEdit->text();
    payment.account = m_ui->accountEdit->text();
    payment.recorder = m_operator.name; // who last wrote the payment
    payment.remark = m_ui->remarkEdit->text();
    payment.amounts = m_amounts->amounts();
    payment.version = m_shownVersion;
    // Never over another clerk's change made since the payment was shown: the typing stays.
    if (!Messages::attempt(this, [&] {
        // An update returns the new version, and an addition returns the new id and writes its
        // version through the pointer; both are kept for a later correction.
        if (payment.paymentId != 0)
            m_shownVersion = PayrollDb::updatePayment(payment);
        else
            m_paymentId = PayrollDb::addPayment(payment, &m_shownVersion);
    }, u"保存失败，"_s))
        return;
    // The form goes on showing the payment saved; 修改 and 删除 act on it.
    m_ui->recorderEdit->setText(payment.recorder);
    // If a save fails, the function returns before this point, so the state and everything typed
    // stay as they were.
    m_amounts->setAmounts(payment.amounts);
    setState(State::Showing);
    markClean();
    // payment.paymentId is still 0 after an addition, because only m_paymentId received the new
    // id, so this picks the right message.
    Messages::info(this, u"提示"_s, payment.paymentId != 0 ? u"记录更新成功！"_s : u"记录添加成功！"_s);
    Q_EMIT paymentsChanged();
}

void PaymentDialog::remove()
{
    if (!confirmPayrollDelete(this, u"提示"_s, m_ui->nameEdit->text(), m_employeeId, m_ui->monthEdit->text()))
        return;
    if (!Messages::attempt(this, [&] { PayrollDb::deletePayment(m_paymentId); }))
        return;
    // A dialog opened for new payments stays open after a delete; one opened on a single payment
    // closes, since nothing is left to show.
    if (m_forNewPayments) {
        // Deleting the payment just entered: ready for the next one.
        m_paymentId = 0;
        m_ui->nameEdit->clear();
        nameChanged();
        setState(State::Ready);
        markClean();
        Q_EMIT paymentsChanged();
        return;
    }
    // The signal is emitted after accept, while the dialog object still exists, so the browser
    // reloads once the deletion is done.
    accept();
    Q_EMIT paymentsChanged();
}
