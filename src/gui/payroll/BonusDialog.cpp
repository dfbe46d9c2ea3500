/*
 * Records one-off annual bonuses for a month and lists those already entered. loadMonth fills the
 * table and m_shown from TaxDb::bonusesOfMonth; the employee is chosen through RecordPicker, which
 * sets m_employeeId; compare validates the boxes with typedEntry, asks TaxDb::planBonus for both
 * tax methods and enables and preselects the radios; save writes the checked method with
 * TaxDb::addBonus. m_shown is kept row for row with the table so removeChosen can find a record's
 * rowId.
 */
#include "gui/payroll/BonusDialog.h"
#include "ui_BonusDialog.h"

#include "core/payroll/PayrollDb.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"
#include "gui/payroll/AmountBoxes.h"
#include "gui/payroll/RecordPicker.h"

#include <QHeaderView>

using namespace Qt::StringLiterals;

BonusDialog::BonusDialog(const QString& recorder, const QDate& today, QWidget* parent)
    : QDialog(parent), m_ui(new Ui::BonusDialog), m_recorder(recorder)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"BonusDialog"_s, u"全年一次性奖金"_s, twipsSize(9600, 7800));
    m_ui->monthEdit->setText(PayrollDb::monthOf(today));
    m_ui->paidDateEdit->setText(today.toString(u"yyyy-MM-dd"_s));
    AmountBox::attach(m_ui->amountEdit, false);
    m_ui->bonusList->verticalHeader()->hide();
    m_ui->bonusList->horizontalHeader()->setStretchLastSection(true);
    m_ui->warningLabel->setStyleSheet(u"color: #b00000"_s);
    // The method radios stay disabled until a comparison has said which methods are open.
    m_ui->separateRadio->setEnabled(false);
    m_ui->mergedRadio->setEnabled(false);
    connect(m_ui->monthEdit, &QLineEdit::editingFinished, this, &BonusDialog::loadMonth);
    connect(m_ui->pickButton, &QPushButton::clicked, this, &BonusDialog::pickEmployee);
    connect(m_ui->nameEdit, &QLineEdit::returnPressed, this, &BonusDialog::pickEmployee);
    // Typing over the name forgets the picked employee, so a name must be picked again before an
    // entry is accepted.
    connect(m_ui->nameEdit, &QLineEdit::textEdited, this, [this] { m_employeeId = 0; });
    connect(m_ui->compareButton, &QPushButton::clicked, this, &BonusDialog::compare);
    connect(m_ui->amountEdit, &QLineEdit::returnPressed, this, &BonusDialog::compare);
    connect(m_ui->saveButton, &QPushButton::clicked, this, &BonusDialog::save);
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &BonusDialog::removeChosen);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    loadMonth();
    m_ui->nameEdit->setFocus();
}

BonusDialog::~BonusDialog() = default;

void BonusDialog::loadMonth()
{
    const QString month = m_ui->monthEdit->text().trimmed();
    // The table and m_shown are emptied first, so an invalid month or a failed read leaves both
    // empty and in step.
    m_ui->bonusList->setRowCount(0);
    m_shown.clear();
    if (!PayrollDb::isMonth(month))
        return;
    if (!Messages::attempt(this, [&] { m_shown = TaxDb::bonusesOfMonth(month.toInt()); }))
        return;
    m_ui->bonusList->setRowCount(int(m_shown.size()));
    for (int r = 0; r < m_shown.size(); ++r) {
        const TaxDb::Bonus& b = m_shown.at(r);
        const QStringList cells{b.name, b.unit, b.amount.toCurrency(), TaxDb::methodName(b.method), b.tax.toCurrency()};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            // Columns 2 and 4 hold the bonus and its tax.
            if (c == 2 || c == 4)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_ui->bonusList->setItem(r, c, item);
        }
    }
}

void BonusDialog::pickEmployee()
{
    const std::optional<RecordPicker::Employee> picked = RecordPicker::pickEmployee(m_ui->nameEdit->text(), this);
    if (!picked)
        return;
    m_employeeId = picked->employeeId;
    m_ui->nameEdit->setText(picked->name);
    m_ui->amountEdit->setFocus();
}

// Checks month, paid date, picked employee and amount in that order, warning and focusing the
// first bad box; e.g. month 202601 and date 2026-01-20 become the int 202601 and that QDate.
std::optional<BonusDialog::Entry> BonusDialog::typedEntry()
{
    Entry entry;
    const QString month = m_ui->monthEdit->text().trimmed();
    if (!PayrollDb::isMonth(month)) {
        Messages::warn(this, u"提示"_s, u"月度“%1”格式不对：应为四位年份加两位月份，如：200701"_s.arg(month));
        m_ui->monthEdit->setFocus();
        return std::nullopt;
    }
    entry.month = month.toInt();
    entry.paid = QDate::fromString(m_ui->paidDateEdit->text().trimmed(), u"yyyy-MM-dd"_s);
    if (!entry.paid.isValid()) {
        Messages::warn(this, u"提示"_s, u"发放日期应如 2026-01-20。"_s);
        m_ui->paidDateEdit->setFocus();
        return std::nullopt;
    }
    if (m_employeeId == 0) {
        Messages::warn(this, u"提示"_s, u"请选择职工！"_s);
        m_ui->nameEdit->setFocus();
        return std::nullopt;
    }
    const std::optional<Money> amount = Money::parse(m_ui->amountEdit->text());
    // A parse failure and a zero or negative amount are refused alike.
    if (!amount || *amount <= Money()) {
        Messages::warn(this, u"提示"_s, u"奖金金额应大于 0 且不超过 ¥1,000,000,000.00。"_s);
        m_ui->amountEdit->setFocus();
        return std::nullopt;
    }
    entry.amount = *amount;
    return entry;
}

