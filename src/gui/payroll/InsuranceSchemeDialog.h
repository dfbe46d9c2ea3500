#pragma once

#include "core/payroll/InsuranceDb.h"
#include "gui/FormDialog.h"

#include <QDate>
#include <QScopedPointer>
#include <QSet>

class QAction;
class QToolBar;
class TextTableModel;

namespace Ui {
class InsuranceSchemeDialog;
}

// 社保公积金方案: the company's social insurance and housing fund items, each from a month on, with
// its rates, fixed amounts, base floor and ceiling, rounding, the salary item its personal share
// goes to and the base it takes. The rows in force this month are bold, rows later ones replaced are
// grey. From here the clerk also starts a new year's scheme and adjusts everyone's bases.
class InsuranceSchemeDialog final : public FormDialog {
    Q_OBJECT
public:
    explicit InsuranceSchemeDialog(const QDate& today, QWidget* parent = nullptr);
    ~InsuranceSchemeDialog() override;
    TextTableModel* model() const { return m_model; }

Q_SIGNALS:
    void schemeChanged();

private:
    void reloadList();
    void showChosenRow();
    void showRow(const InsuranceDb::SchemeRow& row);
    bool highlightRow(qint64 rowId);
    void startAdding();
    void startEditing();
    void save();
    void remove();
    void startNewScheme();
    void adjustBases();
    void itemChosen(const QString& item);
    // The row typed in the boxes; none after telling the clerk which boxes are wrong.
    std::optional<InsuranceDb::SchemeRow> typedRow();
    void setButtons(bool add, bool edit, bool save, bool remove);

    QScopedPointer<Ui::InsuranceSchemeDialog> m_ui;
    QToolBar* m_toolbar;
    TextTableModel* m_model;
    QList<InsuranceDb::SchemeRow> m_rows;
    QSet<qint64> m_inForce;  // rows in force this month
    QSet<qint64> m_replaced; // rows a later row of their item replaced by this month
    QDate m_today;
    qint64 m_rowId = 0; // the row shown; 0: a save adds one
};
