#pragma once

#include "core/Operator.h"
#include "gui/FormDialog.h"

#include <QScopedPointer>

namespace Ui {
class MonthRunDialog;
}

// 发放本月工资: asks for the month, tells how many standing records will be paid and their total,
// and on Yes pays them all in one transaction.
class MonthRunDialog final : public FormDialog {
    Q_OBJECT
public:
    MonthRunDialog(const Operator& who, const QDate& today, QWidget* parent = nullptr);
    ~MonthRunDialog() override;
    // The month paid, once a run succeeded.
    QString paidMonth() const { return m_paidMonth; }

public Q_SLOTS:
    void runPayroll();

private:
    QScopedPointer<Ui::MonthRunDialog> m_ui;
    Operator m_operator;
    QString m_paidMonth;
};
