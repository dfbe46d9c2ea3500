/*
 * Reads an archive import workbook and drives ArchiveImport over it. open finds the employee
 * sheet's heading row and column map, plus any family, resume and honours sheets. read and run
 * pull rows through CandidateSource and EntrySource, which open the file only on the first pull,
 * so reading happens inside ArchiveImport's work. Refusals and warnings are gathered by line into
 * an Outcome, and writeRefused hands them to ImportSheet to write out.
 */
#include "export/ArchiveImportSheet.h"

#include "export/ImportSheet.h"
#include "export/SheetReader.h"

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace ArchiveImportSheet {

Layout open(const QString& path, const QString& sheetName)
{
    Layout layout;
    layout.path = path;
    layout.sheetName = sheetName;
    layout.headingsToFind = ImportSheet::headingsToFind(path, sheetName, {u"编号"_s, u"姓名"_s});
    // A sheet whose 编号 goes by another name (mapped by the clerk) still has its 姓名.
    if (layout.headingsToFind.isEmpty())
        layout.headingsToFind = ImportSheet::headingsToFind(path, sheetName, {u"姓名"_s});
    Workbook::SheetReader reader(path, sheetName);
    reader.findHeading(layout.headingsToFind);
    layout.headingRow = reader.headingRow();
    layout.headings = reader.headings();
    const auto& fields = ArchiveDb::employeeFields();
    // Only fields up to ArchiveImport::kCreator are mapped, and a column of 0 means the heading
    // was not found.
    for (int field = 0; field <= ArchiveImport::kCreator; ++field)
        if (const int column = reader.columnOf(fields.at(field).column); column > 0)
            layout.columns.insert(field, column);

    const QString employeesSheet = reader.sheetName();
    const QStringList sheets = reader.sheetNames();
    // Each of the three kinds takes the first other sheet whose heading key matches one of its
    // names; a kind with no such sheet is left out.
    for (const SubRecordKind* kind : {&SubRecordKind::family(), &SubRecordKind::resume(), &SubRecordKind::honours()}) {
        QStringList keys;
        for (const QString& name : entrySheetNames(*kind))
            keys << Workbook::SheetReader::headingKey(name);
        const auto found = std::find_if(sheets.cbegin(), sheets.cend(), [&](const QString& name) {
            // The employee sheet is excluded, so it is never also read as an entry sheet.
            return name != employeesSheet && keys.contains(Workbook::SheetReader::headingKey(name));
        });
        if (found == sheets.cend())
            continue;
        EntryLayout entries;
        entries.kind = kind;
        entries.sheetName = *found;
        entries.headingsToFind = ImportSheet::headingsToFind(path, *found, {u"编号"_s});
        // An entry sheet without a 编号 heading is still listed, without columns, so layoutProblem
        // can refuse the import for it.
        if (!entries.headingsToFind.isEmpty()) {
            Workbook::SheetReader sheet(reader, *found);
            sheet.findHeading(entries.headingsToFind);
            entries.numberColumn = sheet.columnOf(u"编号"_s);
            for (int i = 0; i < kind->fields.size(); ++i)
                if (const int column = sheet.columnOf(kind->fields.at(i).heading); column > 0)
                    entries.columns.insert(i, column);
        }
        layout.entrySheets << entries;
    }
    return layout;
}

QStringList entrySheetNames(const SubRecordKind& kind)
{
    // Family matches only its title; resume also matches 简历.
    switch (kind.id) {
    case SubRecordKind::Id::Family:
        return {kind.title};
    case SubRecordKind::Id::Resume:
        return {kind.title, u"简历"_s};
    case SubRecordKind::Id::Honours:
        break;
    }
    // Honours breaks out of the switch to this return, which also adds 荣誉.
    return {kind.title, u"荣誉"_s};
}

QString layoutProblem(const Layout& layout)
{
    // Only number columns are checked here: the employee sheet's and each entry sheet's.
    if (!layout.columns.contains(ArchiveImport::kNumber))
        return u"工作表中没有“编号”列，请在列对应中指定哪一列是编号。"_s;
    for (const EntryLayout& entries : layout.entrySheets)
        if (entries.numberColumn == 0)
            return u"工作表“%1”中没有“编号”列，无法知道各行属于哪个职工。"_s.arg(entries.sheetName);
    return {};
}

namespace {

// A cell's text (a date as yyyy-MM-dd); a cell that cannot be read refuses its row, the first
// such cell naming the reason.
// yyyy-MM-dd, as the archive stores a day; without QDate::toString's general formatting, which
// costs more than reading the cell.
QString isoDate(QDate date)
{
    // An invalid or empty date gives an empty value.
    if (!date.isValid())
        return {};
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    // Years outside four digits go through Qt's ISO form, since the fixed ten-character layout
    // assumes four.
    if (year < 1000 || year > 9999)
        return date.toString(Qt::ISODate);
    QString text(10, u'-');
    QChar* out = text.data();
    // Digits fill from position 3 downward; for example, 2024-03-07 writes 2,0,2,4, then 0,3 at
    // 5–6 and 0,7 at 8–9, between the preset dashes.
    for (int at = 3; at >= 0; --at, year /= 10)
        out[at] = QChar(u'0' + year % 10);
    out[5] = QChar(u'0' + month / 10);
    out[6] = QChar(u'0' + month % 10);
    out[8] = QChar(u'0' + day / 10);
    out[9] = QChar(u'0' + day % 10);
    return text;
}

void readCell(const Workbook::SheetCell& cell, const QString& heading, bool isDate, QString& value, QString& refusal)
{
    try {
        // On a ReadError no assignment happens, so value keeps what it had, and only the first
        // refusal reason in a row is kept.
        if (isDate) {
            value = isoDate(cell.asDate());
        } else {
            value = cell.asText();
        }
    } catch (const Workbook::ReadError& e) {
        if (refusal.isEmpty())
            refusal = u"“%1”：%2"_s.arg(heading, e.reason());
    }
}

// The sheet's rows as candidates, one at a time.
class CandidateSource {
public:
    // The constructor opens the file and moves to the heading, so constructing this source already
    // reads the workbook.
    explicit CandidateSource(const Layout& layout) : m_layout(layout), m_reader(layout.path, layout.sheetName)
    {
        m_reader.findHeading(layout.headingsToFind);
    }

    bool next(ArchiveImport::Candidate& candidate)
    {
        if (!m_reader.readRow(m_row))
            return false;
        const auto& fields = ArchiveDb::employeeFields();
        // Resetting the candidate clears the previous row's fields and refusal, because the same
        // object is reused for each row.
        candidate = {};
        candidate.line = m_row.number;
        // Each mapped field is read into its Employee member through a member pointer, with the
        // field's column name as the heading in any refusal.
        for (auto it = m_layout.columns.cbegin(); it != m_layout.columns.cend(); ++it)
            readCell(m_row.cell(it.value()), fields.at(it.key()).column, ArchiveImport::isDateField(it.key()),
                     candidate.employee.*fields.at(it.key()).member, candidate.refusal);
        return true;
    }

private:
    // Holds the layout by reference, so the layout must outlive the source.
    const Layout& m_layout;
    Workbook::SheetReader m_reader;
    Workbook::SheetRow m_row;
};

// A further sheet's rows as entries, one at a time.
class EntrySource {
public:
    EntrySource(const Layout& layout, const EntryLayout& entries)
        : m_entries(entries), m_reader(layout.path, entries.sheetName)
    {
        m_reader.findHeading(entries.headingsToFind);
    }

    bool next(ArchiveImport::EntryCandidate& candidate)
    {
        if (!m_reader.readRow(m_row))
            return false;
        candidate = {};
        candidate.line = m_row.number;
        // The number is read as text even where it looks like a date.
        readCell(m_row.cell(m_entries.numberColumn), u"编号"_s, false, candidate.number, candidate.refusal);
        for (auto it = m_entries.columns.cbegin(); it != m_entries.columns.cend(); ++it) {
            const SubRecordField& field = m_entries.kind->fields.at(it.key());
            readCell(m_row.cell(it.value()), field.heading, field.isDate, candidate.entry.*field.value, candidate.refusal);
        }
        return true;
    }

private:
    const EntryLayout& m_entries;
    Workbook::SheetReader m_reader;
    Workbook::SheetRow m_row;
};

// Hears a further sheet's refused row: the sheet's name, the row and why.
using EntryRefused = std::function<void(const QString&, const ArchiveImport::EntryCandidate&, const QString&)>;

std::vector<ArchiveImport::EntrySheet> entrySheets(const Layout& layout, const EntryRefused& refused,
                                                   std::vector<std::unique_ptr<EntrySource>>& sources)
{
    std::vector<ArchiveImport::EntrySheet> sheets;
    // sources is sized once before the lambdas take references to its slots, so it must not grow
    // later and must outlive the returned sheets.
    sources.resize(std::size_t(layout.entrySheets.size()));
    for (qsizetype i = 0; i < layout.entrySheets.size(); ++i) {
        const EntryLayout& entries = layout.entrySheets.at(i);
        ArchiveImport::EntrySheet sheet;
        sheet.kind = entries.kind;
        // The lambda captures layout, entries and its own slot by reference, and creates the
        // EntrySource only on the first call.
        sheet.next = [&layout, &entries, &source = sources[std::size_t(i)]](ArchiveImport::EntryCandidate& row) {
            if (!source)
                source = std::make_unique<EntrySource>(layout, entries); // inside the transaction
            return source->next(row);
        };
        // The sheet's name is captured by value, so refusals name their sheet after open's layout
        // is gone.
        sheet.refused = [&refused, name = entries.sheetName](const ArchiveImport::EntryCandidate& row,
                                                             const QString& why) { refused(name, row, why); };
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

EntryRefused noteIn(Outcome& outcome)
{
    return [&outcome](const QString& sheet, const ArchiveImport::EntryCandidate& row, const QString& why) {
        // Refusals are grouped by sheet name, then keyed by the row's line.
        outcome.refusedEntries[sheet].insert(row.line, why);
    };
}

void note(Outcome& outcome, const ArchiveImport::Candidate& row, const ArchiveImport::Verdict& verdict)
{
    // A refused row keeps only its reason; warnings are recorded only for rows that were not
    // refused.
    if (verdict.outcome == ArchiveImport::Outcome::Refuse)
        outcome.refused.insert(row.line, verdict.reason);
    else if (!verdict.warnings.isEmpty())
        outcome.warnings.insert(row.line, verdict.warnings);
}

} // namespace

std::vector<ArchiveImport::Candidate> read(const Layout& layout)
{
    // Reads every row into memory without applying anything; the second run overload can apply
    // them later.
    CandidateSource source(layout);
    std::vector<ArchiveImport::Candidate> rows;
    for (ArchiveImport::Candidate candidate; source.next(candidate);)
        rows.push_back(std::move(candidate));
    return rows;
}

Outcome run(const Layout& layout, const ArchiveImport::Options& options, const QString& operatorName)
{
    Outcome outcome;
    // The optional keeps the reader unopened until apply asks for the first row.
    std::optional<CandidateSource> source;
    // entrySources must live through the whole apply call, since the entry sheets' callbacks refer
    // into it.
    std::vector<std::unique_ptr<EntrySource>> entrySources;
    const EntryRefused refused = noteIn(outcome);
    // apply pulls candidates through the first callback and reports each verdict to note as it
    // goes.
    outcome.result = ArchiveImport::apply(
        [&](ArchiveImport::Candidate& row) {
            if (!source)
                source.emplace(layout); // read inside the transaction: a damaged file undoes it all
            return source->next(row);
        },
        layout.fields(), options, operatorName,
        [&](const ArchiveImport::Candidate& row, const ArchiveImport::Verdict& verdict) { note(outcome, row, verdict); },
        entrySheets(layout, refused, entrySources));
    return outcome;
}

Outcome run(const Layout& layout, const std::vector<ArchiveImport::Candidate>& rows,
            const ArchiveImport::Options& options, const QString& operatorName)
{
    Outcome outcome;
    std::vector<std::unique_ptr<EntrySource>> entrySources;
    const EntryRefused refused = noteIn(outcome);
    // With the rows already read, verdicts come back in plan order and are noted afterwards,
    // verdict i matching rows[i].
    outcome.result =
        ArchiveImport::apply(rows, layout.fields(), options, operatorName, entrySheets(layout, refused, entrySources));
    for (std::size_t i = 0; i < rows.size(); ++i)
        note(outcome, rows[i], outcome.result.plan.verdicts[i]);
    return outcome;
}

QList<EntryRefusal> checkEntries(const Layout& layout, const std::vector<ArchiveImport::Candidate>& rows,
                                 const ArchiveImport::Plan& plan)
{
    QList<EntryRefusal> refusals;
    std::vector<std::unique_ptr<EntrySource>> entrySources;
    const EntryRefused refused = [&refusals](const QString& sheet, const ArchiveImport::EntryCandidate& row,
                                             const QString& why) {
        refusals.append({sheet, row.line, row.number, why});
    };
    // Checks the entry sheets against the rows and plan, collecting each refusal with its sheet,
    // line and number instead of filling an Outcome.
    ArchiveImport::checkEntries(rows, plan, entrySheets(layout, refused, entrySources));
    return refusals;
}

void writeRefused(const Layout& layout, const Outcome& outcome, const QString& path)
{
    // The employee sheet comes first, then each entry sheet that has refusals, in layout order.
    QList<ImportSheet::RefusedRows> sheets{{layout.sheetName, layout.headingsToFind, outcome.refused}};
    for (const EntryLayout& entries : layout.entrySheets)
        if (const auto rows = outcome.refusedEntries.constFind(entries.sheetName); rows != outcome.refusedEntries.cend())
            sheets.append({entries.sheetName, entries.headingsToFind, *rows});
    ImportSheet::writeRefused(layout.path, sheets, path);
}

} // namespace ArchiveImportSheet
