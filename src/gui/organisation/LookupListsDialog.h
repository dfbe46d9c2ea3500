#pragma once

#include "gui/FormDialog.h"

#include <QScopedPointer>

class QTabBar;

namespace Ui {
class LookupListsDialog;
}

// The eleven lookup lists.
class LookupListsDialog final : public FormDialog {
    Q_OBJECT
public:
    explicit LookupListsDialog(QWidget* parent = nullptr);
    ~LookupListsDialog() override;
    void loadValues(const QString& list);

public Q_SLOTS:
    void showChosenList();
    void takeChosenValue();
    void addValue();
    void deleteValue();

private:
    // Empties the entry box and reads the list again, as after an add or a delete.
    void showValuesAfresh();

    QScopedPointer<Ui::LookupListsDialog> m_ui;
    QTabBar* m_tabs;
};
