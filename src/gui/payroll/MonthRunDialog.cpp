/*
 * Runs the 发放本月工资 dialog: the month box starts on today's month and the tax box on the stored
 * default. OK calls runPayroll, which checks the month and may offer the yearly allowance. It then
 * asks PayrollDb::previewRun how many records a run would pay, refusing when the month already has
 * payments or no records exist. After the clerk confirms, it calls PayrollDb::runMonth. On success
 * it records paidMonth, marks the form clean and accepts.
 */
#include "gui/payroll/MonthRunDialog.h"
#include "ui_MonthRunDialog.h"

#include "core/payroll/PayrollDb.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/payroll/TaxCommands.h"

#include <QProgressDialog>

using namespace Qt::StringLiterals;

MonthRunDialog::MonthRunDialog(const Operator& who, const QDate& today, QWidget* parent)
    : FormDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_ui(new Ui::MonthRunDialog), m_operator(who)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"MonthRunDialog"_s, u"发放本月工资"_s, {});
    m_ui->monthEdit->setText(PayrollDb::monthOf(today));
    // If reading the stored default fails, attempt reports it and the box keeps the state the form
    // gave it.
    Messages::attempt(this, [&] { m_ui->taxBox->setChecked(PayrollDb::taxByDefault()); });
    connect(m_ui->okButton, &QPushButton::clicked, this, &MonthRunDialog::runPayroll);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    watchInputs({m_ui->monthEdit});
}

MonthRunDialog::~MonthRunDialog() = default;

void MonthRunDialog::runPayroll()
{
    const QString month = m_ui->monthEdit->text();
    if (!PayrollDb::isMonth(month)) {
        Messages::warn(this, u"提示"_s, u"月度应为四位年份加两位月份（01～12），如：200701"_s);
        m_ui->monthEdit->setFocus();
        return;
    }
    // The allowance is offered only when tax is checked, and before the flag is read below.
    if (m_ui->taxBox->isChecked())
        TaxCommands::offerYearlyAllowance(this, m_operator.name, month);
    // The flag is read once here and then used for the question, the stored default and the run
    // alike.
    const bool tax = m_ui->taxBox->isChecked();
    const QString failed = u"工资发放失败，未做任何改动："_s;
    PayrollDb::RunPreview preview;
    if (!Messages::attempt(this, [&] { preview = PayrollDb::previewRun(month); }, failed))
        return;
    // Any existing payment for the month blocks a whole-month run; the message sends the clerk to
    // enter further payments one by one.
    if (preview.existing > 0) {
        Messages::warn(this, u"提示"_s,
                       u"%1 月已有 %2 条发放记录，不能再整月发放。如确需再发，请在“工资发放”中逐条录入。"_s.arg(month).arg(
                           preview.existing));
        return;
    }
    if (preview.records == 0) {
        Messages::warn(this, u"提示"_s, u"还没有任何工资档案，请先在“工资设置”中建立。"_s);
        return;
    }
    const QString question =
        u"将为 %1 份工资档案发放 %2 月工资，按档案计实发合计 %3。\n%4\n确定发放吗？"_s.arg(preview.records)
            .arg(month, preview.totalNet.toCurrency(),
                 tax ? u"代扣税将按累计预扣法计算。"_s : u"不计算代扣税：按工资档案中的代扣税发放。"_s);
    if (!Messages::ask(this, u"提示"_s, question))
        return;
    PayrollDb::RunResult result;
    if (!Messages::attempt(this, [&] {
        // The chosen tax setting is stored as the next default before the run starts.
        PayrollDb::setTaxByDefault(tax);
        // The bar runs from 0 to preview.records and appears only if the run lasts over 500 ms;
        // the empty cancel text leaves it without a cancel button.
        QProgressDialog progress(u"正在发放工资……"_s, QString(), 0, preview.records, this);
        progress.setWindowTitle(u"发放本月工资"_s);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        result = PayrollDb::runMonth(month, m_operator.name, tax, [&progress](int done, int) { progress.setValue(done); });
    }, failed))
        return;
    QString summary = u"%1 月工资已发放：%2 条，实发合计 %3。"_s.arg(month).arg(result.payments).arg(result.totalNet.toCurrency());
    // Employees whose net pay came out negative are listed in the summary, joined by 、.
    if (!result.negative.isEmpty())
        summary += u"\n实发工资为负数的职工：%1"_s.arg(result.negative.join(u"、"_s));
    Messages::info(this, u"提示"_s, summary);
    // Set only after success, so paidMonth stays empty when the dialog is cancelled or a run
    // fails.
    m_paidMonth = month;
    markClean();
    accept();
}
