/*
 * Shows, edits and saves one employee's social and housing fund bases inside the salary settings.
 * showEmployee loads the history with InsuranceDb::basesOf and puts the bases in force this month
 * in the two boxes; any change to either box runs recompute, which prices them under the scheme
 * read at construction and updates the labels made by showComputedBeside. save compares the typed
 * bases with the kept history, writes only the kinds that differ, then rereads the history.
 */
#include "gui/payroll/InsuranceBasesBox.h"
#include "ui_InsuranceBasesBox.h"

#include "core/payroll/InsuranceDb.h"
#include "core/payroll/PayrollDb.h"
#include "gui/Services.h"
#include "gui/payroll/AmountBoxes.h"
#include "gui/payroll/BaseHistoryDialog.h"

#include <QGridLayout>
#include <QLabel>

using namespace Qt::StringLiterals;
using namespace Insurance;

InsuranceBasesBox::InsuranceBasesBox(const QDate& today, QWidget* parent)
    : QGroupBox(parent), m_ui(new Ui::InsuranceBasesBox), m_currentMonth(PayrollDb::monthOf(today).toInt())
{
    m_ui->setupUi(this);
    setObjectName(u"insuranceBasesBox"_s);
    AmountBox::attach(m_ui->socialBaseEdit, false);
    AmountBox::attach(m_ui->housingBaseEdit, false);
    // textChanged also fires on setText, so clear and showEmployee refresh the computed figures.
    connect(m_ui->socialBaseEdit, &QLineEdit::textChanged, this, &InsuranceBasesBox::recompute);
    connect(m_ui->housingBaseEdit, &QLineEdit::textChanged, this, &InsuranceBasesBox::recompute);
    connect(m_ui->historyButton, &QPushButton::clicked, this, &InsuranceBasesBox::openHistory);
    connect(m_ui->fillButton, &QPushButton::clicked, this,
            [this] { Q_EMIT fillRequested(m_contributions.deductions); });
    // Read once, so a failed read leaves the scheme empty for the life of the box.
    Messages::attempt(this, [&] { m_scheme = schemeInForce(InsuranceDb::schemeHistory(), m_currentMonth); });
    // clear runs before showComputedBeside, so recompute finds no labels yet and only sets the
    // fill button.
    clear();
}

InsuranceBasesBox::~InsuranceBasesBox() = default;

void InsuranceBasesBox::showComputedBeside(QGridLayout* grid, const std::array<QLineEdit*, kTargets>& deductionBoxes)
{
    for (int t = 0; t < kTargets; ++t) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        // Each label goes in the same row as its deduction box and one column to its right; box t
        // is paired with target t.
        grid->getItemPosition(grid->indexOf(deductionBoxes[std::size_t(t)]), &row, &column, &rowSpan, &columnSpan);
        auto* label = new QLabel(this);
        label->setObjectName(u"computed"_s + targetName(Target(t)));
        label->setStyleSheet(u"color: #555;"_s);
        grid->addWidget(label, row, column + 1);
        m_computed[std::size_t(t)] = label;
    }
    recompute();
}

QList<QWidget*> InsuranceBasesBox::inputs() const
{
    return {m_ui->socialBaseEdit, m_ui->housingBaseEdit, m_ui->basesFromEdit};
}

void InsuranceBasesBox::clear()
{
    m_employeeId = 0;
    m_name.clear();
    // The history is emptied too, so a later save for any employee first reads that employee's
    // bases.
    m_history = {};
    m_ui->socialBaseEdit->setText(u"0"_s);
    m_ui->housingBaseEdit->setText(u"0"_s);
    m_ui->basesFromEdit->setText(QString::number(m_currentMonth));
    m_ui->historyButton->setEnabled(false);
    recompute();
}

void InsuranceBasesBox::showEmployee(qint64 employeeId, const QString& name)
{
    clear();
    if (employeeId == 0)
        return;
    if (!Messages::attempt(this, [&] { m_history = InsuranceDb::basesOf(employeeId); }))
        return;
    m_employeeId = employeeId;
    m_name = name;
    m_ui->historyButton->setEnabled(true);
    const auto show = [this](QLineEdit* box, const QList<BaseRow>& history) {
        // A box shows 0 where no base is in force this month, e.g. after a row without a base.
        const std::optional<Money> base = baseInForce(history, m_currentMonth);
        box->setText(base ? base->toString() : u"0"_s);
    };
    show(m_ui->socialBaseEdit, m_history.social);
    show(m_ui->housingBaseEdit, m_history.housingFund);
}

