/*
 * Shows the audit log read-only. filter() gathers the date range, the operator and table choices
 * and the employee text into AuditLog::Filter. search loads the matching rows into a
 * TextTableModel, and exportEntries writes the same filter to a workbook through exportAndShow.
 * The operator and table lists hold only values present in the log and are refilled after each
 * export, keeping the current choice where it still exists.
 */
#include "gui/users/AuditLogDialog.h"
#include "ui_AuditLogDialog.h"

#include "core/TextTableModel.h"
#include "export/AuditExport.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"
#include "gui/WorkbookViewer.h"

#include <QHeaderView>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {
// The first entry of both lists, meaning no restriction.
const QString kEvery = u"全部"_s;

// The chosen entry of a list headed by 全部; empty for 全部.
QString chosen(const QComboBox* combo)
{
    // Index 0 (全部) and -1 (empty list) both give an empty string.
    return combo->currentIndex() <= 0 ? QString() : combo->currentText();
}

// Reselects the previous text if it is still listed; findText returns -1 otherwise, and std::max
// turns that into 全部.
void refill(QComboBox* combo, const QStringList& entries)
{
    const QString current = combo->currentText();
    combo->clear();
    combo->addItem(kEvery);
    combo->addItems(entries);
    combo->setCurrentIndex(std::max(0, combo->findText(current)));
}
} // namespace

AuditLogDialog::AuditLogDialog(const QDate& today, QWidget* parent)
    : QDialog(parent), m_ui(new Ui::AuditLogDialog), m_model(new TextTableModel(AuditLog::headers(), this))
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"AuditLogDialog"_s, u"审计日志"_s, twipsSize(14400, 8400));
    // Opens on the range from the first of today's month up to today.
    m_ui->fromEdit->setDate(QDate(today.year(), today.month(), 1));
    m_ui->toEdit->setDate(today);
    m_ui->entryView->setModel(m_model);
    m_ui->entryView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ui->entryView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ui->entryView->verticalHeader()->hide();
    m_ui->entryView->horizontalHeader()->setStretchLastSection(true);

    connect(m_ui->searchButton, &QPushButton::clicked, this, &AuditLogDialog::search);
    connect(m_ui->employeeEdit, &QLineEdit::returnPressed, this, &AuditLogDialog::search);
    connect(m_ui->exportButton, &QPushButton::clicked, this, &AuditLogDialog::exportEntries);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    fillChoices();
    search();
}

AuditLogDialog::~AuditLogDialog() = default;

AuditLog::Filter AuditLogDialog::filter() const
{
    // Trims the employee text so stray spaces do not narrow the search.
    return {m_ui->fromEdit->date(), m_ui->toEdit->date(), chosen(m_ui->operatorCombo), chosen(m_ui->tableCombo),
            m_ui->employeeEdit->text().trimmed()};
}

void AuditLogDialog::fillChoices()
{
    Messages::attempt(this, [&] {
        refill(m_ui->operatorCombo, AuditLog::operatorsInLog());
        refill(m_ui->tableCombo, AuditLog::tablesInLog());
    });
}

void AuditLogDialog::search()
{
    TextTableModel::Rows rows;
    // On failure the model keeps its previous rows and the count label is unchanged.
    if (!Messages::attempt(this, [&] { rows = AuditLog::entries(filter()); }))
        return;
    m_model->setRows(std::move(rows));
    m_ui->entryView->resizeColumnsToContents();
    m_ui->countLabel->setText(u"共 %1 条"_s.arg(m_model->rowCount()));
}

void AuditLogDialog::exportEntries()
{
    // Takes the filter once, so the file name and its contents describe the same selection.
    const AuditLog::Filter chosenFilter = filter();
    exportAndShow(this, AuditExport::baseName(chosenFilter), [&](const QString& path, const QDateTime& now) {
        AuditExport::write(chosenFilter, path, now);
    });
    // The export is an entry of its own.
    fillChoices();
    // Searches again so the new export entry appears if the filter covers it.
    search();
}
