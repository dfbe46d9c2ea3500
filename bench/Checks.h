#pragma once

#include "Checksum.h"
#include "core/TextTableModel.h"

#include <QStringList>

#include <functional>

// The program's results read back as the operator gets them, cell by cell, for comparison with
// the engine's rows.
namespace Checks {

// A list as its model shows it: every cell of the first `columns` columns.
Checksum ofRows(const TextTableModel::Rows& rows, int columns);

// A worksheet as the imports read it (the program's own reader of outside workbooks): every row
// below the heading row, found by `headings`, the first `columns` cells of each (a cell beyond
// them that holds anything is a difference); texts as texts, numbers as amounts. `headingRow`, when
// given, receives the heading row's texts.
Checksum ofWorksheet(const QString& path, const QStringList& headings, int columns, QStringList* headingRow = nullptr);
// Every worksheet in the workbook's order: its name as a row of its own, then its rows as above,
// with the columns that `columnsOf(sheetName)` gives.
Checksum ofWorkbook(const QString& path, const QStringList& headings, const std::function<int(const QString&)>& columnsOf);

// A PDF read back with poppler's tools: its number of pages, and the text of one page.
int pdfPages(const QString& path);
QString pdfPageText(const QString& path, int page);

} // namespace Checks
