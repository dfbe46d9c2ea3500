#pragma once

#include "gui/FormDialog.h"

#include <QScopedPointer>

class QLineEdit;

namespace Ui {
class OpeningDialog;
}

// 期初累计: what was counted and withheld for one employee earlier in a year, before the program
// took over (the months through 截至月度); the cumulative withholding starts from it.
class OpeningDialog final : public FormDialog {
    Q_OBJECT
public:
    OpeningDialog(qint64 employeeId, const QString& name, int year, QWidget* parent = nullptr);
    ~OpeningDialog() override;

public Q_SLOTS:
    // True when saved; a refusal names the field and keeps what was typed.
    bool save();
    void remove();

private:
    QList<QLineEdit*> amountBoxes() const; // 累计收入 … 累计已扣税 in the order of WageTax::Opening

    QScopedPointer<Ui::OpeningDialog> m_ui;
    qint64 m_employeeId;
    int m_year;
};
