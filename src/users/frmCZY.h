#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// Operators and their rights: add with the initial password, change rights, delete.
class frmCZY final : public QDialog {
    Q_OBJECT
public:
    explicit frmCZY(QWidget* parent = nullptr);
    void LoadOperatorList();
    bool isEditMode() const;

public Q_SLOTS:
    void List1_Click();
    void cmdBC_Click();
    void cmdSC_Click();

private:
    QString rightsFromBoxes() const;
    void backToAddMode();

    QListWidget* List1;
    QLineEdit* txtCZY;
    QCheckBox* Check1[6];
    QPushButton* cmdBC;
    QPushButton* cmdSC;
};
