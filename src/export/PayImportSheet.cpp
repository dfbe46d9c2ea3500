/*
 * Reads a sheet of payroll items for PayImport in two passes over the file. open() finds the
 * heading row and maps 编号, 姓名 and each payroll item name found there to its column. read() opens
 * the file again, finds the same heading row and turns each later row into a Candidate. run()
 * hands those rows to PayImport::apply, and writeRefused() gives ImportSheet the same headings so
 * refused rows can be written out.
 */
#include "export/PayImportSheet.h"

#include "export/ImportSheet.h"
#include "export/SheetReader.h"

using namespace Qt::StringLiterals;

namespace PayImportSheet {

Layout open(const QString& path)
{
    Layout layout;
    layout.path = path;
    layout.headingsToFind = ImportSheet::headingsToFind(path, {}, {u"编号"_s});
    // When no heading list is found with 编号, the search is made again with 姓名, so a sheet keyed by
    // name alone still opens.
    if (layout.headingsToFind.isEmpty())
        layout.headingsToFind = ImportSheet::headingsToFind(path, {}, {u"姓名"_s});
    Workbook::SheetReader reader(path);
    reader.findHeading(layout.headingsToFind);
    layout.numberColumn = reader.columnOf(u"编号"_s);
    layout.nameColumn = reader.columnOf(u"姓名"_s);
    const QStringList& items = PayrollDb::itemNames();
    // Items are keyed by their position in itemNames(), the index read() uses into
    // candidate.items; a column of 0 means the heading is absent.
    for (int i = 0; i < items.size(); ++i)
        if (const int column = reader.columnOf(items.at(i)); column > 0)
            layout.itemColumns.insert(i, column);
    return layout;
}

QString layoutProblem(const Layout& layout)
{
    if (layout.numberColumn == 0 && layout.nameColumn == 0)
        return u"工作表中既没有“编号”列，也没有“姓名”列。"_s;
    if (layout.itemColumns.isEmpty())
        return u"工作表中没有工资项目列（%1）。"_s.arg(PayrollDb::itemNames().join(u"、"_s));
    return {};
}

std::vector<PayImport::Candidate> read(const Layout& layout)
{
    // A fresh reader: findHeading() with the stored list brings it down to the heading row open()
    // found, so read() needs nothing but the layout.
    Workbook::SheetReader reader(layout.path);
    reader.findHeading(layout.headingsToFind);
    std::vector<PayImport::Candidate> rows;
    Workbook::SheetRow row;
    while (reader.readRow(row)) {
        PayImport::Candidate candidate;
        candidate.line = row.number;
        // A cell that cannot be read stops filling this row but keeps it, with its refusal, so its
        // line still reaches the list of refused rows.
        try {
            if (layout.numberColumn > 0)
                candidate.number = row.cell(layout.numberColumn).asText();
            if (layout.nameColumn > 0)
                candidate.name = row.cell(layout.nameColumn).asText();
            for (auto it = layout.itemColumns.cbegin(); it != layout.itemColumns.cend(); ++it)
                candidate.items[std::size_t(it.key())] = row.cell(it.value()).asMoney();
        } catch (const Workbook::ReadError& e) {
            candidate.refusal = e.heading().isEmpty() ? e.reason() : u"“%1”：%2"_s.arg(e.heading(), e.reason());
        }
        rows.push_back(std::move(candidate));
    }
    return rows;
}

Outcome run(const Layout& layout, PayImport::Target target, const QString& month, const QString& operatorName,
            bool skipBad)
{
    // numberColumn > 0 tells apply whether rows carry 编号 or are matched by 姓名.
    return {PayImport::apply(target, month, read(layout), layout.numberColumn > 0, operatorName, skipBad)};
}

void writeRefused(const Layout& layout, const QMap<int, QString>& refused, const QString& path)
{
    ImportSheet::writeRefused(layout.path, {}, layout.headingsToFind, refused, path);
}

} // namespace PayImportSheet
