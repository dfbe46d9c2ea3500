#include "export/ArchiveImportSheet.h"

#include "export/ImportSheet.h"
#include "export/SheetReader.h"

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
    for (int field = 0; field <= ArchiveImport::kCreator; ++field)
        if (const int column = reader.columnOf(fields.at(field).column); column > 0)
            layout.columns.insert(field, column);
    return layout;
}

QString layoutProblem(const Layout& layout)
{
    if (!layout.columns.contains(ArchiveImport::kNumber))
        return u"工作表中没有“编号”列，请在列对应中指定哪一列是编号。"_s;
    return {};
}

namespace {

// The sheet's rows as candidates, one at a time.
class CandidateSource {
public:
    explicit CandidateSource(const Layout& layout) : m_layout(layout), m_reader(layout.path, layout.sheetName)
    {
        m_reader.findHeading(layout.headingsToFind);
    }

    bool next(ArchiveImport::Candidate& candidate)
    {
        if (!m_reader.readRow(m_row))
            return false;
        const auto& fields = ArchiveDb::employeeFields();
        candidate = {};
        candidate.line = m_row.number;
        for (auto it = m_layout.columns.cbegin(); it != m_layout.columns.cend(); ++it) {
            const Workbook::SheetCell& cell = m_row.cell(it.value());
            QString& value = candidate.employee.*fields.at(it.key()).member;
            try {
                if (ArchiveImport::isDateField(it.key())) {
                    const QDate date = cell.asDate();
                    value = date.isValid() ? date.toString(Qt::ISODate) : QString();
                } else {
                    value = cell.asText();
                }
            } catch (const Workbook::ReadError& e) {
                if (candidate.refusal.isEmpty())
                    candidate.refusal = u"“%1”：%2"_s.arg(fields.at(it.key()).column, e.reason());
            }
        }
        return true;
    }

private:
    const Layout& m_layout;
    Workbook::SheetReader m_reader;
    Workbook::SheetRow m_row;
};

void note(Outcome& outcome, const ArchiveImport::Candidate& row, const ArchiveImport::Verdict& verdict)
{
    if (verdict.outcome == ArchiveImport::Outcome::Refuse)
        outcome.refused.insert(row.line, verdict.reason);
    else if (!verdict.warnings.isEmpty())
        outcome.warnings.insert(row.line, verdict.warnings);
}

} // namespace

std::vector<ArchiveImport::Candidate> read(const Layout& layout)
{
    CandidateSource source(layout);
    std::vector<ArchiveImport::Candidate> rows;
    for (ArchiveImport::Candidate candidate; source.next(candidate);)
        rows.push_back(std::move(candidate));
    return rows;
}

Outcome run(const Layout& layout, const ArchiveImport::Options& options, const QString& operatorName)
{
    Outcome outcome;
    std::optional<CandidateSource> source;
    outcome.result = ArchiveImport::apply(
        [&](ArchiveImport::Candidate& row) {
            if (!source)
                source.emplace(layout); // read inside the transaction: a damaged file undoes it all
            return source->next(row);
        },
        layout.fields(), options, operatorName,
        [&](const ArchiveImport::Candidate& row, const ArchiveImport::Verdict& verdict) { note(outcome, row, verdict); });
    return outcome;
}

Outcome collect(const std::vector<ArchiveImport::Candidate>& rows, ArchiveImport::Result result)
{
    Outcome outcome;
    outcome.result = std::move(result);
    for (std::size_t i = 0; i < rows.size(); ++i)
        note(outcome, rows[i], outcome.result.plan.verdicts[i]);
    return outcome;
}

void writeRefused(const Layout& layout, const Outcome& outcome, const QString& path)
{
    ImportSheet::writeRefused(layout.path, layout.sheetName, layout.headingsToFind, outcome.refused, path);
}

} // namespace ArchiveImportSheet
