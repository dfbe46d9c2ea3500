/*
 * The dialog keeps the operator's name and the password stored at opening. Apart from cancel,
 * changePassword on the confirm button is its only action.
 */
#pragma once

#include "gui/FormDialog.h"

#include <QScopedPointer>

namespace Ui {
class PasswordDialog;
}

// The logged-in operator changes the own password.
class PasswordDialog final : public FormDialog {
    Q_OBJECT
public:
    PasswordDialog(const QString& operatorName, QWidget* parent = nullptr);
    ~PasswordDialog() override;

public Q_SLOTS:
    void changePassword();

private:
    QScopedPointer<Ui::PasswordDialog> m_ui;
    QString m_operatorName;
    QString m_storedPassword;
};
