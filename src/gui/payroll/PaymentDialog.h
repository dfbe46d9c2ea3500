#pragma once

#include "core/Operator.h"
#include "gui/FormDialog.h"

#include <QScopedPointer>

class AmountBoxes;
class QAction;
class QToolBar;

namespace Ui {
class PaymentDialog;
}

// One month's pay of an employee: entered from the employee's standing salary record, or an
// existing payment shown read-only so it can be deleted.
class PaymentDialog final : public FormDialog {
    Q_OBJECT
public:
    // Shows the payment `ffid`, or enters new payments when it is 0; `today` decides the month
    // offered.
    PaymentDialog(const Operator& who, qint64 ffid, const QDate& today, QWidget* parent = nullptr);
    ~PaymentDialog() override;
    // Reads the payment; false (after a message) when it cannot be read.
    bool load();

public Q_SLOTS:
    void runToolbarButton(QAction* button);
    void pickEmployee();
    // Fills 代扣税 by cumulative withholding for the picked employee and the month.
    void computeTax();

Q_SIGNALS:
    // Sent after each payment saved or deleted, so the browser reloads its list.
    void paymentsChanged();

private:
    void startEntering();
    void save();
    void remove();
    void monthChanged();
    void nameChanged();
    void showTotals();
    void setEntering(bool on);
    QString messageTitle() const;

    QScopedPointer<Ui::PaymentDialog> m_ui;
    QToolBar* m_toolbar;
    AmountBoxes* m_amounts;
    Operator m_operator;
    qint64 m_ffid;
    qint64 m_employeeId = 0; // fzgid of the picked standing record
};
