/*
 * Makes line edits behave as money fields and groups the twelve on a payroll screen.
 * AmountValidator filters what is typed. AmountBox is parented to its line edit and owns the
 * validator; it resets text that is no number to "0" and selects all on focus. AmountBoxes finds
 * each box by object name, ties it to a member of PayrollDb::Amounts, and emits the whole set
 * after every change.
 */
#include "gui/payroll/AmountBoxes.h"

#include <QEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QValidator>

using namespace Qt::StringLiterals;

namespace {

class AmountValidator final : public QValidator {
public:
    AmountValidator(bool allowNegative, QObject* parent)
        : QValidator(parent),
          m_shape(allowNegative ? u"^([+-]?)(\\d*)(\\.\\d{0,2})?$"_s : u"^()(\\d*)(\\.\\d{0,2})?$"_s)
    {
    }

    State validate(QString& input, int& pos) const override
    {
        const QRegularExpressionMatch match = m_shape.match(input);
        if (!match.hasMatch())
            return Invalid;
        const QString digits = match.captured(2);
        qsizetype zeros = 0;
        // Stops one short of the end so the last digit stays: "008" loses two zeros and becomes
        // "8", "0" keeps its zero, and "00" becomes "0".
        while (zeros < digits.size() - 1 && digits.at(zeros) == u'0')
            ++zeros;
        if (zeros > 0) {
            const int at = int(match.capturedStart(2));
            input.remove(at, zeros);
            // The cursor moves left only by the zeros that stood before it: "08" with pos 2
            // becomes "8" with pos 1.
            if (pos > at)
                pos -= int(std::min<qsizetype>(zeros, pos - at));
        }
        // Empty, a lone sign or a lone point: on the way to a number.
        if (digits.isEmpty() && match.capturedLength(3) <= 1)
            return Intermediate;
        // For example, ".5" reaches this line because its group 3 is two long, and Money::parse
        // decides it.
        return Money::parse(input) ? Acceptable : Invalid;
    }

private:
    QRegularExpression m_shape;
};

} // namespace

void AmountBox::attach(QLineEdit* box, bool allowNegative)
{
    // The AmountBox is a child of the box, so it is deleted along with it and needs no owner here.
    new AmountBox(box, allowNegative);
}

AmountBox::AmountBox(QLineEdit* box, bool allowNegative) : QObject(box), m_box(box)
{
    box->setValidator(new AmountValidator(allowNegative, this));
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->installEventFilter(this);
    connect(box, &QLineEdit::textChanged, this, &AmountBox::textChanged);
}

void AmountBox::textChanged()
{
    const QString text = m_box->text();
    if (Money::parse(text))
        return;
    QString probe = text;
    int pos = int(probe.size());
    // The validator runs on a copy only to learn whether the text is a number still being typed;
    // such text is kept only while the box has the focus.
    const bool partial = m_box->validator()->validate(probe, pos) == QValidator::Intermediate;
    if (!(partial && m_box->hasFocus()))
        m_box->setText(u"0"_s); // reports the change again
}

bool AmountBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_box) {
        if (event->type() == QEvent::FocusIn) {
            // Selected after the focus has settled, or the click that gave it would undo it.
            QTimer::singleShot(0, m_box, &QLineEdit::selectAll);
        } else if (event->type() == QEvent::FocusOut && !Money::parse(m_box->text())) {
            m_box->setText(u"0"_s);
        }
    }
    return QObject::eventFilter(watched, event);
}

AmountBoxes::AmountBoxes(QWidget* form, QObject* parent) : QObject(parent)
{
    using PayrollDb::Amounts;
    const std::pair<const char*, Money Amounts::*> boxes[] = {
        {"postPayEdit", &Amounts::postPay},
        {"allowanceEdit", &Amounts::allowance},
        {"overtimeEdit", &Amounts::overtime},
        {"bonusEdit", &Amounts::bonus},
        {"otherEarningsEdit", &Amounts::otherEarnings},
        {"pensionEdit", &Amounts::pension},
        {"unemploymentEdit", &Amounts::unemployment},
        {"medicalEdit", &Amounts::medical},
        {"housingFundEdit", &Amounts::housingFund},
        {"utilitiesEdit", &Amounts::utilities},
        {"otherDeductionsEdit", &Amounts::otherDeductions},
        {"taxEdit", &Amounts::tax},
    };
    for (const auto& [name, amount] : boxes) {
        // Each name must match an edit's object name in the form exactly.
        QLineEdit* box = form->findChild<QLineEdit*>(QLatin1StringView(name));
        Q_ASSERT(box);
        m_boxes.append({box, amount});
        AmountBox::attach(box, true);
        // Every text change, including those made by setAmounts, setAllZero and the reset to "0",
        // sends the full set.
        connect(box, &QLineEdit::textChanged, this, [this] { Q_EMIT changed(amounts()); });
    }
}

PayrollDb::Amounts AmountBoxes::amounts() const
{
    PayrollDb::Amounts result;
    for (const auto& [box, amount] : m_boxes)
        result.*amount = Money::parse(box->text()).value_or(Money());
    return result;
}

void AmountBoxes::setAmounts(const PayrollDb::Amounts& amounts)
{
    for (const auto& [box, amount] : m_boxes)
        box->setText((amounts.*amount).toString());
}

void AmountBoxes::setAllZero()
{
    for (const auto& [box, amount] : m_boxes)
        box->setText(u"0"_s);
}

void AmountBoxes::setReadOnly(bool on)
{
    for (const auto& [box, amount] : m_boxes)
        box->setReadOnly(on);
}
