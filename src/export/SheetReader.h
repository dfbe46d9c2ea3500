#pragma once

#include "core/Money.h"
#include "export/ReadError.h"

#include <QDate>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// Reading the rows of a sheet that comes from outside: a worksheet of an .xlsx workbook (written
// by any spreadsheet program, or by this program's exports) or a CSV file, row by row, so a long
// file never sits whole in memory.
namespace Workbook {

enum class CellKind { Empty, Text, Number, Boolean, Date, Error };

// One cell as the sheet holds it. The as…() conversions refuse what the column cannot take with a
// ReadError that names the cell's row and heading.
struct SheetCell {
    int row = 0;    // as the spreadsheet program numbers it
    int column = 0; // from 1
    QString heading;
    CellKind kind = CellKind::Empty;
    // As stored: the text; the number as written ("1.10101E+17"); 1 or 0; a date's serial
    // number; an error's code (#N/A), or nothing for a formula that was never calculated.
    QString raw;
    // The day a date names, and the day a number would name as a date serial; invalid where
    // there is none (serial 60 of the 1900 system names 1900-02-29, which never was).
    QDate date;

    bool isEmpty() const { return kind == CellKind::Empty; }
    // What a spreadsheet program shows: numbers with up to 15 significant digits, dates as
    // yyyy-MM-dd, TRUE or FALSE.
    QString text() const;
    // For columns that must hold text (identity and account numbers, staff numbers): the text
    // without blanks around it. Refuses a number that has lost digits (more than 15 significant
    // digits, or written with an exponent such as 1.10101E+17), which must be stored as text.
    QString asText() const;
    // A date cell, a date serial, or text in the forms the employee editor accepts
    // ("2007-1-9", "2007/1/9", "2007.1.9", "20070109", "2007年1月9日"); invalid when empty.
    QDate asDate() const;
    // An amount: a number (rounded to the cent as the sheet shows it) or text such as
    // "1,234.50"; nothing when empty.
    std::optional<Money> asMoney() const;

    // "“身份证号”", or the column's letters where there is no heading.
    QString place() const;
    [[noreturn]] void refuse(const QString& reason) const;
};

struct SheetRow {
    int number = 0;
    // From column 1, at least as many as there are headings.
    std::vector<SheetCell> cells;
    // The cell of a column counted from 1; an empty cell past the last one (and for column 0).
    const SheetCell& cell(int column) const;
};

class SheetSource;
class XlsxWorkbook;

// The rows of one sheet, top to bottom. Typical use:
//     SheetReader reader(path);                       // the first visible worksheet, or a CSV file
//     reader.findHeading({u"编号"_s, u"姓名"_s});      // passes over the title rows above
//     const int idColumn = reader.columnOf(u"身份证号"_s);
//     SheetRow row;
//     while (reader.readRow(row))
//         employee.idNumber = row.cell(idColumn).asText();  // may throw ReadError naming the cell
// Every constructor and read throws ReadError with a message for the operator when the file is
// not a workbook, is damaged, password-protected, too large or hostile (zip bombs, XML with a
// DTD); CSV files may be UTF-8 (with or without BOM), GB18030 or UTF-16 with BOM.
class SheetReader final {
    Q_DISABLE_COPY_MOVE(SheetReader)
public:
    // The named worksheet, or when `sheetName` is empty the workbook's first visible worksheet.
    explicit SheetReader(const QString& path, const QString& sheetName = {}, const ReadLimits& limits = {});
    // Another worksheet of the same workbook, sharing what is read once (its texts, its styles).
    SheetReader(const SheetReader& sibling, const QString& sheetName);
    ~SheetReader();

    // The worksheets of the file in the workbook's order (a CSV file: one, named after the file).
    QStringList sheetNames() const;
    QString sheetName() const;

    // Reads down to the heading row, the first row that holds every expected heading (blanks,
    // line breaks and full-width forms aside); with none expected, the first row holding anything.
    // Title rows above it are passed over. Looks at most `searchRows` rows that hold anything.
    // Rows read after it have no cells past its last heading.
    void findHeading(const QStringList& expected = {}, int searchRows = 50);
    int headingRow() const { return m_headingRow; }
    // The heading row's texts by column (index 0 is column 1), empty where a column has none.
    const QStringList& headings() const { return m_headings; }
    // The column (from 1) under the heading, compared as findHeading() does; 0 when none.
    int columnOf(const QString& heading) const;

    // The next row that holds anything; false at the end of the sheet.
    bool readRow(SheetRow& row);

    // How findHeading() compares headings: without blanks, full-width forms as ASCII, any case.
    static QString headingKey(const QString& text);

private:
    void openSource(const QString& sheetName);

    QString m_fileName;
    std::shared_ptr<XlsxWorkbook> m_workbook; // null for CSV
    std::unique_ptr<SheetSource> m_source;
    QStringList m_headings;
    int m_headingRow = 0;
    SheetRow m_scratch;
};

} // namespace Workbook
