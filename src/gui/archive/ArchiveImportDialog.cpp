/*
 * Imports employees in steps. openFile reads the sheet's layout and applies headings the clerk
 * mapped before; showMapping builds a combo box for each non-blank heading; readAndCheck reads the
 * rows; check builds the Plan that showPlan lists; importRows runs the import on the rows and plan
 * last checked. m_layout, m_rows, m_rowsRead and m_plan are shared between these steps. A changed
 * column mapping drops the rows and the plan, so 检查 must be pressed again, while the update and
 * create-missing choices only rerun check on rows already read. Mapping choices are kept in the
 * layout settings file by heading key, so later files with the same headings open already mapped.
 */
#include "gui/archive/ArchiveImportDialog.h"
#include "ui_ArchiveImportDialog.h"

#include "core/ProgramHome.h"
#include "core/TextTableModel.h"
#include "export/ImportSheet.h"
#include "export/SheetReader.h"
#include "gui/FormParts.h"
#include "gui/ImportFiles.h"
#include "gui/Services.h"
#include "gui/Twips.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

// Preview columns: sheet line, number, name, outcome and notes.
const QStringList kPreviewHeaders{u"行"_s, u"编号"_s, u"姓名"_s, u"处理"_s, u"说明"_s};
const QString kNotImported = u"（不导入）"_s;
const QString kMappingKey = u"archiveImport/columns"_s;

// The clerk's own choices for headings that are not the export's, by heading key: the field's
// heading, or empty for a column left out.
QMap<QString, QString> rememberedMapping()
{
    QMap<QString, QString> mapping;
    const QSettings settings(ProgramHome::layoutFile(), QSettings::IniFormat);
    // Each stored entry is "key<TAB>field". Entries with no tab, or with the tab first (empty
    // key), are skipped. An empty field, as in "部门\t", means the column was left out.
    for (const QString& entry : settings.value(kMappingKey).toStringList())
        if (const qsizetype tab = entry.indexOf(u'\t'); tab > 0)
            mapping.insert(entry.left(tab), entry.mid(tab + 1));
    return mapping;
}

void remember(const QString& heading, const QString& field)
{
    // Read, change, write back: a heading chosen again replaces its earlier choice because map
    // keys are unique.
    QMap<QString, QString> mapping = rememberedMapping();
    mapping.insert(Workbook::SheetReader::headingKey(heading), field);
    QStringList entries;
    for (auto it = mapping.cbegin(); it != mapping.cend(); ++it)
        entries << it.key() + u'\t' + it.value();
    QSettings settings(ProgramHome::layoutFile(), QSettings::IniFormat);
    settings.setValue(kMappingKey, entries);
}

QString fieldHeading(int field)
{
    // The field's column heading is both what the box shows and what gets remembered; openFile
    // turns it back into a field with fieldOfHeading.
    return ArchiveDb::employeeFields().at(field).column;
}

QString outcomeText(ArchiveImport::Outcome outcome)
{
    // Refuse falls through to the text after the switch.
    switch (outcome) {
    case ArchiveImport::Outcome::Add:
        return u"新增"_s;
    case ArchiveImport::Outcome::Update:
        return u"更新"_s;
    case ArchiveImport::Outcome::Skip:
        return u"跳过"_s;
    case ArchiveImport::Outcome::Refuse:
        break;
    }
    return u"不导入"_s;
}

// The further sheets of entries the import takes along, if any.
QString entrySheetsText(const ArchiveImportSheet::Layout& layout, qsizetype refused)
{
    // With no further sheets the text is empty, so the summary gets no extra line.
    QStringList names;
    for (const ArchiveImportSheet::EntryLayout& entries : layout.entrySheets)
        names << u"“"_s + entries.sheetName + u"”"_s;
    if (names.isEmpty())
        return {};
    // refused counts the further sheets' rows already listed in the preview.
    if (refused > 0)
        return u"\n工作表%1中的记录在导入时按编号一并导入；其中有误的 %2 行列在上表，不导入，写入未导入的工作簿。"_s
            .arg(names.join(u"、"_s))
            .arg(refused);
    return u"\n工作表%1中的记录在导入时按编号一并导入，有误的行写入未导入的工作簿。"_s.arg(names.join(u"、"_s));
}

