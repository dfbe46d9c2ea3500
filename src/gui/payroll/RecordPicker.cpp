/*
 * Shows a fixed-size list from which the operator chooses one row by activating it. Each Column
 * gives a heading and a width in twips; a width of 0 hides the column, and a negative width keeps
 * the default. choose stores the row's key and the texts of all its columns, then accepts, so
 * callers read chosenKey and chosenTexts after exec returns Accepted. pickEmployee is a ready-made
 * use for the employee archive.
 */
#include "gui/payroll/RecordPicker.h"

#include "core/payroll/PayrollDb.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

RecordPicker::RecordPicker(const QList<Column>& columns, TextTableModel::Rows rows, const QSize& sizeTwips,
                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    FormParts::setUpDialog(this, u"RecordPicker"_s, u"请选择职工"_s, twipsSize(sizeTwips.width(), sizeTwips.height()));
    auto* band = new QLabel(u"双击选择职工"_s, this);
    FormParts::styleHeaderBand(band);

    QStringList headings;
    for (const Column& column : columns)
        headings << column.heading;
    m_model = new TextTableModel(headings, this);
    m_model->setRows(std::move(rows));
    m_list = new QTableView(this);
    m_list->setObjectName(u"pickerList"_s);
    m_list->setAccessibleName(u"职工"_s);
    m_list->setModel(m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->verticalHeader()->hide();
    // A width of 1900 becomes twips(1900) pixels, 0 hides the column, and -1 skips both branches
    // and keeps the view's width.
    for (int c = 0; c < columns.size(); ++c) {
        if (columns.at(c).widthTwips == 0)
            m_list->setColumnHidden(c, true);
        else if (columns.at(c).widthTwips > 0)
            m_list->setColumnWidth(c, twips(columns.at(c).widthTwips));
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(band);
    layout->addWidget(m_list, 1);
    connect(m_list, &QTableView::activated, this, &RecordPicker::choose);
}

void RecordPicker::choose()
{
    const QModelIndex current = m_list->currentIndex();
    // Activation with an empty model or no current index leaves the picker open.
    if (m_model->rowCount() == 0 || !current.isValid())
        return;
    m_chosen = m_model->keyAt(current.row());
    // Hidden columns are included too, so each text's index matches its column number.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_chosenTexts << m_model->textAt(current.row(), c);
    accept();
}

std::optional<RecordPicker::Employee> RecordPicker::pickEmployee(const QString& name, QWidget* parent)
{
    TextTableModel::Rows rows;
    if (!Messages::attempt(parent, [&] { rows = PayrollDb::employeesNamed(name); }))
        return std::nullopt;
    RecordPicker picker({{u"姓名"_s, -1}, {u"ZGID"_s, 0}, {u"职务"_s, -1}, {u"单位"_s, 1900}, {u"部门"_s, 1900}},
                        std::move(rows), {7455, 5460}, parent);
    if (picker.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList texts = picker.chosenTexts();
    // Indexes follow the column list: 0 姓名, 2 职务, 3 单位, 4 部门, with the hidden ZGID at 1 skipped.
    // QStringList::value gives an empty string for a missing index.
    return Employee{picker.chosenKey(), texts.value(0), texts.value(2), texts.value(3), texts.value(4)};
}
