#pragma once

#include "core/payroll/PayrollDb.h"

#include <QList>
#include <QObject>

class QLineEdit;

// The twelve amount boxes of a payroll screen: each accepts plain signed decimals with at most nine
// digits before the point, below the ceiling of a single amount, and two after it (more are refused
// as they are typed), holds "0" whenever its text is no number, selects
// its whole text when it gets the focus, and reports the amounts after every change.
class AmountBoxes final : public QObject {
    Q_OBJECT
public:
    // The boxes in the fixed order of the salary items.
    AmountBoxes(const QList<QLineEdit*>& boxes, QObject* parent);

    PayrollDb::Amounts amounts() const;
    void setAmounts(const PayrollDb::Amounts& amounts);
    void setAllZero();

Q_SIGNALS:
    void changed(const PayrollDb::Amounts& amounts);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void boxChanged(QLineEdit* box);

    QList<QLineEdit*> m_boxes;
};
