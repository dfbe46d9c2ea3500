#pragma once

#include "core/payroll/TaxDb.h"

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class SpecialDeductionsDialog;
}

// 专项附加扣除 by category: one employee's rows, each a category's monthly amount from a month on.
// The single figure kept before categories shows as a row to check; 保存 replaces everything.
class SpecialDeductionsDialog final : public QDialog {
    Q_OBJECT
public:
    SpecialDeductionsDialog(qint64 employeeId, const QString& name, int thisMonth, QWidget* parent = nullptr);
    ~SpecialDeductionsDialog() override;

public Q_SLOTS:
    void addRow();
    void deleteRow();
    // Saves the rows; a refusal names each problem and keeps the rows as typed. True when saved.
    bool save();

Q_SIGNALS:
    void saved();

private:
    void load();
    void appendRow(const TaxDb::DeclarationRow& row);

    QScopedPointer<Ui::SpecialDeductionsDialog> m_ui;
    qint64 m_employeeId;
    int m_thisMonth;
};
