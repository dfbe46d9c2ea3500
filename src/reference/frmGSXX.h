/*
 * Declares the company details dialog; lock and cmdBJ_Click switch it between a read-only state
 * and an editing state.
 */
#pragma once

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;

// The company's own details.
class frmGSXX final : public QDialog {
    Q_OBJECT
public:
    explicit frmGSXX(QWidget* parent = nullptr);

public Q_SLOTS:
    void cmdBJ_Click();
    void cmdBC_Click();

private:
    void lock();

    QGroupBox* Frame1;
    QLineEdit* Text1[6];
    QPushButton* cmdBJ;
    QPushButton* cmdBC;
};
