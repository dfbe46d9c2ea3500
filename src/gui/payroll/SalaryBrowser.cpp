/*
 * Lists the payroll's payments, one month at a time, chosen in the month combo box; the
 * organisation tree and the name search narrow the list further. The toolbar opens dialogs,
 * exports and reports, and most of them read the combo's current text as their month, so load must
 * fill the combo first. Dialogs that change payments call back to reloadList and, for single
 * payments, refreshMonths, so the list and the months follow. The year summary and labour cost
 * windows are kept and reused while they stay open.
 */
#include "gui/payroll/SalaryBrowser.h"

#include "core/Backup.h"
#include "core/payroll/InsuranceDb.h"
#include "core/payroll/PayrollDb.h"
#include "export/BankListExport.h"
#include "export/InsuranceExport.h"
#include "export/PayrollExport.h"
#include "export/WorkbookTemplate.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "print/Payslips.h"
#include "gui/WorkbookViewer.h"
#include "gui/organisation/OrgTree.h"
#include "gui/payroll/LabourCostWindow.h"
#include "gui/payroll/BonusDialog.h"
#include "gui/payroll/MonthRunDialog.h"
#include "gui/payroll/PayImportDialog.h"
#include "gui/payroll/PaymentDialog.h"
#include "gui/payroll/SalarySettingsDialog.h"
#include "gui/payroll/TaxCommands.h"
#include "gui/payroll/YearSummaryWindow.h"
#include "gui/payroll/YearlyAllowanceDialog.h"

#include <QAction>
#include <QMenu>
#include <QProgressDialog>
#include <QToolButton>
#include <QTreeWidget>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QToolBar>

using namespace Qt::StringLiterals;

