/*
 * Lists TaxDb proposals for a year's 60,000 allowance in a checkable table and saves the ticked
 * employees through TaxDb::confirmYearlyAllowance. propose reads the year from the edit, fetches
 * proposals into m_proposals and rebuilds the table. confirm reads the ticks by row index, so
 * table rows must match m_proposals in order; it then calls propose again so the stored flags
 * show. The constructor runs propose once for the year it was given.
 */
#include "gui/payroll/YearlyAllowanceDialog.h"
#include "ui_YearlyAllowanceDialog.h"

#include "core/payroll/PayrollDb.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"

#include <QHeaderView>

using namespace Qt::StringLiterals;

YearlyAllowanceDialog::YearlyAllowanceDialog(const QString& recorder, int year, QWidget* parent)
    : QDialog(parent), m_ui(new Ui::YearlyAllowanceDialog), m_recorder(recorder)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"YearlyAllowanceDialog"_s, u"六万元减除"_s, twipsSize(10500, 7200));
    m_ui->yearEdit->setText(QString::number(year));
    m_ui->proposalList->verticalHeader()->hide();
    m_ui->proposalList->horizontalHeader()->setStretchLastSection(true);
    connect(m_ui->proposeButton, &QPushButton::clicked, this, &YearlyAllowanceDialog::propose);
    connect(m_ui->yearEdit, &QLineEdit::returnPressed, this, &YearlyAllowanceDialog::propose);
    connect(m_ui->confirmButton, &QPushButton::clicked, this, &YearlyAllowanceDialog::confirm);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    propose();
}

YearlyAllowanceDialog::~YearlyAllowanceDialog() = default;

void YearlyAllowanceDialog::propose()
{
    const QString year = m_ui->yearEdit->text().trimmed();
    if (!PayrollDb::isYear(year)) {
        Messages::warn(this, u"提示"_s, u"年度应为四位数字，如：2026"_s);
        m_ui->yearEdit->setFocus();
        return;
    }
    m_year = year.toInt();
    if (!Messages::attempt(this, [&] { m_proposals = TaxDb::proposals(m_year); }))
        return;
    // Once confirmed, the stored flags are shown; before, the proposal.
    const bool confirmed = std::any_of(m_proposals.cbegin(), m_proposals.cend(), [](const auto& p) { return p.flagged; });
    QTableWidget* list = m_ui->proposalList;
    // Resizes the table to the proposal count; every row's items are replaced below, so nothing
    // from an earlier year remains.
    list->setRowCount(int(m_proposals.size()));
    int ticked = 0;
    for (int r = 0; r < m_proposals.size(); ++r) {
        const TaxDb::Proposal& p = m_proposals.at(r);
        auto* number = new QTableWidgetItem(p.number);
        number->setFlags(number->flags() | Qt::ItemIsUserCheckable);
        // If any proposal is flagged, the ticks follow the stored flags, even for employees now
        // judged ineligible. Otherwise they follow eligibility.
        const bool on = confirmed ? p.flagged : p.eligibility.eligible;
        number->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        ticked += on ? 1 : 0;
        list->setItem(r, 0, number);
        list->setItem(r, 1, new QTableWidgetItem(p.name));
        list->setItem(r, 2, new QTableWidgetItem(p.unit));
        // Shows last year's gross wages plus bonuses as one figure.
        auto* income = new QTableWidgetItem((p.lastYear.grossWages + p.lastYear.bonuses).toCurrency());
        income->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        list->setItem(r, 3, income);
        // Shows the eligibility reason only for those who fail.
        list->setItem(r, 4, new QTableWidgetItem(p.eligibility.eligible ? u"符合条件"_s : p.eligibility.reason));
    }
    // Reads, for example, "共 12 人，勾选 9 人", with a note added once the year has been confirmed.
    m_ui->countLabel->setText(u"共 %1 人，勾选 %2 人%3"_s.arg(m_proposals.size()).arg(ticked).arg(
        confirmed ? u"（已确认过）"_s : QString()));
}

bool YearlyAllowanceDialog::confirm()
{
    QList<qint64> chosen;
    QStringList notEligible;
    // Ticked but ineligible employees are still saved; they are only named in the question so the
    // clerk confirms them deliberately.
    for (int r = 0; r < m_proposals.size(); ++r)
        if (m_ui->proposalList->item(r, 0)->checkState() == Qt::Checked) {
            chosen << m_proposals.at(r).employeeId;
            if (!m_proposals.at(r).eligibility.eligible)
                notEligible << m_proposals.at(r).name;
        }
    QString question = u"确定 %1 年按六万元减除的职工共 %2 人吗？"_s.arg(m_year).arg(chosen.size());
    if (!notEligible.isEmpty())
        question += u"\n其中 %1 按上年记录不符合条件：%2"_s.arg(notEligible.size()).arg(notEligible.join(u"、"_s));
    if (!Messages::ask(this, u"六万元减除"_s, question))
        return false;
    // An empty selection is also saved, and the recorder is passed with it.
    if (!Messages::attempt(this, [&] { TaxDb::confirmYearlyAllowance(m_year, chosen, m_recorder); }, u"保存失败，"_s))
        return false;
    Messages::info(this, u"提示"_s, u"已确认：%1 年共 %2 人按六万元减除。本年已发放的月份可用“重算本月个税”重算。"_s.arg(m_year).arg(chosen.size()));
    // Rebuilds the table from the database so it shows the stored flags; with nothing flagged, it
    // falls back to the proposal.
    propose();
    return true;
}
