#pragma once

#include "core/payroll/Insurance.h"

#include <QDate>
#include <QGroupBox>
#include <QScopedPointer>

#include <array>

class QGridLayout;
class QLabel;
class QLineEdit;

namespace Ui {
class InsuranceBasesBox;
}

// An employee's 社保基数 and 公积金基数 in the salary settings: the bases in force this month, typed
// anew from a month on and saved with the record, their history, and what they come to this month
// under the scheme, shown beside the four deduction boxes and filled into them on request.
class InsuranceBasesBox final : public QGroupBox {
    Q_OBJECT
public:
    InsuranceBasesBox(const QDate& today, QWidget* parent = nullptr);
    ~InsuranceBasesBox() override;

    // Shows each computed figure in the column after its deduction box (养老金, 失业金, 医保金, 公积金)
    // of `grid`.
    void showComputedBeside(QGridLayout* grid, const std::array<QLineEdit*, Insurance::kTargets>& deductionBoxes);
    // The bases of the employee in force this month; 0: none (a record without an employee).
    void showEmployee(qint64 employeeId, const QString& name);
    void clear();
    QList<QWidget*> inputs() const;
    // What keeps the typed bases from being saved for `employeeId`, naming the box; empty when nothing.
    QString problem(qint64 employeeId) const;
    // Saves the typed bases from the typed month where they differ from those in force then.
    // Throws AppError, and conn::DbError when another clerk changed the shown bases meanwhile.
    void save(qint64 employeeId);
    // Throws conn::DbError when the employee's bases shown have been changed by another clerk.
    void refuseIfChangedElsewhere(qint64 employeeId) const;

Q_SIGNALS:
    // 按基数填入: the computed deductions, none where the typed amount stays.
    void fillRequested(const std::array<std::optional<Money>, Insurance::kTargets>& deductions);

private:
    std::optional<Money> typedBase(const QLineEdit* box) const;
    void recompute();
    void openHistory();

    QScopedPointer<Ui::InsuranceBasesBox> m_ui;
    int m_currentMonth;
    QList<Insurance::SchemeItem> m_scheme; // in force this month
    Insurance::EmployeeBases m_history;
    qint64 m_employeeId = 0;
    QString m_name;
    std::array<QLabel*, Insurance::kTargets> m_computed{};
    Insurance::Contributions m_contributions;
};
