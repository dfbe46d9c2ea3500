#pragma once

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class PasswordDialog;
}

// The logged-in operator changes the own password.
class PasswordDialog final : public QDialog {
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
