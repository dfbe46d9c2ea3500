#include "export/ArchiveImportSheet.h"

#include "export/ImportSheet.h"
#include "export/SheetReader.h"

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

std::vector<ArchiveImport::Candidate> read(const Layout& layout)
{
    Workbook::SheetReader reader(layout.path, layout.sheetName);
    reader.findHeading(layout.headingsToFind);
    const auto& fields = ArchiveDb::employeeFields();
    std::vector<ArchiveImport::Candidate> rows;
    Workbook::SheetRow row;
    while (reader.readRow(row)) {
        ArchiveImport::Candidate candidate;
        candidate.line = row.number;
        for (auto it = layout.columns.cbegin(); it != layout.columns.cend(); ++it) {
            const Workbook::SheetCell& cell = row.cell(it.value());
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
        rows.push_back(std::move(candidate));
    }
    return rows;
}

Outcome run(const Layout& layout, const ArchiveImport::Options& options, const QString& operatorName)
{
    const std::vector<ArchiveImport::Candidate> rows = read(layout);
    return collect(rows, ArchiveImport::apply(rows, layout.fields(), options, operatorName));
}

Outcome collect(const std::vector<ArchiveImport::Candidate>& rows, ArchiveImport::Result result)
{
    Outcome outcome;
    outcome.result = std::move(result);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        outcome.lines.push_back(rows[i].line);
        const ArchiveImport::Verdict& verdict = outcome.result.plan.verdicts[i];
        if (verdict.outcome == ArchiveImport::Outcome::Refuse)
            outcome.refused.insert(rows[i].line, verdict.reason);
        else if (!verdict.warnings.isEmpty())
            outcome.warnings.insert(rows[i].line, verdict.warnings);
    }
    return outcome;
}

void writeRefused(const Layout& layout, const Outcome& outcome, const QString& path)
{
    ImportSheet::writeRefused(layout.path, layout.sheetName, layout.headingsToFind, outcome.refused, path);
}

} // namespace ArchiveImportSheet
