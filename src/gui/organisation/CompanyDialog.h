#pragma once

#include "gui/FormDialog.h"

#include <QScopedPointer>

class QLineEdit;

namespace Ui {
class CompanyDialog;
}

// The company's own details.
class CompanyDialog final : public FormDialog {
    Q_OBJECT
public:
    explicit CompanyDialog(QWidget* parent = nullptr);
    ~CompanyDialog() override;

public Q_SLOTS:
    void startEditing();
    void saveDetails();

Q_SIGNALS:
    // Sent after a save with the name the company now goes by.
    void companyRenamed(const QString& name);

private:
    void lock();

    QScopedPointer<Ui::CompanyDialog> m_ui;
};
