#pragma once

#include "gui/BrowserWindow.h"

#include <QDate>
#include <QPointer>

class LabourCostWindow;
class YearSummaryWindow;

// The payroll workspace: the payments of a month (or of a unit, a department, a name) with their
// net pay, and the way to the salary settings, the payment screen, the yearly summary and the
// month's export.
class SalaryBrowser final : public BrowserWindow {
    Q_OBJECT
public:
    // Whose payslips: the month's, those of the rows chosen, those of the unit or department chosen.
    enum class SlipChoice { Month, Rows, Node };
    // `today` decides the current month.
    SalaryBrowser(const Operator& who, const QDate& today, QWidget* parent = nullptr);
    // Reads the tree and the months and lists the current month; false (after a message) when the
    // database fails.
    bool load();

public Q_SLOTS:
    void filterByMonth();
    void exportMonth();
    // 代发清单: the month's bank list; says how many accounts were set aside as unpayable.
    void exportBankList();
    // 社保明细: the month's 社保公积金明细 as a workbook.
    void exportInsuranceDetail();
    void runMonth();
    // Payslips saved as a PDF in exports/ and shown in a print preview: the month's, those of the
    // rows chosen in the list, or those of the unit or department chosen in the tree.
    void printPayslips(SalaryBrowser::SlipChoice which);
    // 撤销本月发放: after a question naming the month, the count and the total and a backup, deletes
    // every payment of the month shown in one transaction.
    void undoMonth();

protected Q_SLOTS:
    void searchByName() override;
    void filterByNode(QTreeWidgetItem* node) override;
    void openChosenRow() override;

protected:
    TextTableModel::Rows loadRows(const conn::Query& query) override;
    QStringList shownTables() const override;
    void reloadAll() override;
    QString countText(int rows) const override;

private:
    void openPayment(qint64 paymentId);
    void showYearSummary();
    void showLabourCost();
    void importPay();
    // 个税: 重算本月个税 and the filing workbooks of the month shown.
    void addTaxMenu();
    // Adds months first used since the browser opened, keeping the one chosen.
    void refreshMonths();

    QDate m_today;
    QPointer<YearSummaryWindow> m_summary;
    QPointer<LabourCostWindow> m_labourCost;
};
