#pragma once

#include "core/payroll/InsuranceDb.h"

#include <QDate>
#include <QDialog>
#include <QScopedPointer>

class TextTableModel;

namespace Ui {
class BaseAdjustmentDialog;
}

// 调整缴费基数: for an effective month, everyone's new bases from last year's average monthly
// 应发合计, held between the scheme's floor and ceiling; a preview lists old → new for each employee
// and how many were held at each end, and 确定调整 writes them all in one transaction.
class BaseAdjustmentDialog final : public QDialog {
    Q_OBJECT
public:
    explicit BaseAdjustmentDialog(const QDate& today, QWidget* parent = nullptr);
    ~BaseAdjustmentDialog() override;
    TextTableModel* model() const { return m_model; }

Q_SIGNALS:
    void basesChanged();

private:
    void preview();
    void apply();
    void choiceEdited();

    QScopedPointer<Ui::BaseAdjustmentDialog> m_ui;
    TextTableModel* m_model;
    std::optional<InsuranceDb::AdjustmentPlan> m_plan; // as previewed; none once a choice changes
};