std::optional<Money> InsuranceBasesBox::typedBase(const QLineEdit* box) const
{
    // 0 (or an empty box) is no base.
    const Money base = Money::parse(box->text()).value_or(Money());
    // A parse failure counts as 0 too.
    return base == Money() ? std::nullopt : std::optional<Money>(base);
}

void InsuranceBasesBox::recompute()
{
    // Emptied before computing, so a base that throws leaves no figures and the fill button
    // disabled.
    m_contributions = {};
    try {
        m_contributions = contributions(m_scheme, typedBase(m_ui->socialBaseEdit), typedBase(m_ui->housingBaseEdit));
    } catch (const AppError&) {
        // A base beyond what a share can take shows no figure; the save names it.
    }
    for (int t = 0; t < kTargets; ++t) {
        QLabel* label = m_computed[std::size_t(t)];
        if (!label)
            continue;
        const std::optional<Money>& amount = m_contributions.deductions[std::size_t(t)];
        label->setText(amount ? u"按基数 %1"_s.arg(amount->toString()) : QString());
        QStringList parts;
        for (const ItemShare& s : std::as_const(m_contributions.items))
            if (s.target == Target(t))
                parts << u"%1：基数 %2，个人 %3，单位 %4"_s.arg(s.item, s.base.toString(), s.personal.toString(),
                                                              s.employer.toString());
        // The tooltip lists each scheme item feeding that deduction with its base and its personal
        // and employer shares.
        label->setToolTip(parts.isEmpty() ? QString() : u"%1 月方案\n"_s.arg(m_currentMonth) + parts.join(u'\n'));
    }
    m_ui->fillButton->setEnabled(m_contributions.computed());
}

QString InsuranceBasesBox::problem(qint64 employeeId) const
{
    const QString month = m_ui->basesFromEdit->text();
    const bool typed = typedBase(m_ui->socialBaseEdit) || typedBase(m_ui->housingBaseEdit);
    // The month is checked only when there is something to save: a typed base, or a shown employee
    // whose bases may have been cleared.
    if (!PayrollDb::isMonth(month) && (typed || m_employeeId != 0))
        return u"基数起始月度“%1”不是有效的月度（应为四位年份加两位月份，如 202607）。"_s.arg(month);
    if (employeeId == 0 && typed)
        return u"该工资档案没有对应的职工档案，不能设置缴费基数。"_s;
    return {};
}

void InsuranceBasesBox::save(qint64 employeeId)
{
    if (employeeId == 0)
        return;
    // Otherwise a record saved for an employee other than the one shown would be compared with the
    // wrong history.
    if (employeeId != m_employeeId)
        m_history = InsuranceDb::basesOf(employeeId); // picked anew: compare with that employee's bases
    const int from = m_ui->basesFromEdit->text().toInt();
    const std::tuple<BaseKind, const QLineEdit*, const QList<BaseRow>*> kinds[] = {
        {BaseKind::Social, m_ui->socialBaseEdit, &m_history.social},
        {BaseKind::HousingFund, m_ui->housingBaseEdit, &m_history.housingFund}};
    for (const auto& [kind, box, history] : kinds) {
        const std::optional<Money> typed = typedBase(box);
        // Writes a row only where the typed base differs from the one in force at that month; e.g.
        // typing 0 over a base in force writes a row without a base from that month.
        if (typed != baseInForce(*history, from))
            InsuranceDb::setBase(employeeId, kind, {from, typed}, history);
    }
    m_employeeId = employeeId;
    // Reread after saving, so a later save or check compares against what was just written.
    m_history = InsuranceDb::basesOf(employeeId);
}

void InsuranceBasesBox::refuseIfChangedElsewhere(qint64 employeeId) const
{
    if (employeeId != 0 && employeeId == m_employeeId)
        InsuranceDb::refuseChangedBases(employeeId, m_history);
}

void InsuranceBasesBox::openHistory()
{
    if (m_employeeId == 0)
        return;
    BaseHistoryDialog history(m_employeeId, m_name, m_currentMonth, this);
    // A delete in the history dialog reloads the boxes, which drops any bases typed but not yet
    // saved.
    connect(&history, &BaseHistoryDialog::basesChanged, this, [this] { showEmployee(m_employeeId, m_name); });
    history.exec();
}
