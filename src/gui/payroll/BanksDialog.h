#pragma once

#include "gui/FormDialog.h"

#include <QScopedPointer>

namespace Ui {
class BanksDialog;
}

// The banks at which employees hold their salary accounts.
class BanksDialog final : public FormDialog {
    Q_OBJECT
public:
    explicit BanksDialog(QWidget* parent = nullptr);
    ~BanksDialog() override;
    void loadBanks();

public Q_SLOTS:
    void takeChosenName();
    void addBank();
    void deleteBank();

Q_SIGNALS:
    // Sent for each bank added, with its name exactly as typed.
    void bankAdded(const QString& name);

private:
    QScopedPointer<Ui::BanksDialog> m_ui;
};
