#include "gui/payroll/AmountBoxes.h"

#include <QEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>

using namespace Qt::StringLiterals;

AmountBoxes::AmountBoxes(const QList<QLineEdit*>& boxes, QObject* parent) : QObject(parent), m_boxes(boxes)
{
    Q_ASSERT(m_boxes.size() == PayrollDb::kItems);
    auto* validator =
        new QRegularExpressionValidator(QRegularExpression(u"[+-]?\\d{0,9}(\\.\\d{0,2})?"_s), this);
    for (QLineEdit* box : std::as_const(m_boxes)) {
        box->setValidator(validator);
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this, [this, box] { boxChanged(box); });
    }
}

void AmountBoxes::boxChanged(QLineEdit* box)
{
    if (!Money::parse(box->text())) {
        box->setText(u"0"_s); // reports the change again
        return;
    }
    Q_EMIT changed(amounts());
}

bool AmountBoxes::eventFilter(QObject* watched, QEvent* event)
{
    // Typing replaces the amount; selected after the focus has settled, or a click would undo it.
    if (event->type() == QEvent::FocusIn)
        if (auto* box = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, box, &QLineEdit::selectAll);
    return QObject::eventFilter(watched, event);
}

PayrollDb::Amounts AmountBoxes::amounts() const
{
    PayrollDb::Amounts result;
    for (int i = 0; i < PayrollDb::kItems; ++i)
        result.items[std::size_t(i)] = Money::parse(m_boxes.at(i)->text()).value_or(Money());
    return result;
}

void AmountBoxes::setAmounts(const PayrollDb::Amounts& amounts)
{
    for (int i = 0; i < PayrollDb::kItems; ++i)
        m_boxes.at(i)->setText(amounts.items[std::size_t(i)].toString());
}

void AmountBoxes::setAllZero()
{
    for (QLineEdit* box : std::as_const(m_boxes))
        box->setText(u"0"_s);
}
