/*
 * Declares the unit and department editor. Its slots are wired to the list, the combo and the
 * buttons in the constructor, and mSelectedDwid carries the clicked list row from ListView1_Click
 * to cmdSC_Click.
 */
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// Units and their departments.
class frmDWSZ final : public QDialog {
    Q_OBJECT
public:
    explicit frmDWSZ(QWidget* parent = nullptr);
    void LoadDepartmentList();
    void LoadUnitCombo();
    qint64 selectedDwid() const { return mSelectedDwid; }

public Q_SLOTS:
    void ListView1_Click();
    void Combo1_Click();
    void cmdXZ_Click();
    void cmdSC_Click();
    void cmdSCDW_Click();

private:
    // Shows a database failure; the dialog stays usable.
    void reportFailure(const QString& message);

    QTreeWidget* ListView1;
    QComboBox* Combo1;
    QLineEdit* Text1;
    QPushButton* cmdSCDW;
    QPushButton* cmdSC;
    QPushButton* cmdXZ;
    // 0 means no row is chosen; any add or delete resets it.
    qint64 mSelectedDwid = 0;
};