QString missingText(const ArchiveImport::Missing& missing)
{
    QStringList parts;
    if (!missing.units.isEmpty())
        parts << u"单位 "_s + missing.units.join(u"、"_s);
    QStringList departments;
    // Departments are written as unit/department so departments of the same name in different
    // units stay apart.
    for (const auto& [unit, department] : missing.departments)
        departments << unit + u'/' + department;
    if (!departments.isEmpty())
        parts << u"部门 "_s + departments.join(u"、"_s);
    QStringList values;
    for (const auto& [list, value] : missing.lookupValues)
        values << u"%1“%2”"_s.arg(list, value);
    if (!values.isEmpty())
        parts << u"列表值 "_s + values.join(u"、"_s);
    // Empty when nothing is missing.
    return parts.join(u"；"_s);
}

} // namespace

ArchiveImportDialog::ArchiveImportDialog(const Operator& who, QWidget* parent)
    : QDialog(parent), m_ui(new Ui::ArchiveImportDialog), m_operator(who)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"ArchiveImportDialog"_s, u"导入职工档案"_s, {});
    m_preview = new TextTableModel(kPreviewHeaders, this);
    ImportFiles::setUpPreview(m_ui->previewList, m_preview);
    QTableWidget* mapping = m_ui->mappingTable;
    mapping->setColumnCount(2);
    mapping->setHorizontalHeaderLabels({u"工作表的列"_s, u"导入为"_s});
    mapping->verticalHeader()->hide();
    mapping->horizontalHeader()->setStretchLastSection(true);
    // The mapping changes only through the combo boxes in the second column.
    mapping->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // These stay off until there is something to act on: 检查 once a layout opens, 导入 once a plan
    // with work shows, and the create-missing box once check finds something missing or the box is
    // already ticked.
    m_ui->createMissingCheck->setEnabled(false);
    m_ui->importButton->setEnabled(false);
    m_ui->checkButton->setEnabled(false);
    connect(m_ui->chooseFileButton, &QPushButton::clicked, this, &ArchiveImportDialog::chooseFile);
    connect(m_ui->templateButton, &QPushButton::clicked, this, &ArchiveImportDialog::writeTemplate);
    connect(m_ui->checkButton, &QPushButton::clicked, this, &ArchiveImportDialog::readAndCheck);
    connect(m_ui->importButton, &QPushButton::clicked, this, &ArchiveImportDialog::importRows);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // The choices need no new reading of the file: the rows read are checked again.
    connect(m_ui->updateRadio, &QRadioButton::toggled, this, &ArchiveImportDialog::check);
    connect(m_ui->createMissingCheck, &QCheckBox::toggled, this, &ArchiveImportDialog::check);
    // 13500 by 9000 twips: (13500+7)/15 = 900 and (9000+7)/15 = 600 logical pixels.
    resize(twipsSize(13500, 9000));
}

ArchiveImportDialog::~ArchiveImportDialog() = default;

ArchiveImport::Options ArchiveImportDialog::options() const
{
    ArchiveImport::Options options;
    options.existing = m_ui->updateRadio->isChecked() ? ArchiveImport::Existing::Update : ArchiveImport::Existing::Skip;
    // A box that check has disabled counts as unticked, even if a tick is still showing.
    options.createMissing = m_ui->createMissingCheck->isEnabled() && m_ui->createMissingCheck->isChecked();
    options.skipBad = true; // the clerk imports the good rows of what was checked
    return options;
}

void ArchiveImportDialog::chooseFile()
{
    if (const QString path = ImportFiles::choose(this); !path.isEmpty())
        openFile(path);
}

