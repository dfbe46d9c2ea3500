#pragma once

#include "core/Money.h"
#include "export/ExportError.h"
#include "export/Zip.h"
#include "export/ZipWriter.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

class QTemporaryFile;
class XmlCheck;

// Spreadsheet exports: a new workbook made from a template of xlt/, its first worksheet filled by
// row and column, saved as .xlsx.
namespace Workbook {

// The first worksheet of a workbook made from a template. Rows are written from top to bottom
// and are compressed into the new workbook as they come, so a long export needs little memory and
// no sheet ever lies on disk in the clear. The workbook grows in the program home's private
// temporary folder until saveAs() moves it to its place. The template's rows above the first row
// written stay; from there on its rows give way to the data but lend their cell styles, column by
// column, to the rows written in their place, and its last row to every row after it.
class WorkbookTemplate final {
public:
    // Opens the template: the home's xlt/ copy when there is one, otherwise the built-in one.
    // Throws ExportError when it is missing or no spreadsheet template.
    static std::unique_ptr<WorkbookTemplate> open(const QString& templateName);
    ~WorkbookTemplate();

    // Replaces a placeholder such as {公司名称} in the template's texts; set before the first cell.
    void setPlaceholder(const QString& placeholder, const QString& value);
    // Rows and columns count from 1; a row once left is not written again.
    void setText(int row, int column, const QString& text);
    // The same for text that is UTF-8 already (as the engine hands it over): no detour through UTF-16.
    void setUtf8Text(int row, int column, QByteArrayView text);
    void setNumber(int row, int column, Money amount);

    // Completes the workbook and puts it at `path`, replacing a file there; throws ExportError.
    void saveAs(const QString& path);

private:
    WorkbookTemplate() = default;
    // A cell of the row being written: its value as it goes into the worksheet (a number, or text
    // escaped for XML), kept in the row's texts.
    struct Cell {
        qsizetype offset = 0;
        qsizetype length = 0;
        bool number = false;
        bool keepsBlanks = false; // leading or trailing blanks that must survive
        bool set = false;
    };
    // The markup of each column's cells for rows styled after one template row.
    struct ColumnMarkup {
        QByteArray name;       // A, B, …
        QByteArray text;       // after <c: the style, the inline string's opening
        QByteArray textBlanks; // the same keeping leading and trailing blanks
        QByteArray number;     // the style, <v>
        QByteArray empty;      // the style, />
        // The same four from <c on, for a cell that follows the one before it.
        QByteArray cellText, cellTextBlanks, cellNumber, cellEmpty;
    };
    struct RowMarkup {
        QByteArray rowOpen, rowClose, cellOpen, textClose, numberClose;
        std::vector<ColumnMarkup> columns;
        qsizetype longest = 0; // the most a cell's markup takes, its value aside
        bool checked = false;  // a row of this markup went through the XML check
    };
    Cell& cell(int row, int column);
    RowMarkup& markupFor(int styleRow, std::size_t columns);
    void startRows(int firstRow);
    // A row whose cells come in column order is written straight into m_row8, cell by cell: the
    // cell's markup up to its value, with room for `valueBytes` after it; returns its markup.
    // `m_follows`: the cell follows the one before; otherwise its <c and place are written.
    const ColumnMarkup& beginDirectCell(int column, qsizetype valueBytes);
    // A cell set again or out of order: the row's values move to m_rowTexts and the row is made
    // when it is left.
    void leaveDirectRow();
    void flushRow();
    void write(const QString& xml);
    void writeOtherParts();

    QString m_templateName;
    Zip::Entries m_parts;
    QString m_sheetPart;
    QString m_sheetXml;
    QString m_prefix; // namespace prefix of the sheet's elements, with its colon
    QHash<QString, QString> m_placeholders;

    std::unique_ptr<QTemporaryFile> m_file;
    std::unique_ptr<ZipWriter> m_zip;
    // The worksheet's XML as it is written: all but the rows that repeat a checked row's markup.
    std::shared_ptr<XmlCheck> m_sheetCheck;
    QHash<int, QHash<int, QString>> m_rowStyles; // template row → column → cell style
    int m_lastStyledRow = 0;
    int m_row = 0;
    std::vector<Cell> m_cells;
    QByteArray m_rowTexts;         // the values of the row's cells, back to back; reused
    qsizetype m_rowTextsSize = 0;  // how much of it this row uses
    char* reserveText(qsizetype bytes); // room at the end of the row's texts
    std::unordered_map<int, RowMarkup> m_markup; // by template row
    QByteArray m_row8;                          // the row being written, reused
    bool m_direct = true;                       // the row is being written straight into m_row8
    qsizetype m_row8Size = 0;                   // how much of m_row8 it uses
    int m_lastColumn = 0;                       // the column of its last cell
    bool m_follows = false;                     // the cell being written follows the one before it
    RowMarkup* m_rowMarkup = nullptr;
    std::array<char, 16> m_rowDigits{};
    qsizetype m_rowDigitsSize = 0;
    QString m_tail;
};

// exports/<what> yyyy-MM-dd hhmmss<suffix> in the program home, never the name of an existing file.
QString newExportPath(const QString& what, const QDateTime& now, const QString& suffix = QStringLiteral(".xlsx"));

// Text as XML character data: markup characters escaped, characters XML 1.0 cannot carry as blanks.
QString xmlEscaped(const QString& text);
// The same for UTF-8 bytes, in one pass that also checks them: written at `out` (room for six bytes
// a byte); returns the end of what was written, or nullptr when the bytes are no valid UTF-8.
char* writeXmlEscaped(char* out, QByteArrayView utf8);
// Appends them escaped to `out`, bytes that are no UTF-8 shown as replacement characters.
void appendXmlEscaped(QByteArray& out, QByteArrayView utf8);

QString columnName(int column);
// The column of a cell reference: "C7" → 3.
int columnNumber(QStringView reference);
// The texts of a workbook's shared strings, in their order.
QStringList sharedStrings(const Zip::Entries& parts);

// The content of a template's part, empty when it has none.
QByteArray part(const Zip::Entries& parts, const QString& name);
// The worksheets a template names, in its order: name and part path.
QList<std::pair<QString, QString>> sheetParts(const Zip::Entries& parts);

// Whether a spreadsheet program accepts the worksheet name: 1 to 31 UTF-16 units, none of
// : \ / ? * [ ] or control characters, no half of a surrogate pair, no apostrophe at either end,
// not "History".
bool isValidSheetName(const QString& name);
// A valid worksheet name made from `wanted`: forbidden characters as _, cut on whole characters,
// `fallback` when nothing is left, made unique (ignoring case) against `used` with " (2)" … and
// added to it.
QString sheetName(const QString& wanted, QSet<QString>& used, const QString& fallback);
// Reads a finished workbook as a spreadsheet program would: a readable package, every XML part
// well-formed, every part typed, the worksheets validly and uniquely named and present. Throws
// ExportError saying what is wrong. `checkedWhileWritten`: parts whose XML was checked as they
// were written, not read again.
void verify(const QString& path, const QSet<QString>& checkedWhileWritten = {});

} // namespace Workbook
