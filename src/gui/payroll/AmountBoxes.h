#pragma once

#include "core/payroll/PayrollDb.h"

#include <QList>
#include <QObject>

#include <utility>

class QLineEdit;

// How a box for an amount of money behaves as the clerk types: it takes plain decimals with at most
// two decimals (and a leading minus where `allowNegative`), anything else is refused as it is typed
// and so is an amount Money::parse does not take; a leading zero before another digit is dropped
// ("08" reads "8"); the whole text is selected when the box gets the focus, so typing replaces it.
// While the box has the focus it may be empty or hold a lone sign; when it is left, and whenever its
// text is set to no number, it reads "0".
class AmountBox final : public QObject {
    Q_OBJECT
public:
    static void attach(QLineEdit* box, bool allowNegative);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AmountBox(QLineEdit* box, bool allowNegative);
    void textChanged();

    QLineEdit* m_box;
};

// The twelve amount boxes of a payroll screen, each an AmountBox that allows negative amounts; they
// report the amounts after every change (a box being typed into counts as 0 while it holds no number).
class AmountBoxes final : public QObject {
    Q_OBJECT
public:
    // The form's boxes named after the items (postPayEdit … taxEdit).
    AmountBoxes(QWidget* form, QObject* parent);

    PayrollDb::Amounts amounts() const;
    void setAmounts(const PayrollDb::Amounts& amounts);
    void setAllZero();
    void setReadOnly(bool on);

Q_SIGNALS:
    void changed(const PayrollDb::Amounts& amounts);

private:
    QList<std::pair<QLineEdit*, Money PayrollDb::Amounts::*>> m_boxes;
};