bool BonusDialog::compare()
{
    const std::optional<Entry> entry = typedEntry();
    if (!entry)
        return false;
    TaxDb::BonusPlan plan;
    if (!Messages::attempt(this, [&] { plan = TaxDb::planBonus(m_employeeId, entry->month, entry->paid, entry->amount); }))
        return false;
    const BonusTax::Comparison& c = plan.comparison;
    // Separate taxation is either open, shown with the year's total and the part due on the bonus,
    // or closed because the year already has a separately taxed bonus or because of the paid date.
    if (plan.separateAllowed)
        m_ui->separateLabel->setText(u"全年个税 %1（其中奖金 %2）"_s.arg(c.separateYear.toCurrency(), c.bonusTax.toCurrency()));
    else if (plan.separateUsed)
        m_ui->separateLabel->setText(u"本年已有一笔单独计税的奖金，不能再单独计税"_s);
    else
        m_ui->separateLabel->setText(u"发放日期在单独计税截止日之后，只能并入综合所得"_s);
    m_ui->mergedLabel->setText(u"全年个税 %1"_s.arg(c.mergedYear.toCurrency()));
    m_ui->separateRadio->setEnabled(plan.separateAllowed);
    // Merging is open after every successful comparison, and the radio of the cheaper method is
    // checked.
    m_ui->mergedRadio->setEnabled(true);
    (c.cheaper == BonusTax::Method::Separate ? m_ui->separateRadio : m_ui->mergedRadio)->setChecked(true);
    // The warning appears only when separate taxation is open; it names the range's bound, the
    // typed amount and how much more the bound keeps after tax.
    if (plan.deadRange && plan.separateAllowed)
        m_ui->warningLabel->setText(
            u"注意：单独计税时，奖金在 %1 至 %2 之间反而到手更少：发 %3 比发 %4 税后多得 %5。"_s.arg(
                plan.deadRange->range.bound.toCurrency(), plan.deadRange->range.upTo.toCurrency(),
                plan.deadRange->range.bound.toCurrency(), entry->amount.toCurrency(),
                plan.deadRange->lowerKeepsMore.toCurrency()));
    else
        m_ui->warningLabel->clear();
    return true;
}

bool BonusDialog::save()
{
    // Neither radio is checked when no comparison has been made since the last save, so one is
    // made first; a failed comparison stops the save.
    if (!m_ui->separateRadio->isChecked() && !m_ui->mergedRadio->isChecked() && !compare())
        return false;
    // Validated again here, since the boxes may have been edited after the comparison.
    const std::optional<Entry> entry = typedEntry();
    if (!entry)
        return false;
    TaxDb::Bonus bonus;
    bonus.employeeId = m_employeeId;
    bonus.month = entry->month;
    bonus.paid = entry->paid;
    bonus.amount = entry->amount;
    bonus.method = m_ui->separateRadio->isChecked() ? BonusTax::Method::Separate : BonusTax::Method::Merged;
    bonus.recorder = m_recorder;
    if (!Messages::attempt(this, [&] { TaxDb::addBonus(bonus); }, u"保存失败，"_s))
        return false;
    Messages::info(this, u"提示"_s, u"保存成功！"_s);
    m_ui->amountEdit->clear();
    m_ui->nameEdit->clear();
    m_employeeId = 0;
    // An auto-exclusive radio refuses to uncheck the checked one of its set; taking the separate
    // radio out of the set for a moment lets both end up unchecked, so the next save compares
    // again.
    m_ui->separateRadio->setAutoExclusive(false);
    m_ui->separateRadio->setChecked(false);
    m_ui->mergedRadio->setChecked(false);
    m_ui->separateRadio->setAutoExclusive(true);
    m_ui->separateLabel->clear();
    m_ui->mergedLabel->clear();
    m_ui->warningLabel->clear();
    loadMonth();
    m_ui->nameEdit->setFocus();
    return true;
}

void BonusDialog::removeChosen()
{
    const int row = m_ui->bonusList->currentRow();
    // currentRow is -1 with no current row; the upper bound guards a table row that m_shown does
    // not cover.
    if (row < 0 || row >= m_shown.size()) {
        Messages::warn(this, u"提示"_s, u"请先选择记录！"_s);
        return;
    }
    const TaxDb::Bonus& b = m_shown.at(row);
    if (!Messages::confirmDelete(this, u"询问"_s,
                                 u"确定要删除这笔全年一次性奖金吗？\n职工：%1　金额：%2"_s.arg(b.name, b.amount.toCurrency())))
        return;
    // Deletes by the stored rowId, then reloads the month from its box.
    if (!Messages::attempt(this, [&] { TaxDb::deleteBonus(b.rowId); }))
        return;
    loadMonth();
}
