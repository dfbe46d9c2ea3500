/*
 * Edits one employee's opening totals for one year: 截至月度, months counted, and 13 amount boxes
 * (earnings, four insurance, seven special deductions, tax), saved or deleted through TaxDb. The
 * constructor loads TaxDb::opening. When no record exists it falls back to a default
 * WageTax::Opening and leaves 截至月度 blank. It spreads the amounts over amountBoxes in order and
 * marks the form clean. save reads the boxes back in the same order, so amountBoxes, the fill loop
 * and the index arithmetic in save must all follow the field order of WageTax::Opening.
 */
#include "gui/payroll/OpeningDialog.h"
#include "ui_OpeningDialog.h"

#include "core/payroll/TaxDb.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"
#include "gui/payroll/AmountBoxes.h"

using namespace Qt::StringLiterals;

OpeningDialog::OpeningDialog(qint64 employeeId, const QString& name, int year, QWidget* parent)
    : FormDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_ui(new Ui::OpeningDialog),
      m_employeeId(employeeId), m_year(year)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"OpeningDialog"_s, u"期初累计"_s, twipsSize(9000, 4800));
    m_ui->employeeLabel->setText(
        u"职工：%1　　年度：%2\n本年开始使用本程序前，在别处已累计的月数、收入、扣除和已扣税额（截至月度及以前）。"_s.arg(name).arg(year));
    for (QLineEdit* box : amountBoxes())
        AmountBox::attach(box, false);
    // The placeholder shows June of the dialog's year, e.g. 202606 for 2026.
    m_ui->throughMonthEdit->setPlaceholderText(u"%1%2"_s.arg(year).arg(u"06"_s));
    // The dialog closes only when save returns true; a refusal leaves it open with the typed text.
    connect(m_ui->saveButton, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &OpeningDialog::remove);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    std::optional<WageTax::Opening> o;
    // If the lookup fails, o stays empty and the form shows a blank record.
    Messages::attempt(this, [&] { o = TaxDb::opening(employeeId, year); });
    const WageTax::Opening shown = o.value_or(WageTax::Opening{});
    // 截至月度 stays blank for a new record so the clerk has to type it; the other boxes show the
    // default Opening's values.
    m_ui->throughMonthEdit->setText(o ? QString::number(shown.throughMonth) : QString());
    m_ui->monthsEdit->setText(QString::number(shown.months));
    QList<Money> amounts{shown.earnings};
    for (const Money& m : shown.insurance)
        amounts << m;
    for (const Money& m : shown.special)
        amounts << m;
    amounts << shown.tax;
    const QList<QLineEdit*> boxes = amountBoxes();
    for (qsizetype i = 0; i < boxes.size(); ++i)
        boxes.at(i)->setText(amounts.at(i).toString());
    watchInputs(QList<QWidget*>{m_ui->throughMonthEdit, m_ui->monthsEdit} + QList<QWidget*>(boxes.begin(), boxes.end()));
    // Marked clean after filling, so the loaded values don't count as edits.
    markClean();
    m_ui->throughMonthEdit->setFocus();
}

OpeningDialog::~OpeningDialog() = default;

QList<QLineEdit*> OpeningDialog::amountBoxes() const
{
    return {m_ui->earningsEdit, m_ui->pensionEdit,  m_ui->unemploymentEdit, m_ui->medicalEdit, m_ui->housingFundEdit,
            m_ui->special0Edit, m_ui->special1Edit, m_ui->special2Edit,      m_ui->special3Edit, m_ui->special4Edit,
            m_ui->special5Edit, m_ui->special6Edit, m_ui->taxEdit};
}

bool OpeningDialog::save()
{
    WageTax::Opening o;
    const QString month = m_ui->throughMonthEdit->text().trimmed();
    // Any text that isn't six characters becomes -1, which fails the year test below. For year
    // 2026, 202606 gives 202606/100 = 2026 and passes, while 2026 gives -1 and non-digit text
    // gives 0, and both fail.
    o.throughMonth = month.size() == 6 ? month.toInt() : -1;
    if (o.throughMonth / 100 != m_year) {
        Messages::warn(this, u"提示"_s, u"保存失败，截至月度应为 %1 年的月份，如：%1%2。"_s.arg(m_year).arg(u"06"_s));
        m_ui->throughMonthEdit->setFocus();
        return false;
    }
    bool monthsOk = false;
    // toInt reports empty or non-numeric text through monthsOk.
    o.months = m_ui->monthsEdit->text().trimmed().toInt(&monthsOk);
    if (!monthsOk) {
        Messages::warn(this, u"提示"_s, u"保存失败，已计月数应为 0 到 12 的整数。"_s);
        m_ui->monthsEdit->setFocus();
        return false;
    }
    QList<Money> amounts;
    // Boxes are checked in order. The first bad one is named by its accessible name and focused,
    // and nothing is saved.
    for (QLineEdit* box : amountBoxes()) {
        const std::optional<Money> amount = Money::parse(box->text());
        if (!amount) {
            Messages::warn(this, u"提示"_s, u"保存失败，“%1”不是有效的金额。"_s.arg(box->accessibleName()));
            box->setFocus();
            return false;
        }
        amounts << *amount;
    }
    // The indices follow amountBoxes: 0 is earnings, 1 onward the insurance boxes, 5 onward the
    // special boxes, and the last is the tax.
    o.earnings = amounts.at(0);
    for (std::size_t i = 0; i < o.insurance.size(); ++i)
        o.insurance[i] = amounts.at(qsizetype(1 + i));
    for (std::size_t i = 0; i < o.special.size(); ++i)
        o.special[i] = amounts.at(qsizetype(5 + i));
    o.tax = amounts.last();
    // A failed write returns false, so the form stays dirty and the dialog stays open.
    if (!Messages::attempt(this, [&] { TaxDb::setOpening(m_employeeId, o); }, u"保存失败，"_s))
        return false;
    markClean();
    Messages::info(this, u"提示"_s, u"保存成功！"_s);
    return true;
}

void OpeningDialog::remove()
{
    if (!Messages::confirmDelete(this, u"询问"_s, u"确定要删除该职工 %1 年的期初累计吗？"_s.arg(m_year)))
        return;
    if (!Messages::attempt(this, [&] { TaxDb::deleteOpening(m_employeeId, m_year); }))
        return;
    markClean();
    // A successful delete closes the dialog with accept, the same as a successful save.
    accept();
}
