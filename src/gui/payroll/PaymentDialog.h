#pragma once

#include "core/Operator.h"
#include "gui/FormDialog.h"

#include <QScopedPointer>

class AmountBoxes;
class QAction;
class QPushButton;
class QToolBar;

namespace Ui {
class PaymentDialog;
}

// One month's pay of an employee: entered from the employee's standing salary record, or an
// existing payment shown read-only, which can be corrected (its amounts and remark) or deleted.
class PaymentDialog final : public FormDialog {
    Q_OBJECT
public:
    // Shows the payment `paymentId`, or enters new payments when it is 0; `today` decides the month
    // offered.
    PaymentDialog(const Operator& who, qint64 paymentId, const QDate& today, QWidget* parent = nullptr);
    ~PaymentDialog() override;
    // Reads the payment; false (after a message) when it cannot be read.
    bool load();
    // Sizes the dialog for a screen whose free area is `available` (an invalid size: no bound).
    void fitTo(const QSize& available);

public Q_SLOTS:
    void pickEmployee();
    // Fills 代扣税 by cumulative withholding for the picked employee and the month.
    void computeTax();

Q_SIGNALS:
    // Sent after each payment saved, corrected or deleted, so the browser reloads its list.
    void paymentsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Ready: nothing to act on but 新增; Entering: a new payment; Showing: the saved payment m_paymentId;
    // Correcting: its amounts and remark open for change.
    enum class State { Ready, Entering, Showing, Correcting };
    void setState(State state);
    void startEntering();
    void startCorrecting();
    void save();
    void remove();
    void checkMonthLeft();
    void nameChanged();
    void showTotals();
    QString messageTitle() const;

    QScopedPointer<Ui::PaymentDialog> m_ui;
    QToolBar* m_toolbar;
    QAction* m_addAction;
    QAction* m_editAction;
    QAction* m_saveAction;
    QAction* m_deleteAction;
    QPushButton* m_taxButton;
    AmountBoxes* m_amounts;
    Operator m_operator;
    qint64 m_paymentId;
    QString m_shownVersion; // of the payment shown (conn::Dialect::rowVersion)
    const bool m_forNewPayments; // opened from 工资发放 rather than on one payment
    State m_state = State::Ready;
    qint64 m_employeeId = 0; // the employee of the picked standing record
};
