#pragma once

#include "core/payroll/TaxDb.h"

#include <QDate>
#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class BonusDialog;
}

// 全年一次性奖金: the bonuses of a month, and one entered at a time. For the employee and amount
// typed, the year's tax both ways is shown and the lower is preselected; an amount where a lower
// bonus would leave more after tax is warned of, with by how much.
class BonusDialog final : public QDialog {
    Q_OBJECT
public:
    BonusDialog(const QString& recorder, const QDate& today, QWidget* parent = nullptr);
    ~BonusDialog() override;

public Q_SLOTS:
    void loadMonth();
    void pickEmployee();
    // Shows the year's tax both ways; false (after a message) when the entry is not complete.
    bool compare();
    bool save();
    void removeChosen();

private:
    struct Entry {
        int month = 0;
        QDate paid;
        Money amount;
    };
    std::optional<Entry> typedEntry();

    QScopedPointer<Ui::BonusDialog> m_ui;
    QString m_recorder;
    qint64 m_employeeId = 0;
    QList<TaxDb::Bonus> m_shown;
};
