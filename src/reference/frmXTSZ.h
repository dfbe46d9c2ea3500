/*
 * Declares the lookup list editor: the tab bar picks the list, and LoadItemValues refreshes the
 * shown values for a given list name.
 */
#pragma once

#include <QDialog>

class QLineEdit;
class QListWidget;
class QTabBar;

// The eleven lookup lists.
class frmXTSZ final : public QDialog {
    Q_OBJECT
public:
    explicit frmXTSZ(QWidget* parent = nullptr);
    void LoadItemValues(const QString& item);

public Q_SLOTS:
    void SSTab1_Click();
    void List1_Click();
    void cmdJR_Click();
    void cmdSC_Click();

private:
    QTabBar* SSTab1;
    QListWidget* List1;
    QLineEdit* txtXM;
    QLineEdit* txtZ;
};
