#pragma once

#include <QDialog>

class QLineEdit;

// Shown when the program home has no database yet: asks for the company and the first operator,
// then creates the database.
class FirstStartDialog final : public QDialog {
    Q_OBJECT
public:
    explicit FirstStartDialog(QWidget* parent = nullptr);

public Q_SLOTS:
    void cmdOK_Click();

private:
    QLineEdit* txtCompany;
    QLineEdit* txtOperator;
    QLineEdit* txtPass;
    QLineEdit* txtConfirm;
};