SalaryBrowser::SalaryBrowser(const Operator& who, const QDate& today, QWidget* parent)
    : BrowserWindow(who, u"SalaryBrowser"_s, {{u"当前记录："_s, u"listedCount"_s}}, PayrollDb::paymentHeaders(),
                    parent),
      m_today(today)
{
    m_toolbar->addSeparator();
    addCommand(u"salarySettingsAction"_s, QStyle::SP_FileDialogDetailedView, u"工资设置"_s, [this] {
        SalarySettingsDialog settings(this, m_today);
        settings.exec();
    });
    addCommand(u"newPaymentAction"_s, QStyle::SP_FileDialogNewFolder, u"工资发放"_s, [this] { openPayment(0); });
    addCommand(u"yearSummaryAction"_s, QStyle::SP_FileDialogListView, u"分类汇总"_s, [this] { showYearSummary(); });
    addCommand(u"exportAction"_s, QStyle::SP_DialogSaveButton, u"导出Excel"_s, [this] { exportMonth(); });
    m_toolbar->addSeparator();
    addCommand(u"monthRunAction"_s, QStyle::SP_MediaPlay, u"发放本月工资"_s, [this] { runMonth(); });
    addCommand(u"bankListAction"_s, QStyle::SP_DriveNetIcon, u"代发清单"_s, [this] { exportBankList(); });
    // The payslips action is kept so its menu can be attached once the toolbar is built.
    QAction* payslips = addCommand(u"payslipsAction"_s, QStyle::SP_FileDialogInfoView, u"工资条"_s,
                                   [this] { printPayslips(SlipChoice::Month); });
    addCommand(u"undoMonthAction"_s, QStyle::SP_DialogDiscardButton, u"撤销本月发放"_s, [this] { undoMonth(); });
    // Social insurance and housing fund reports, after the browser's own commands.
    m_toolbar->addSeparator();
    addCommand(u"insuranceDetailAction"_s, QStyle::SP_FileDialogContentsView, u"社保明细"_s,
               [this] { exportInsuranceDetail(); });
    addCommand(u"labourCostAction"_s, QStyle::SP_FileDialogListView, u"人工成本"_s, [this] { showLabourCost(); });
    addCommand(u"importPayAction"_s, QStyle::SP_DialogOpenButton, u"导入本月数据"_s, [this] { importPay(); });
    // 工资条 prints the month; its menu prints the chosen rows or the chosen unit or department.
    auto* payslipMenu = new QMenu(this);
    payslipMenu->setObjectName(u"payslipMenu"_s);
    QAction* whole = payslipMenu->addAction(u"全月工资条"_s);
    whole->setObjectName(u"payslipsOfMonth"_s);
    QAction* rows = payslipMenu->addAction(u"所选职工的工资条"_s);
    rows->setObjectName(u"payslipsOfRows"_s);
    QAction* node = payslipMenu->addAction(u"所选单位或部门的工资条"_s);
    node->setObjectName(u"payslipsOfNode"_s);
    payslips->setMenu(payslipMenu);
    // With MenuButtonPopup, a click prints the whole month and the arrow opens the three choices.
    if (auto* button = qobject_cast<QToolButton*>(m_toolbar->widgetForAction(payslips)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    connect(whole, &QAction::triggered, this, [this] { printPayslips(SlipChoice::Month); });
    connect(rows, &QAction::triggered, this, [this] { printPayslips(SlipChoice::Rows); });
    connect(node, &QAction::triggered, this, [this] { printPayslips(SlipChoice::Node); });
    addTaxMenu();
    // This runs after addTaxMenu so that the 个税 button also gets its text as a tooltip.
    for (QAction* action : m_toolbar->actions())
        action->setToolTip(action->text());

    m_choice->setObjectName(u"monthFilter"_s);
    m_choice->setToolTip(u"选择发放月度"_s);
    m_choice->setAccessibleName(u"发放月度"_s);
    m_list->setObjectName(u"paymentList"_s);
    m_list->setAccessibleName(u"工资发放列表"_s);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection); // several rows for their payslips
    // Widths are in twips: 0 hides the second column, and -1 keeps the default width.
    setColumnWidths({1200, 0, 1200, 1200, -1, -1, 1700, 2300, -1});
    // Net pay is kept in whole cents and shown in the currency form, right-aligned.
    m_model->setRoleProvider([](const TextTableModel& model, int row, int column, int role) -> QVariant {
        if (column != PayrollDb::kPaymentNetColumn)
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return Money::fromCents(model.textAt(row, column).toLongLong()).toCurrency();
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    });
    // activated fires only on the user's choice, not on setCurrentIndex, so load and runMonth call
    // filterByMonth themselves.
    connect(m_choice, &QComboBox::activated, this, &SalaryBrowser::filterByMonth);
}

bool SalaryBrowser::load()
{
    // If either step throws, the message is shown and load returns false.
    if (!Messages::attempt(this, [&] {
        buildOrgTree();
        m_choice->addItems(PayrollDb::months(m_today));
    }))
        return false;
    // The first month returned by PayrollDb::months(m_today) is listed first.
    m_choice->setCurrentIndex(0);
    filterByMonth();
    return true;
}

TextTableModel::Rows SalaryBrowser::loadRows(const conn::Query& query)
{
    return PayrollDb::loadPayments(query);
}

QStringList SalaryBrowser::shownTables() const
{
    return PayrollDb::paymentListTables();
}

void SalaryBrowser::reloadAll()
{
    reloadList();
    refreshMonths();
}

QString SalaryBrowser::countText(int rows) const
{
    return QString::number(rows);
}

void SalaryBrowser::refreshMonths()
{
    QStringList months;
    // If the months cannot be read, the combo keeps the months it already has and no message is
    // shown.
    try {
        months = PayrollDb::months(m_today);
    } catch (const AppError&) {
        return; // the list keeps the months it has
    }
    const QString chosen = m_choice->currentText();
    // Months are only added, never removed, so a month whose payments were all deleted stays in
    // the combo.
    for (const QString& month : std::as_const(months))
        if (m_choice->findText(month) < 0)
            m_choice->addItem(month);
    // The month that was chosen is found again, because added items can shift its index.
    m_choice->setCurrentIndex(m_choice->findText(chosen));
}

void SalaryBrowser::filterByMonth()
{
    showQuery(PayrollDb::paymentsOfMonth(m_choice->currentText()));
}

void SalaryBrowser::searchByName()
{
    // An empty search leaves the list as it is.
    if (!nameSearchIsEmpty())
        showQuery(PayrollDb::paymentsByName(m_nameSearch->text()));
}

void SalaryBrowser::filterByNode(QTreeWidgetItem* node)
{
    const OrgFilter filter = OrgTree::resolveNode(node);
    // Nodes that resolve to Ignored change nothing; other nodes are filtered within the month
    // chosen.
    if (filter.kind != OrgFilter::Ignored)
        showQuery(PayrollDb::paymentsByNode(filter, m_choice->currentText()));
}

void SalaryBrowser::openChosenRow()
{
    // A key of 0 means no row is current.
    if (const qint64 key = currentKey())
        openPayment(key);
}

void SalaryBrowser::openPayment(qint64 paymentId)
{
    PaymentDialog payment(m_operator, paymentId, m_today, this);
    // The connection ends with the local dialog once exec returns.
    connect(&payment, &PaymentDialog::paymentsChanged, this, [this] {
        reloadList();
        refreshMonths();
    });
    // A payment that cannot be read is never shown; load has already said why.
    if (payment.load())
        payment.exec();
}

namespace {

// Brings the browser's window of that kind to the front, made afresh once it was closed.
template <typename Window>
void showKept(QPointer<Window>& kept, const QDate& today, QWidget* mainWindow)
{
    // The QPointer turns null once WA_DeleteOnClose has deleted a closed window, so the next call
    // makes a new one.
    if (!kept) {
        kept = new Window(today, mainWindow);
        kept->setAttribute(Qt::WA_DeleteOnClose);
    }
    kept->showMaximized();
    kept->raise();
    kept->activateWindow();
}

} // namespace

void SalaryBrowser::showYearSummary()
{
    showKept(m_summary, m_today, window());
}

void SalaryBrowser::showLabourCost()
{
    showKept(m_labourCost, m_today, window());
}

void SalaryBrowser::runMonth()
{
    MonthRunDialog run(m_operator, m_today, this);
    if (run.exec() != QDialog::Accepted)
        return;
    // The browser then shows the month just paid.
    refreshMonths();
    // refreshMonths runs first so the paid month is already in the combo when it is looked up.
    m_choice->setCurrentIndex(m_choice->findText(run.paidMonth()));
    filterByMonth();
}

void SalaryBrowser::printPayslips(SlipChoice which)
{
    PayrollDb::PaymentSelection selection;
    selection.month = m_choice->currentText();
    QString what = selection.month;
    if (which == SlipChoice::Rows) {
        QList<qint64> keys;
        // ExtendedSelection lets several rows be chosen; each selected row gives its key from the
        // model.
        for (const QModelIndex& row : m_list->selectionModel()->selectedRows())
            keys << m_model->keyAt(row.row());
        if (keys.isEmpty()) {
            showFailure(u"请先在列表中选择职工（可按住 Ctrl 或 Shift 多选）。"_s);
            return;
        }
        // The rows chosen, whatever month the list shows.
        selection.month.clear();
        selection.payments = keys;
        what = u"所选 %1 人"_s.arg(keys.size());
    } else if (which == SlipChoice::Node) {
        // No current item gives a default OrgFilter; either way, only a Unit or a Department node
        // passes the next test.
        const OrgFilter node = m_orgTree->currentItem() ? OrgTree::resolveNode(m_orgTree->currentItem()) : OrgFilter{};
        if (node.kind != OrgFilter::Unit && node.kind != OrgFilter::Department) {
            showFailure(u"请先在部门导航中选择单位或部门。"_s);
            return;
        }
        selection.unit = node.unit;
        selection.department = node.kind == OrgFilter::Department ? node.department : QString();
        // Example: month 202403, unit A and department B give "202403 A B"; a unit node alone
        // gives "202403 A".
        what = selection.month + u' ' + selection.unit + (selection.department.isEmpty() ? QString() : u' ' + selection.department);
    }
    // Counting first means an empty choice is reported before any file is made, and gives the
    // progress bar its maximum.
    int count = 0;
    if (!Messages::attempt(this, [&] { count = PayrollDb::countPayments(selection); }))
        return;
    if (count == 0) {
        showFailure(which == SlipChoice::Month ? u"%1 月没有发放记录。"_s.arg(selection.month)
                                             : u"%1 没有发放记录。"_s.arg(what));
        return;
    }
    // The PDF is kept in exports/; the preview prints from the same payments.
    const QString pdf = Workbook::newExportPath(u"工资条 "_s + what, QDateTime::currentDateTime(), u".pdf"_s);
    if (!Messages::attempt(this, [&] {
        QProgressDialog progress(u"正在生成工资条……"_s, QString(), 0, count, this);
        progress.setWindowTitle(u"工资条"_s);
        progress.setWindowModality(Qt::WindowModal);
        // The progress dialog appears only if generation takes longer than 500 ms.
        progress.setMinimumDuration(500);
        Payslips::writePdf(selection, pdf, [&progress](int done, int) { progress.setValue(done); });
    }, u"工资条生成失败："_s))
        return;
    // The preview captures the selection by value and paints the same payments again, separately
    // from the saved PDF.
    Desktop::previewPrint(this, u"工资条 %1 — 已保存为 %2"_s.arg(what, QDir::toNativeSeparators(pdf)),
                          [selection](QPagedPaintDevice& printer) { Payslips::paint(selection, printer); });
}

void SalaryBrowser::undoMonth()
{
    const QString month = m_choice->currentText();
    PayrollDb::MonthTotal total;
    if (!Messages::attempt(this, [&] { total = PayrollDb::monthTotal(month); }))
        return;
    // A month with no payments is reported and nothing is asked or backed up.
    if (total.payments == 0) {
        showFailure(u"%1 月没有发放记录，无需撤销。"_s.arg(month));
        return;
    }
    const QString question = u"确定要撤销 %1 月的工资发放吗？\n将删除该月全部 %2 条发放记录，实发合计 %3。\n删除前会先自动备份数据。"_s
                                 .arg(month)
                                 .arg(total.payments)
                                 .arg(total.totalNet.toCurrency());
    if (!Messages::confirmDelete(this, u"提示"_s, question)) // 否 is the default: Enter keeps the month
        return;
    QString backup;
    // The backup comes before the delete; if it fails, the month is not touched.
    if (!Messages::attempt(this, [&] { backup = Backup::makeBackup(m_today); }, u"自动备份失败，未做任何改动："_s))
        return;
    int deleted = 0;
    if (!Messages::attempt(this, [&] { deleted = PayrollDb::deleteMonth(month); }, u"撤销失败，未做任何改动："_s))
        return;
    Messages::info(this, u"提示"_s,
                   u"已撤销 %1 月的工资发放：删除 %2 条发放记录。撤销前的数据已备份在 %3。"_s.arg(month).arg(deleted).arg(
                       QDir::toNativeSeparators(backup)));
    // Only the list is reloaded; the month stays in the combo.
    reloadList();
}

void SalaryBrowser::exportBankList()
{
    const QString month = m_choice->currentText();
    BankListExport::Result result;
    exportAndShow(
        this, BankListExport::baseName(month),
        [&](const QString& path, const QDateTime& now) { result = BankListExport::write(month, path, now); },
        m_busyPanel);
    const QString setAside = BankListExport::setAsideNotice(result);
    const QString bonuses = BankListExport::bonusNotice(result);
    // A set-aside notice is a warning, with any bonus notice added under it; a bonus notice on its
    // own is only information.
    if (!setAside.isEmpty())
        Messages::warn(this, u"提示"_s, bonuses.isEmpty() ? setAside : setAside + u'\n' + bonuses);
    else if (!bonuses.isEmpty())
        Messages::info(this, u"提示"_s, bonuses);
}

void SalaryBrowser::exportInsuranceDetail()
{
    const QString month = m_choice->currentText();
    exportAndShow(
        this, InsuranceExport::monthDetailBaseName(month),
        [&month](const QString& path, const QDateTime& now) {
            // The month's detail is read inside the writer, so any read failure is handled by
            // exportAndShow like a write failure.
            InsuranceExport::writeMonthDetail(InsuranceDb::monthDetail(month), month, path, now);
        },
        m_busyPanel);
}

void SalaryBrowser::addTaxMenu()
{
    // 个税: the wage tax's commands beyond the payroll's own, in one menu.
    auto* menu = new QMenu(this);
    menu->setObjectName(u"taxMenu"_s);
    // The handler is generic, so each lambda below connects with its own type.
    auto add = [&](const QString& name, const QString& text, auto handler) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, handler);
    };
    // The list is reloaded only when recomputeMonthTax returns true.
    add(u"recomputeTaxAction"_s, u"重算本月个税"_s, [this] {
        if (TaxCommands::recomputeMonthTax(this, m_choice->currentText()))
            reloadList();
    });
    add(u"bonusAction"_s, u"全年一次性奖金"_s, [this] {
        BonusDialog bonuses(m_operator.name, m_today, this);
        bonuses.exec();
    });
    add(u"yearlyAllowanceAction"_s, u"六万元减除"_s, [this] {
        YearlyAllowanceDialog allowance(m_operator.name, m_today.year(), this);
        allowance.exec();
    });
    menu->addSeparator();
    add(u"taxFilingAction"_s, u"个税申报（正常工资薪金）"_s,
        [this] { TaxCommands::exportFiling(this, m_choice->currentText(), false, m_busyPanel); });
    add(u"bonusFilingAction"_s, u"个税申报（全年一次性奖金）"_s,
        [this] { TaxCommands::exportFiling(this, m_choice->currentText(), true, m_busyPanel); });
    // The button only opens its menu.
    QAction* tax = addCommand(u"taxAction"_s, QStyle::SP_FileIcon, u"个税"_s, [] {});
    tax->setMenu(menu);
    if (auto* button = qobject_cast<QToolButton*>(m_toolbar->widgetForAction(tax)))
        button->setPopupMode(QToolButton::InstantPopup);
}

void SalaryBrowser::exportMonth()
{
    const QString month = m_choice->currentText();
    exportAndShow(
        this, PayrollExport::monthBaseName(month),
        [&month](const QString& path, const QDateTime& now) { PayrollExport::writeMonth(month, path, now); },
        m_busyPanel);
}

void SalaryBrowser::importPay()
{
    PayImportDialog dialog(m_operator, m_choice->currentText(), this);
    // After an import, the month chosen in the combo is listed again; the combo's months are not
    // refreshed.
    connect(&dialog, &PayImportDialog::payrollChanged, this, &SalaryBrowser::filterByMonth);
    dialog.exec();
}
