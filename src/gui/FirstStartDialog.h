#pragma once

#include "gui/FormDialog.h"

#include <QScopedPointer>

namespace Ui {
class FirstStartDialog;
}

// Shown when the program home has no database yet: asks for the company and the first operator,
// then creates the database.
class FirstStartDialog final : public FormDialog {
    Q_OBJECT
public:
    explicit FirstStartDialog(QWidget* parent = nullptr);
    ~FirstStartDialog() override;
    // The first operator's name, once the database is made.
    QString operatorName() const { return m_operatorName; }

public Q_SLOTS:
    void createDatabase();

private:
    QScopedPointer<Ui::FirstStartDialog> m_ui;
    QString m_operatorName;
};
