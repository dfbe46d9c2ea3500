#pragma once

#include "core/audit/AuditLog.h"

#include <QDate>
#include <QDialog>
#include <QScopedPointer>

class TextTableModel;

namespace Ui {
class AuditLogDialog;
}

// The audit log, read only: entries by date, operator, table and employee, and their export to a
// workbook. Nothing here changes or deletes an entry.
class AuditLogDialog final : public QDialog {
    Q_OBJECT
public:
    // Opens on this month's entries up to `today`.
    explicit AuditLogDialog(const QDate& today, QWidget* parent = nullptr);
    ~AuditLogDialog() override;

    AuditLog::Filter filter() const;

public Q_SLOTS:
    void search();
    void exportEntries();

private:
    void fillChoices();

    QScopedPointer<Ui::AuditLogDialog> m_ui;
    TextTableModel* m_model;
};
