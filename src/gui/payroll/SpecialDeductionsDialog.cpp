/*
 * A dialog to edit one employee's special additional deduction declarations for the year of
 * thisMonth, one table row each. Each row holds a category, a starting month as yyyyMM, a monthly
 * amount and a remark. load fills the table from TaxDb, and addRow and deleteRow change only the
 * table. save checks every row, writes the whole list at once, emits saved for the owner to
 * refresh its figures, then the dialog closes.
 */
#include "gui/payroll/SpecialDeductionsDialog.h"
#include "ui_SpecialDeductionsDialog.h"

#include "core/payroll/MonthHistory.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"

#include <QComboBox>
#include <QHeaderView>

using namespace Qt::StringLiterals;
using SpecialDeductions::Category;

namespace {

// The table's column order, used by every cell read and write below.
enum Column { CategoryColumn, MonthColumn, AmountColumn, RemarkColumn };

} // namespace

SpecialDeductionsDialog::SpecialDeductionsDialog(qint64 employeeId, const QString& name, int thisMonth, QWidget* parent)
    : QDialog(parent), m_ui(new Ui::SpecialDeductionsDialog), m_employeeId(employeeId), m_thisMonth(thisMonth)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"SpecialDeductionsDialog"_s, u"专项附加扣除"_s, twipsSize(9000, 5400));
    m_ui->employeeLabel->setText(u"职工：%1"_s.arg(name));
    QHeaderView* header = m_ui->declarationTable->horizontalHeader();
    header->setSectionResizeMode(RemarkColumn, QHeaderView::Stretch);
    m_ui->declarationTable->setColumnWidth(CategoryColumn, twips(2600));
    m_ui->declarationTable->setColumnWidth(MonthColumn, twips(1300));
    m_ui->declarationTable->setColumnWidth(AmountColumn, twips(1400));
    m_ui->declarationTable->verticalHeader()->hide();
    connect(m_ui->addRowButton, &QPushButton::clicked, this, &SpecialDeductionsDialog::addRow);
    connect(m_ui->deleteRowButton, &QPushButton::clicked, this, &SpecialDeductionsDialog::deleteRow);
    // The dialog closes only after a successful save; a refused or failed save keeps the edits in
    // the table.
    connect(m_ui->saveButton, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    load();
}

SpecialDeductionsDialog::~SpecialDeductionsDialog() = default;

void SpecialDeductionsDialog::load()
{
    Messages::attempt(this, [&] {
        // Rows read before a failure stay in the table.
        for (const TaxDb::DeclarationRow& row : TaxDb::declarationRows(m_employeeId, MonthHistory::yearOf(m_thisMonth)))
            appendRow(row);
    });
}

void SpecialDeductionsDialog::appendRow(const TaxDb::DeclarationRow& row)
{
    QTableWidget* table = m_ui->declarationTable;
    const int at = table->rowCount();
    table->insertRow(at);
    auto* category = new QComboBox(table);
    // Categories are added in enum order, so a combo index equals the category's value; save
    // relies on this to turn currentIndex back into a Category.
    for (int c = 0; c < SpecialDeductions::kCategories; ++c)
        category->addItem(SpecialDeductions::categoryName(Category(c)));
    category->setCurrentIndex(int(row.declaration.category));
    category->setAccessibleName(u"类别"_s);
    table->setCellWidget(at, CategoryColumn, category);
    table->setItem(at, MonthColumn, new QTableWidgetItem(QString::number(row.declaration.fromMonth)));
    table->setItem(at, AmountColumn, new QTableWidgetItem(row.declaration.monthly.toString()));
    table->setItem(at, RemarkColumn, new QTableWidgetItem(row.remark));
}

void SpecialDeductionsDialog::addRow()
{
    // A new row starts as 子女教育 from the current month, with a zero amount and an empty remark.
    appendRow({0, {Category::ChildEducation, m_thisMonth, Money()}, QString()});
    const int row = m_ui->declarationTable->rowCount() - 1;
    m_ui->declarationTable->setCurrentCell(row, CategoryColumn);
    m_ui->declarationTable->cellWidget(row, CategoryColumn)->setFocus();
}

void SpecialDeductionsDialog::deleteRow()
{
    const int row = m_ui->declarationTable->currentRow();
    if (row < 0) {
        Messages::warn(this, u"提示"_s, u"请先选择要删除的行！"_s);
        return;
    }
    // Nothing is stored until save; closing without saving keeps the declarations as they were.
    m_ui->declarationTable->removeRow(row);
}

bool SpecialDeductionsDialog::save()
{
    QTableWidget* table = m_ui->declarationTable;
    QList<TaxDb::DeclarationRow> rows;
    QStringList refused;
    auto text = [table](int row, int column) {
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text().trimmed() : QString();
    };
    for (int r = 0; r < table->rowCount(); ++r) {
        TaxDb::DeclarationRow row;
        // Every row gets its combo in appendRow, so the cast finds one.
        row.declaration.category = Category(qobject_cast<QComboBox*>(table->cellWidget(r, CategoryColumn))->currentIndex());
        const QString month = text(r, MonthColumn);
        // Only six characters that parse as a number are taken. For example, 202405 gives 202405,
        // while 20245 and 2024-5 give 0 and are refused.
        row.declaration.fromMonth = month.toInt(); // checked with the rest below
        if (month.size() != 6)
            row.declaration.fromMonth = 0;
        const std::optional<Money> amount = Money::parse(text(r, AmountColumn));
        // Every row is checked before refusing, so each bad row gets its own line, numbered from
        // 1.
        if (!amount)
            refused << u"第 %1 行：每月金额“%2”不是有效的金额。"_s.arg(r + 1).arg(text(r, AmountColumn));
        row.declaration.monthly = amount.value_or(Money());
        row.remark = text(r, RemarkColumn);
        if (row.declaration.fromMonth == 0)
            refused << u"第 %1 行：起始月度“%2”不是有效的月度（应如 %3）。"_s.arg(r + 1).arg(month).arg(m_thisMonth);
        rows << row;
    }
    if (!refused.isEmpty()) {
        Messages::warn(this, u"提示"_s, u"保存失败，"_s + refused.join(u"\n"_s));
        return false;
    }
    if (!Messages::attempt(this, [&] { TaxDb::saveDeclarations(m_employeeId, rows); }, u"保存失败，"_s))
        return false;
    // Emitted before the message, so the settings dialog's figures are already refreshed when the
    // clerk reads it.
    Q_EMIT saved();
    Messages::info(this, u"提示"_s, u"保存成功！"_s);
    return true;
}