void ArchiveImportDialog::openFile(const QString& path)
{
    // All state is cleared first, so a file that fails to open leaves no layout; readAndCheck then
    // does nothing and 检查 stays off.
    m_layout.reset();
    m_rows.clear();
    m_rowsRead = false;
    m_ui->fileEdit->setText(QDir::toNativeSeparators(path));
    m_ui->mappingTable->setRowCount(0);
    m_ui->checkButton->setEnabled(false);
    clearPreview({});
    ArchiveImportSheet::Layout layout;
    if (!Messages::attempt(this, [&] { layout = ArchiveImportSheet::open(path); }, u"不能导入该文件："_s))
        return;
    // The clerk's earlier choices for the same headings.
    const QMap<QString, QString> remembered = rememberedMapping();
    // Columns count from 1 and layout.columns maps field to column. A remembered heading first
    // frees its column of whatever field the sheet's own headings gave it. It then takes the
    // remembered field if that field is one that gets imported; an empty choice leaves the column
    // unmapped. insert replaces any column the field had before, so each field keeps one column.
    for (int column = 1; column <= layout.headings.size(); ++column) {
        const auto choice = remembered.constFind(Workbook::SheetReader::headingKey(layout.headings.at(column - 1)));
        if (choice == remembered.cend())
            continue;
        // erase returns the next iterator, so the loop only steps on when nothing was erased.
        for (auto it = layout.columns.begin(); it != layout.columns.end();)
            it = it.value() == column ? layout.columns.erase(it) : std::next(it);
        if (const int field = ArchiveImport::fieldOfHeading(*choice); field >= 0 && field < ArchiveImport::kImportedFields)
            layout.columns.insert(field, column);
    }
    // Stored only after the remembered choices are applied, so showMapping shows them.
    m_layout = std::move(layout);
    showMapping();
    m_ui->checkButton->setEnabled(true);
    // Reading and checking follow at once, without a press of 检查.
    readAndCheck();
}

void ArchiveImportDialog::showMapping()
{
    QTableWidget* table = m_ui->mappingTable;
    table->setRowCount(0);
    m_mappingBoxes.clear();
    const QStringList& headings = m_layout->headings;
    for (int column = 1; column <= headings.size(); ++column) {
        const QString& heading = headings.at(column - 1);
        // Blank headings get no row and no box, so m_mappingBoxes has no entry for their columns.
        if (heading.trimmed().isEmpty())
            continue;
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, new QTableWidgetItem(heading));
        auto* combo = new QComboBox(table);
        combo->setObjectName(u"mapping%1"_s.arg(column));
        combo->setAccessibleName(u"“%1”导入为"_s.arg(heading));
        // Item data is -1 for 不导入 and the field index otherwise; key(column, -1) then selects this
        // column's field, or 不导入 when it has none.
        combo->addItem(kNotImported, -1);
        for (int field = 0; field < ArchiveImport::kImportedFields; ++field)
            combo->addItem(fieldHeading(field), field);
        combo->setCurrentIndex(combo->findData(m_layout->columns.key(column, -1)));
        table->setCellWidget(row, 1, combo);
        m_mappingBoxes.insert(column, combo);
        // activated fires only on the clerk's own choice, not on setCurrentIndex, so the box reset
        // in mappingChosen does not call mappingChosen again.
        connect(combo, &QComboBox::activated, this,
                [this, combo, column] { mappingChosen(column, combo->currentData().toInt()); });
    }
    table->resizeColumnToContents(0);
}

void ArchiveImportDialog::mappingChosen(int sheetColumn, int field)
{
    auto& columns = m_layout->columns;
    // First drop whatever field this column fed.
    for (auto it = columns.begin(); it != columns.end();)
        it = it.value() == sheetColumn ? columns.erase(it) : std::next(it);
    if (field >= 0) {
        // A field comes from one column: another column giving it gives way.
        if (const int other = columns.value(field); other > 0)
            m_mappingBoxes.value(other)->setCurrentIndex(0);
        columns.insert(field, sheetColumn);
    }
    // 不导入 is stored as an empty field, which rememberedMapping reads back as a column left out.
    remember(m_layout->headings.at(sheetColumn - 1), field >= 0 ? fieldHeading(field) : QString());
    // Rows read under the old mapping are dropped, so the radio and checkbox do nothing until 检查
    // reads them again.
    m_rows.clear();
    m_rowsRead = false;
    clearPreview(u"列对应已改动，请按“检查”重新检查。"_s);
}

