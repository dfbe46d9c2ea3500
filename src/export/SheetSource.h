#pragma once

#include "export/SheetReader.h"

// Where a SheetReader's rows come from (a worksheet or a CSV file); for the reader only.
namespace Workbook {

class SheetSource {
public:
    virtual ~SheetSource() = default;
    virtual QString sheetName() const = 0;
    // The next row, which may hold no cell: its number and its cells by column (index 0 is
    // column 1; gaps are empty cells); false at the end. Throws ReadError.
    virtual bool nextRow(SheetRow& row) = 0;

    // Headings by column, so a refused cell can be named by its heading. From then on, cells
    // past the last heading are passed over.
    void setHeadings(const QStringList& headings) { m_headings = headings; }
    [[noreturn]] void refuseCell(int row, int column, const QString& reason) const;

protected:
    // Whether a cell of this column is kept (every column until the headings are known).
    bool keeps(int column) const { return m_headings.isEmpty() || column <= m_headings.size(); }
    // The row's cell at `column`, with the cells before it (gaps) as empty ones.
    static SheetCell& cellAt(SheetRow& row, int column);

private:
    QStringList m_headings;
};

} // namespace Workbook
