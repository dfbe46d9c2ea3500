#include "gui/payroll/SalaryBrowser.h"

#include "core/payroll/PayrollDb.h"
#include "export/BankListExport.h"
#include "export/PayrollExport.h"
#include "export/WorkbookTemplate.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "print/Payslips.h"
#include "gui/WorkbookViewer.h"
#include "gui/organisation/OrgTree.h"
#include "gui/payroll/MonthRunDialog.h"
#include "gui/payroll/PaymentDialog.h"
#include "gui/payroll/SalarySettingsDialog.h"
#include "gui/payroll/YearSummaryWindow.h"

#include <QAction>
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
    QStyle* s = style();
    m_toolbar->addSeparator();
    m_toolbar->addAction(s->standardIcon(QStyle::SP_FileDialogDetailedView), u"工资设置"_s);
    m_toolbar->addAction(s->standardIcon(QStyle::SP_FileDialogNewFolder), u"工资发放"_s);
    m_toolbar->addAction(s->standardIcon(QStyle::SP_FileDialogListView), u"分类汇总"_s);
    m_toolbar->addAction(s->standardIcon(QStyle::SP_DialogSaveButton), u"导出Excel"_s);
    m_toolbar->addSeparator();
    m_toolbar->addAction(s->standardIcon(QStyle::SP_MediaPlay), u"发放本月工资"_s);
    m_toolbar->addAction(s->standardIcon(QStyle::SP_DriveNetIcon), u"代发清单"_s);
    m_toolbar->addAction(s->standardIcon(QStyle::SP_FileDialogInfoView), u"工资条"_s);

    m_choice->setObjectName(u"monthFilter"_s);
    m_choice->setToolTip(u"选择发放月度"_s);
    m_choice->setAccessibleName(u"发放月度"_s);
    m_list->setObjectName(u"paymentList"_s);
    m_list->setAccessibleName(u"工资发放列表"_s);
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
    connect(m_choice, &QComboBox::activated, this, &SalaryBrowser::filterByMonth);
}

bool SalaryBrowser::load()
{
    try {
        OrgTree::build(m_orgTree, m_operator.companyName);
        m_choice->addItems(PayrollDb::months(m_today));
    } catch (const conn::DbError& e) {
        showFailure(e.message());
        return false;
    }
    m_choice->setCurrentIndex(0);
    filterByMonth();
    return true;
}

TextTableModel::Rows SalaryBrowser::loadRows(const conn::Query& query)
{
    return PayrollDb::loadPayments(query);
}

QString SalaryBrowser::countText(int rows) const
{
    return QString::number(rows);
}

void SalaryBrowser::refreshMonths()
{
    QStringList months;
    try {
        months = PayrollDb::months(m_today);
    } catch (const conn::DbError&) {
        return; // the list keeps the months it has
    }
    const QString chosen = m_choice->currentText();
    for (const QString& month : std::as_const(months))
        if (m_choice->findText(month) < 0)
            m_choice->addItem(month);
    m_choice->setCurrentIndex(m_choice->findText(chosen));
}

void SalaryBrowser::filterByMonth()
{
    showQuery(PayrollDb::paymentsOfMonth(m_choice->currentText()));
}

void SalaryBrowser::searchByName()
{
    if (!nameSearchIsEmpty())
        showQuery(PayrollDb::paymentsByName(m_nameSearch->text()));
}

void SalaryBrowser::filterByNode(QTreeWidgetItem* node)
{
    const OrgFilter filter = OrgTree::resolveNode(node);
    if (filter.kind != OrgFilter::Ignored)
        showQuery(PayrollDb::paymentsByNode(filter, m_choice->currentText()));
}

void SalaryBrowser::openChosenRow()
{
    if (const qint64 key = currentKey())
        openPayment(key);
}

void SalaryBrowser::openPayment(qint64 ffid)
{
    PaymentDialog payment(m_operator, ffid, m_today, this);
    connect(&payment, &PaymentDialog::paymentsChanged, this, [this] {
        reloadList();
        refreshMonths();
    });
    if (payment.load())
        payment.exec();
}

void SalaryBrowser::runToolbarButton(QAction* button)
{
    switch (m_toolbar->actions().indexOf(button) + 1) {
    case 2: {
        SalarySettingsDialog settings(this);
        settings.exec();
        break;
    }
    case 3:
        openPayment(0);
        break;
    case 4:
        if (!m_summary) {
            m_summary = new YearSummaryWindow(m_today, window());
            m_summary->setAttribute(Qt::WA_DeleteOnClose);
        }
        m_summary->showMaximized();
        m_summary->raise();
        m_summary->activateWindow();
        break;
    case 5:
        exportMonth();
        break;
    case 7:
        runMonth();
        break;
    case 9:
        printPayslips();
        break;
    case 8:
        exportBankList();
        break;
    default:
        break;
    }
}

void SalaryBrowser::runMonth()
{
    MonthRunDialog run(m_operator, m_today, this);
    if (run.exec() != QDialog::Accepted)
        return;
    // The browser then shows the month just paid.
    refreshMonths();
    m_choice->setCurrentIndex(m_choice->findText(run.paidMonth()));
    filterByMonth();
}

void SalaryBrowser::printPayslips()
{
    Payslips::Slips slips;
    try {
        slips = Payslips::ofMonth(m_choice->currentText());
    } catch (const conn::DbError& e) {
        showFailure(e.message());
        return;
    }
    if (slips.payments.empty()) {
        showFailure(u"%1 月没有发放记录。"_s.arg(slips.month));
        return;
    }
    // A preview to print from; its PDF is kept in exports/ as well.
    const QString pdf = Workbook::newExportPath(u"工资条 "_s + slips.month, QDateTime::currentDateTime(), u".pdf"_s);
    try {
        Payslips::writePdf(slips, pdf);
    } catch (const AppError& e) {
        showFailure(u"工资条生成失败："_s + e.message());
        return;
    }
    Desktop::previewPrint(this, u"工资条 %1 — 已保存为 %2"_s.arg(slips.month, QDir::toNativeSeparators(pdf)),
                          [&slips](QPagedPaintDevice& printer) { Payslips::paint(slips, printer); });
}

void SalaryBrowser::exportBankList()
{
    const QString month = m_choice->currentText();
    BankListExport::Result result;
    exportAndShow(
        this, BankListExport::baseName(month),
        [&](const QString& path, const QDateTime& now) { result = BankListExport::write(month, path, now); },
        m_busyPanel);
    if (const QString notice = BankListExport::setAsideNotice(result); !notice.isEmpty())
        Messages::warn(this, u"提示"_s, notice);
}

void SalaryBrowser::exportMonth()
{
    const QString month = m_choice->currentText();
    exportAndShow(
        this, PayrollExport::monthBaseName(month),
        [&month](const QString& path, const QDateTime& now) { PayrollExport::writeMonth(month, path, now); },
        m_busyPanel);
}