void ArchiveImportDialog::clearPreview(const QString& why)
{
    // Dropping the plan also stops importRows, which returns early without one.
    m_plan.reset();
    m_refusedEntries = 0;
    m_preview->clear();
    m_ui->importButton->setEnabled(false);
    m_ui->summaryLabel->setText(why);
    m_ui->missingLabel->clear();
}

void ArchiveImportDialog::readAndCheck()
{
    if (!m_layout)
        return;
    clearPreview({});
    // A layout problem stops before reading, and its text takes the summary's place.
    if (const QString problem = ArchiveImportSheet::layoutProblem(*m_layout); !problem.isEmpty()) {
        m_ui->summaryLabel->setText(problem);
        return;
    }
    if (!Messages::attempt(this, [&] { m_rows = ArchiveImportSheet::read(*m_layout); }, u"不能导入该文件："_s))
        return;
    m_rowsRead = true;
    check();
}

void ArchiveImportDialog::check()
{
    if (!m_layout || !m_rowsRead)
        return; // nothing read yet: a changed mapping waits for 检查
    clearPreview({});
    const QList<int> fields = m_layout->fields();
    ArchiveImport::Options chosen = options();
    ArchiveImport::Plan plan;
    std::optional<ArchiveImport::Missing> missing;
    QList<ArchiveImportSheet::EntryRefusal> entryRefusals;
    // All checks run inside one attempt; a throw from any of them leaves the preview cleared and
    // nothing stored.
    const bool checked = Messages::attempt(this, [&] {
        plan = ArchiveImport::check(m_rows, fields, chosen);
        entryRefusals = ArchiveImportSheet::checkEntries(*m_layout, m_rows, plan);
        // Only to learn what the refused rows lack: a second check with creation on, whose plan is
        // thrown away except for its missing list.
        if (!chosen.createMissing && plan.count(ArchiveImport::Outcome::Refuse) > 0) {
            // What would have to be added for the rows refused for want of it.
            ArchiveImport::Options adding = chosen;
            adding.createMissing = true;
            missing = ArchiveImport::check(m_rows, fields, adding).missing;
        }
    }, u"检查失败："_s);
    if (!checked)
        return;
    // Three cases: with creation on, show what will be added; with it off but something lacking,
    // show what is lacking and enable the box; otherwise disable the box, which options() then
    // reads as no creation.
    if (chosen.createMissing)
        showMissing(plan.missing, true);
    else if (missing && !missing->isEmpty())
        showMissing(*missing, false);
    else
        m_ui->createMissingCheck->setEnabled(false);
    showPlan(plan, entryRefusals);
    // Stored only after showing, so importRows runs what the preview shows.
    m_plan = std::move(plan);
    m_refusedEntries = int(entryRefusals.size());
}

void ArchiveImportDialog::showMissing(const ArchiveImport::Missing& missing, bool willBeAdded)
{
    m_ui->createMissingCheck->setEnabled(true);
    if (missing.isEmpty())
        return;
    m_ui->missingLabel->setText(willBeAdded ? u"导入时将添加：%1。"_s.arg(missingText(missing))
                                            : u"档案中没有：%1。勾选“添加缺少的单位、部门和列表值”后，这些行可以导入。"_s.arg(
                                                  missingText(missing)));
}

