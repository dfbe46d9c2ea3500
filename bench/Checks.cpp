/*
 * Reads the program's results back as an operator meets them, a list model's cells, a workbook's
 * sheets read the way imports read them, or a PDF through poppler's command-line tools, and feeds
 * each cell into a Checksum. Sheets go through one shared row walk, addRows, which sends every
 * cell to addCell, so worksheet and workbook checks treat cells alike.
 */
#include "Checks.h"

#include "Pairs.h"
#include "export/SheetReader.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace Checks {
namespace {

// Maps a sheet cell to the form the engine's rows are hashed in. An empty cell hashes as an empty
// text, text cells by their raw bytes, and number cells as amounts. A number that asMoney cannot
// read, and any other kind of cell, goes in as notANumber and so agrees with nothing.
void addCell(Checksum& sum, const Workbook::SheetCell& cell)
{
    switch (cell.kind) {
    case Workbook::CellKind::Empty:
        sum.text(QByteArrayView());
        break;
    case Workbook::CellKind::Text:
        sum.text(cell.raw);
        break;
    case Workbook::CellKind::Number:
        if (const std::optional<Money> amount = cell.asMoney())
            sum.number(*amount);
        else
            sum.notANumber(cell.raw);
        break;
    default:
        sum.notANumber(cell.raw);
    }
}

// Walks to the larger of `columns` and the row's own width, so stray cells are caught. With
// columns 3 and a five-cell row, cells 1 to 3 are hashed and cells 4 and 5 add a difference only
// when they hold something. Every row read ends with endRow, even an empty one, so row counts stay
// comparable.
void addRows(Checksum& sum, Workbook::SheetReader& reader, const QStringList& headings, int columns)
{
    reader.findHeading(headings);
    Workbook::SheetRow row;
    while (reader.readRow(row)) {
        for (int column = 1; column <= std::max(columns, int(row.cells.size())); ++column) {
            const Workbook::SheetCell& cell = row.cell(column);
            if (column <= columns)
                addCell(sum, cell);
            else if (!cell.isEmpty())
                sum.notANumber(u"beyond the last column: "_s + cell.raw);
        }
        sum.endRow();
    }
}

} // namespace

// Model columns count from 0 here, while sheet columns above count from 1.
Checksum ofRows(const TextTableModel::Rows& rows, int columns)
{
    Checksum sum;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < columns; ++column)
            sum.text(rows.text(row, column));
        sum.endRow();
    }
    return sum;
}

// The heading texts are taken only after addRows, once findHeading has located the heading row.
Checksum ofWorksheet(const QString& path, const QStringList& headings, int columns, QStringList* headingRow)
{
    Checksum sum;
    Workbook::SheetReader reader(path);
    addRows(sum, reader, headings, columns);
    if (headingRow)
        *headingRow = reader.headings();
    return sum;
}

// Each sheet's name is a row of its own, so a renamed or reordered sheet changes the checksum.
// Each sheet gets a reader built from the first one and its own column count.
Checksum ofWorkbook(const QString& path, const QStringList& headings, const std::function<int(const QString&)>& columnsOf)
{
    Checksum sum;
    Workbook::SheetReader first(path);
    for (const QString& name : first.sheetNames()) {
        sum.text(name);
        sum.endRow();
        Workbook::SheetReader sheet(first, name);
        addRows(sum, sheet, headings, columnsOf(name));
    }
    return sum;
}

// Returns -1 when pdfinfo fails or prints no Pages line. MultilineOption lets ^ match at the start
// of any line of its output.
int pdfPages(const QString& path)
{
    const ChildRun info = runChild(u"/usr/bin/pdfinfo"_s, {path});
    static const QRegularExpression pages(u"^Pages:\\s+(\\d+)"_s, QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pages.match(QString::fromUtf8(info.output));
    return info.succeeded() && match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Asking for the same first and last page gives exactly that page, and "-" sends the text to
// standard output. The result is empty when the tool fails.
QString pdfPageText(const QString& path, int page)
{
    const QString number = QString::number(page);
    const ChildRun text = runChild(u"/usr/bin/pdftotext"_s, {u"-f"_s, number, u"-l"_s, number, path, u"-"_s});
    return text.succeeded() ? QString::fromUtf8(text.output) : QString();
}

} // namespace Checks
