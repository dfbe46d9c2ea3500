#pragma once

#include "core/payroll/TaxDb.h"

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class YearlyAllowanceDialog;
}

// 六万元减除: the employees with a standing record and whether last year makes them eligible for the
// year's allowance of 60,000 from January; those eligible (or already confirmed) are ticked, the
// clerk corrects the ticks (Space) and confirms.
class YearlyAllowanceDialog final : public QDialog {
    Q_OBJECT
public:
    YearlyAllowanceDialog(const QString& recorder, int year, QWidget* parent = nullptr);
    ~YearlyAllowanceDialog() override;

public Q_SLOTS:
    void propose();
    bool confirm();

private:
    QScopedPointer<Ui::YearlyAllowanceDialog> m_ui;
    QString m_recorder;
    int m_year = 0;
    QList<TaxDb::Proposal> m_proposals;
};