void ArchiveImportDialog::showPlan(const ArchiveImport::Plan& plan,
                                   const QList<ArchiveImportSheet::EntryRefusal>& entryRefusals)
{
    TextTableModel::Rows rows;
    const auto& fields = ArchiveDb::employeeFields();
    int warned = 0;
    // plan.verdicts follows m_rows index for index.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const ArchiveImport::Candidate& row = m_rows[i];
        const ArchiveImport::Verdict& verdict = plan.verdicts[i];
        QStringList notes;
        // The reason is shown only for refused and skipped rows; warnings always are. warned
        // counts rows with at least one warning, shown in the summary as 身份证号需核对.
        if (verdict.outcome == ArchiveImport::Outcome::Refuse || verdict.outcome == ArchiveImport::Outcome::Skip)
            notes << verdict.reason;
        notes << verdict.warnings;
        warned += verdict.warnings.isEmpty() ? 0 : 1;
        // Keyed by sheet line; number and name are read through the member pointers of the
        // archive's field list.
        rows.append(row.line, {QString::number(row.line), row.employee.*fields.at(ArchiveImport::kNumber).member,
                               row.employee.*fields.at(ArchiveImport::kName).member, outcomeText(verdict.outcome),
                               notes.join(u"；"_s)});
    }
    // The further sheets' rows that will not go in, after the employees.
    for (const ArchiveImportSheet::EntryRefusal& refusal : entryRefusals)
        rows.append(0, {u"%1 第 %2 行"_s.arg(refusal.sheetName).arg(refusal.line), refusal.number, QString(),
                        outcomeText(ArchiveImport::Outcome::Refuse), refusal.reason});
    m_preview->setRows(std::move(rows));
    m_ui->previewList->resizeColumnsToContents();
    const int added = plan.count(ArchiveImport::Outcome::Add);
    const int updated = plan.count(ArchiveImport::Outcome::Update);
    m_ui->summaryLabel->setText(u"共 %1 行：新增 %2 人，更新 %3 人，跳过 %4 人（编号已存在），有误不导入 %5 行；身份证号需核对 %6 行。"_s
                                    .arg(m_rows.size())
                                    .arg(added)
                                    .arg(updated)
                                    .arg(plan.count(ArchiveImport::Outcome::Skip))
                                    .arg(plan.count(ArchiveImport::Outcome::Refuse))
                                    .arg(warned) +
                                entrySheetsText(*m_layout, entryRefusals.size()));
    // Import is possible when some employee would be added or updated, or when further sheets
    // exist even though no employee changes.
    m_ui->importButton->setEnabled(added + updated > 0 || !m_layout->entrySheets.isEmpty());
}

void ArchiveImportDialog::importRows()
{
    if (!m_plan || !m_layout)
        return;
    // Refused rows from both the employee sheet and the further sheets.
    const int refused = m_plan->count(ArchiveImport::Outcome::Refuse) + m_refusedEntries;
    QString question = u"确定导入吗？\n新增 %1 人，更新 %2 人。"_s.arg(m_plan->count(ArchiveImport::Outcome::Add))
                           .arg(m_plan->count(ArchiveImport::Outcome::Update));
    if (refused > 0)
        question += u"\n有误的 %1 行不导入，连同错误原因写入“%2”。"_s.arg(refused).arg(
            QFileInfo(ImportSheet::refusedPath(m_layout->path)).fileName());
    if (!Messages::ask(this, u"提示"_s, question))
        return;
    ArchiveImportSheet::Outcome outcome;
    if (!Messages::attempt(this, [&] {
            // options() is read again; it matches the last check, since changing a choice reruns
            // the check.
            outcome = ArchiveImportSheet::run(*m_layout, m_rows, options(), m_operator.name);
        }, u"导入失败，未做任何改动："_s))
        return;
    // Emitted before the refused rows are written, so the browser reloads even if that writing
    // fails.
    Q_EMIT employeesChanged();
    QString report = u"职工档案已导入："_s + ArchiveImport::summary(outcome.result) + u"。"_s;
    // The refused workbook is written only when some row was refused. If writing it fails, the
    // import still stands and the report lacks the file line.
    if (outcome.result.refusedInAll() > 0) {
        const QString path = ImportSheet::refusedPath(m_layout->path);
        if (Messages::attempt(this, [&] { ArchiveImportSheet::writeRefused(*m_layout, outcome, path); },
                              u"未导入的行没有写入工作簿："_s))
            report += u"\n未导入的行及错误原因已写入 %1"_s.arg(QDir::toNativeSeparators(path));
    }
    Messages::info(this, u"提示"_s, report);
    // The rows are dropped after importing, so the same rows cannot be imported twice without
    // reading the file again.
    m_rows.clear();
    m_rowsRead = false;
    clearPreview(u"已导入。"_s);
}

void ArchiveImportDialog::writeTemplate()
{
    ImportFiles::writeTemplate(this, u"职工档案导入模板"_s, u"drda.xltx"_s);
}
