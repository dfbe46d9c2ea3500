#pragma once

#include "core/Connection.h"
#include "gui/FormDialog.h"

#include <QDate>
#include <QScopedPointer>

class AmountBoxes;
class InsuranceBasesBox;
class QAction;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QToolBar;
class TextTableModel;

namespace Ui {
class SalarySettingsDialog;
}

// The standing salary records: each employee's post, unit, bank, account and twelve amounts, from
// which the monthly payments are entered.
class SalarySettingsDialog final : public FormDialog {
    Q_OBJECT
public:
    // `today` decides the month whose contributions are shown (invalid: the system date).
    explicit SalarySettingsDialog(QWidget* parent = nullptr, const QDate& today = {});
    ~SalarySettingsDialog() override;
    void reloadList();
    TextTableModel* model() const { return m_model; }
    // Sizes the dialog for a screen whose free area is `available` (an invalid size: no bound).
    void fitTo(const QSize& available);

public Q_SLOTS:
    void showChosenRecord();
    void search();
    void pickEmployee();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    void buildSearchBar();
    void buildList();
    // The amounts' totals, the special deduction, the tax controls and the contribution bases.
    void buildEditArea(const QDate& today);
    void watchEditInputs();
    void showRecord(qint64 salaryRecordId);
    // Highlights the record's row; false when the list does not show it.
    bool highlightRecord(qint64 salaryRecordId);
    void startAdding();
    void startEditing();
    void save();
    void remove();
    void exportRecords();
    void openBanks();
    void nameChanged();
    void showTotals();
    void clearBoxes();
    void setButtons(bool add, bool edit, bool save, bool remove);
    void loadBanks();
    // Wage tax beside the record: 专项附加扣除 by category, 期初累计 and the 60,000 rule of this year.
    void addTaxControls(const QDate& today);
    void showTaxFigures(qint64 employeeId);
    qint64 taxEmployee() const;
    void openSpecialDeductions();
    void openOpening();

    QScopedPointer<Ui::SalarySettingsDialog> m_ui;
    QToolBar* m_toolbar;
    QHBoxLayout* m_top;
    QComboBox* m_searchColumn;
    QLineEdit* m_searchEdit;
    AmountBoxes* m_amounts;
    QLineEdit* m_special;
    InsuranceBasesBox* m_bases;
    QCheckBox* m_yearlyAllowance = nullptr;
    int m_thisMonth = 0;
    QString m_operatorName;
    TextTableModel* m_model;
    conn::Query m_query;
    qint64 m_salaryRecordId = 0; // the record shown; 0: a save adds a new one
    QString m_version;            // its version as shown, so a save never overwrites another clerk's
    qint64 m_recordEmployee = 0; // the employee of the record shown
    qint64 m_pickedEmployee = 0; // the employee chosen in the picker; 0 after any change of the name
};
