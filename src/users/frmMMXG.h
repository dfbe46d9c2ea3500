#pragma once

#include <QDialog>

class QLineEdit;

// The logged-in operator changes the own password.
class frmMMXG final : public QDialog {
    Q_OBJECT
public:
    explicit frmMMXG(QWidget* parent = nullptr);

public Q_SLOTS:
    void cmdQDXG_Click();

private:
    QLineEdit* txtCZY;
    QLineEdit* txtJMM;
    QLineEdit* txtXMM;
    QLineEdit* txtQDMM;
    QString mStoredPass;
};
