/*
 * Reads .xlsx workbooks for import. The constructor follows the package's relationships from
 * _rels/.rels to the workbook part and lists its worksheets with their part paths and hidden
 * state. It then loads, from the workbook's own relationships, which cell formats show dates and
 * the shared strings. openSheet() hands out an XlsxSheet that shares ownership of the workbook and
 * pulls one row at a time from the worksheet's XML through an XmlScanner, turning each kept cell
 * into a SheetCell of a kind: text, number, date, boolean or error. Malformed or oversized content
 * ends the read with a ReadError, or through refuseCell() with the row, column and heading of the
 * cell at fault.
 */
#include "export/XlsxWorkbook.h"

#include "export/XmlScanner.h"

#include <QDir>
#include <QHash>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace Workbook {
namespace {

// The highest column and row a worksheet can have; references beyond them are refused as
// malformed.
constexpr int kMaxColumn = 16384; // XFD
constexpr int kMaxRow = 1048576;

using Token = XmlScanner::Token;

struct Relationship {
    QString type;
    QString target; // the part's name in the archive
};

// Where a relationship of `source` points: relative to the source's folder, or from the root.
QString resolvePart(const QString& source, const QString& target)
{
    // Targets may be percent-encoded. A leading slash counts from the package root, so
    // "/xl/styles.xml" becomes "xl/styles.xml". Otherwise the source's folder is put in front and
    // cleanPath resolves "..": source "xl/workbook.xml" with "worksheets/sheet1.xml" gives
    // "xl/worksheets/sheet1.xml".
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    if (decoded.startsWith(u'/'))
        return decoded.mid(1);
    const qsizetype slash = source.lastIndexOf(u'/');
    return QDir::cleanPath(slash < 0 ? decoded : source.left(slash + 1) + decoded);
}

// The relationships of a part (of the package itself when `source` is empty), by id.
QHash<QString, Relationship> relationships(const ZipReader& zip, const QString& source)
{
    // For "xl/workbook.xml" the relationships are in "xl/_rels/workbook.xml.rels"; an empty source
    // gives the package's own "_rels/.rels".
    const qsizetype slash = source.lastIndexOf(u'/');
    const QString relsPart = source.isEmpty()
                                 ? u"_rels/.rels"_s
                                 : source.left(slash + 1) + u"_rels/"_s + source.mid(slash + 1) + u".rels"_s;
    QHash<QString, Relationship> found;
    // A part without relationships yields an empty map, not an error.
    if (!zip.contains(relsPart))
        return found;
    XmlScanner xml(zip, relsPart);
    for (auto token = xml.next(); token != Token::EndDocument; token = xml.next()) {
        if (token != Token::StartElement || !xml.isNamed("Relationship"))
            continue;
        // External targets are no parts of the archive, so they are left out.
        if (xml.attribute("TargetMode") == u"External"_s)
            continue;
        // A later relationship with the same Id replaces an earlier one.
        found.insert(xml.attribute("Id"), {xml.attribute("Type"), resolvePart(source, xml.attribute("Target"))});
    }
    return found;
}

// Whether a number format shows a date: it has a day or year, or months without hours or
// seconds; quoted text, escapes and [colour] or [$-804] sections aside.
bool isDateFormat(const QString& code)
{
    // Collects the format's letters in lower case, leaving out whatever is shown literally and
    // every bracketed section, then judges by those letters alone.
    QString letters;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u';')
            break; // the format of positive numbers is enough
        if (c == u'"') {
            const qsizetype close = code.indexOf(u'"', i + 1);
            i = close < 0 ? code.size() : close;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i + 1);
            i = close < 0 ? code.size() : close;
        } else {
            letters += c.toLower();
        }
    }
    if (letters == u"general"_s)
        return false;
    // "yyyy-mm-dd" is a date by its y and "mmm" by its months; "h:mm" and "mm:ss" are not, their m
    // being minutes; "0.00" has no letters and is no date.
    const bool day = letters.contains(u'y') || letters.contains(u'd');
    return day || (letters.contains(u'm') && !letters.contains(u'h') && !letters.contains(u's'));
}

bool isBuiltInDateFormat(int id)
{
    // 14–17 and 22 everywhere; 27–31, 36 and 50–58 in East Asian versions (年月日 forms).
    return (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 58);
}

// The day a date serial names. The 1900 system counts 1900-02-29, which never was (serial 60),
// as spreadsheet programs always have; the 1904 system counts from 1904-01-01.
QDate dateOfSerial(double serial, bool dates1904)
{
    // The negated comparison also refuses NaN; negative serials and those past the last allowed
    // day give an invalid QDate.
    if (!(serial >= 0) || serial >= 2958466) // 9999-12-31
        return {};
    // Only whole days count; the fraction is the time of day.
    const qint64 day = qint64(std::floor(serial));
    if (dates1904)
        return QDate(1904, 1, 1).addDays(day);
    // Serial 0 and the day that never was (60) name no real day and give an invalid date.
    if (day == 0 || day == 60)
        return {};
    // Below 60 the count starts at 1899-12-31, so 1 is 1900-01-01 and 59 is 1900-02-28; from 61
    // on, the base moves one day back to step over serial 60, so 61 is 1900-03-01.
    return day < 60 ? QDate(1899, 12, 31).addDays(day) : QDate(1899, 12, 30).addDays(day);
}

// A row or cell number as written: digits only; -1 when there are none or too many.
int parseNumber(QByteArrayView digits)
{
    // Nine digits at most keep the value below 1,000,000,000, so the int cannot overflow.
    if (digits.isEmpty() || digits.size() > 9)
        return -1;
    int number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

// "BC12" → column 55 and row 12 (0 where the reference has none); column 0 when malformed.
std::pair<int, int> parseReference(QByteArrayView reference)
{
    int column = 0;
    qsizetype i = 0;
    // Letters are base-26 digits with A as 1: "BC" gives 2·26 + 3 = 55.
    for (; i < reference.size(); ++i) {
        const char c = reference.at(i);
        const char upper = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
        if (upper < 'A' || upper > 'Z')
            break;
        column = column * 26 + (upper - 'A' + 1);
        // Checked inside the loop, so a long run of letters is refused before it can overflow.
        if (column > kMaxColumn)
            return {0, 0};
    }
    // Whatever follows the letters must be all digits: "A1B" fails parseNumber and is refused
    // whole; "12" with no letters gives column 0, which callers treat as malformed.
    const int row = i < reference.size() ? parseNumber(reference.sliced(i)) : 0;
    if (row < 0 || row > kMaxRow)
        return {0, 0};
    return {column, row};
}

enum class CellType { Number, Shared, Inline, Formula, Boolean, Error, Date, Unknown };

CellType cellType(QByteArrayView type)
{
    // A cell without a t attribute holds a number; "str" is the text result of a formula and is
    // read as text.
    if (type.isEmpty() || equals(type, "n"))
        return CellType::Number;
    if (equals(type, "s"))
        return CellType::Shared;
    if (equals(type, "inlineStr"))
        return CellType::Inline;
    if (equals(type, "str"))
        return CellType::Formula;
    if (equals(type, "b"))
        return CellType::Boolean;
    if (equals(type, "e"))
        return CellType::Error;
    if (equals(type, "d"))
        return CellType::Date;
    return CellType::Unknown;
}

// One worksheet, streamed row by row.
class XlsxSheet final : public SheetSource {
public:
    // m_workbook is declared before m_xml, so it is already set when m_xml opens the part through
    // its zip; the shared ownership keeps that zip alive while rows are read.
    XlsxSheet(std::shared_ptr<const XlsxWorkbook> workbook, QString name, const QString& part)
        : m_workbook(std::move(workbook)), m_name(std::move(name)), m_xml(m_workbook->zip(), part),
          m_maxChars(m_workbook->zip().limits().cellChars)
    {
    }
    QString sheetName() const override { return m_name; }

    // Returns true with `row` filled for each <row> element in document order, and false once the
    // sheet data has ended.
    bool nextRow(SheetRow& row) override
    {
        row.number = 0;
        // The cells are emptied where they are, so their strings' places serve the next row.
        for (SheetCell& cell : row.cells)
            empty(cell);
        // Until <sheetData> opens, start elements are entered rather than skipped, so the scanner
        // walks down to it; inside it, anything other than a row is skipped whole.
        while (!m_ended) {
            const Token token = m_xml.next();
            if (token == Token::EndDocument) {
                m_ended = true;
            } else if (token == Token::EndElement && m_inData && m_xml.isNamed("sheetData")) {
                m_ended = true; // what follows (merged cells, print settings) is not needed
            } else if (token == Token::StartElement && !m_inData) {
                m_inData = m_xml.isNamed("sheetData");
            } else if (token == Token::StartElement && m_xml.isNamed("row")) {
                readRow(row);
                return true;
            } else if (token == Token::StartElement) {
                m_xml.skipElement();
            }
        }
        return false;
    }

private:
    enum class Found { Nothing, Value, InlineText }; // what a cell holds: its last <v> or <is>

    void readRow(SheetRow& row)
    {
        // A row without its number follows the one before; so does a cell without its place.
        const QByteArrayView number = m_xml.attribute("r", m_scratch);
        bool numbered = !number.isEmpty();
        if (numbered) {
            row.number = parseNumber(number);
            // Row numbers outside 1 to kMaxRow are reported to the scanner as damage, including
            // the -1 of a malformed one.
            if (row.number < 1 || row.number > kMaxRow)
                m_xml.damaged(u"行号“%1”无效"_s.arg(QString::fromUtf8(number)));
        } else {
            // A row without r follows the last row read, so the first such row of a sheet is row
            // 1.
            row.number = m_lastRow + 1;
        }
        int column = 0;
        int width = 0; // the last column kept
        while (m_xml.nextChild()) {
            if (!m_xml.isNamed("c")) {
                m_xml.skipElement();
                continue;
            }
            // The attributes last only until the cell's content is read.
            const QByteArrayView reference = m_xml.attribute("r", m_scratch);
            // Without r, a cell takes the column after the previous one, so the first unplaced
            // cell is column 1.
            if (reference.isEmpty()) {
                ++column;
            } else {
                const auto [referencedColumn, referencedRow] = parseReference(reference);
                if (referencedColumn == 0)
                    refuseCell(row.number, column + 1,
                               u"单元格位置“%1”无效，工作簿已损坏。"_s.arg(QString::fromUtf8(reference)));
                column = referencedColumn;
                // A row with no r of its own takes its number from the first cell reference that
                // has one: <row><c r="B7"> reads as row 7.
                if (!numbered && referencedRow > 0) {
                    row.number = referencedRow;
                    numbered = true;
                }
            }
            if (column > kMaxColumn)
                refuseCell(row.number, kMaxColumn, u"单元格超出了工作表的最后一列，工作簿已损坏。"_s);
            // Columns that keeps() rejects are skipped unread, so they are not parsed and do not
            // widen the row.
            if (!keeps(column)) {
                m_xml.skipElement();
                continue;
            }
            const QByteArrayView type = m_xml.attribute("t", m_scratch);
            const CellType kind = cellType(type);
            if (kind == CellType::Unknown)
                refuseCell(row.number, column, u"单元格类型“%1”无法识别，工作簿已损坏。"_s.arg(QString::fromUtf8(type)));
            // A missing or malformed s attribute parses as -1 and falls back to style 0.
            readCell(row, column, kind, std::max(parseNumber(m_xml.attribute("s", m_scratch)), 0));
            width = std::max(width, column);
        }
        // Drops cells left over from a longer previous row, so the row ends at its last kept
        // column; the cells before it were emptied by nextRow().
        if (row.cells.size() > std::size_t(width))
            row.cells.resize(std::size_t(width));
        m_lastRow = row.number;
    }

    void readCell(SheetRow& row, int column, CellType type, int style)
    {
        // Only the last <v> or <is> of a cell counts; an <f> is only noted, so an uncalculated
        // formula can be told from an empty cell.
        Found last = Found::Nothing;
        bool hasFormula = false;
        while (m_xml.nextChild()) {
            const QByteArrayView name = m_xml.name();
            if (equals(name, "v")) {
                m_value.clear();
                // A UTF-16 unit takes at most three UTF-8 bytes, so the byte limit is three times
                // the character limit.
                if (!m_xml.appendText(m_value, m_maxChars * 3))
                    refuseTooLong(row.number, column);
                last = Found::Value;
            } else if (equals(name, "is")) {
                const std::optional<QString> text = m_xml.richText(m_maxChars);
                // refuseTooLong() is declared not to return, so *text below is reached only with a
                // text.
                if (!text)
                    refuseTooLong(row.number, column);
                m_inline = *text;
                last = Found::InlineText;
            } else {
                hasFormula = hasFormula || equals(name, "f");
                m_xml.skipElement();
            }
        }
        SheetCell& cell = cellAt(row, column);
        empty(cell);
        // A library may write an empty <v/>; a formula whose result was never calculated and saved
        // shows nothing yet means something.
        if (last == Found::Nothing || (last == Found::Value && m_value.empty())) {
            if (hasFormula)
                cell.kind = CellKind::Error;
            return;
        }
        if (type == CellType::Shared) {
            bool ok = false;
            // An index is read only from a <v>; an <is> in a shared cell leaves ok false and is
            // refused like an index past the shared strings.
            const qulonglong index = last == Found::Value ? QByteArrayView(m_value.data(), qsizetype(m_value.size())).trimmed().toULongLong(&ok) : 0;
            if (!ok || index >= m_workbook->sharedCount())
                refuseCell(row.number, column, u"共享文本编号“%1”不存在，工作簿已损坏。"_s.arg(valueText(last)));
            setText(cell, m_workbook->shared(std::size_t(index)));
            return;
        }
        const QString value = valueText(last);
        switch (type) {
        case CellType::Inline:
        case CellType::Formula:
            setText(cell, value);
            break;
        case CellType::Boolean:
            cell.kind = CellKind::Boolean;
            cell.raw = value.trimmed();
            break;
        case CellType::Error:
            cell.kind = CellKind::Error;
            cell.raw = value.trimmed();
            break;
        case CellType::Date:
            cell.kind = CellKind::Date;
            cell.raw = value.trimmed();
            cell.date = QDate::fromString(cell.raw.left(10), Qt::ISODate);
            break;
        default: {
            // The default case covers numbers, including t="n" or no t: kept as written, trimmed,
            // and refused unless they read as a finite double.
            cell.raw = value.trimmed();
            bool ok = false;
            const double number = cell.raw.toDouble(&ok);
            if (!ok || !std::isfinite(number))
                refuseCell(row.number, column, u"数字“%1”无法识别，工作簿已损坏。"_s.arg(cell.raw));
            // Whether a number is a date comes from its cell format, by the style index
            // readStyles() built; the date is worked out either way and is invalid where the
            // serial names no day.
            cell.kind = m_workbook->isDateStyle(style) ? CellKind::Date : CellKind::Number;
            cell.date = dateOfSerial(number, m_workbook->dates1904());
        }
        }
    }

    QString valueText(Found last) const
    {
        return last == Found::InlineText ? m_inline : QString::fromUtf8(m_value.data(), qsizetype(m_value.size()));
    }

    [[noreturn]] void refuseTooLong(int row, int column) const
    {
        refuseCell(row, column, u"单元格的文本超过 %1 个字符。"_s.arg(m_maxChars));
    }

    static void empty(SheetCell& cell)
    {
        cell.kind = CellKind::Empty;
        cell.raw = QString();
        cell.date = QDate();
    }

    static void setText(SheetCell& cell, const QString& text)
    {
        // An empty text makes the cell Empty, so an empty shared or inline string reads like a
        // blank cell.
        cell.kind = text.isEmpty() ? CellKind::Empty : CellKind::Text;
        cell.raw = text;
    }

    std::shared_ptr<const XlsxWorkbook> m_workbook;
    QString m_name;
    XmlScanner m_xml;
    qint64 m_maxChars;
    QByteArray m_scratch; // an attribute with references decoded
    std::string m_value;  // the cell's <v>, as written
    QString m_inline;     // the cell's <is>
    // The number of the last row read, which an unnumbered row follows.
    int m_lastRow = 0;
    // Set inside <sheetData>; m_ended is set once the document or the sheet data ends, after which
    // nextRow() returns false at once.
    bool m_inData = false;
    bool m_ended = false;
};

} // namespace

XlsxWorkbook::XlsxWorkbook(const QString& path, const QString& fileName, const ReadLimits& limits)
    : m_zip(path, fileName, limits)
{
    // The workbook is where the package's main relationship points, whatever it is called.
    QString workbookPart = u"xl/workbook.xml"_s;
    // The package relationship whose type ends in /officeDocument names the workbook part; without
    // one, the usual path is assumed.
    for (const Relationship& r : relationships(m_zip, {}))
        if (r.type.endsWith(u"/officeDocument"_s))
            workbookPart = r.target;
    if (!m_zip.contains(workbookPart)) {
        // A package with content.xml but no workbook part is refused with a hint to save it as
        // .xlsx; any other gets a plain refusal.
        if (m_zip.contains(u"content.xml"_s))
            throw ReadError(u"“%1”是 OpenDocument 表格，请在电子表格程序中另存为 Excel 工作簿（.xlsx）后再导入。"_s.arg(fileName));
        throw ReadError(u"“%1”不是 Excel 工作簿（.xlsx），无法读取。"_s.arg(fileName));
    }
    const QHash<QString, Relationship> parts = relationships(m_zip, workbookPart);
    XmlScanner workbook(m_zip, workbookPart);
    for (auto token = workbook.next(); token != Token::EndDocument; token = workbook.next()) {
        if (token != Token::StartElement)
            continue;
        if (workbook.isNamed("workbookPr")) {
            const QString system = workbook.attribute("date1904");
            // Only "1" or "true" select the 1904 date system; anything else, or no workbookPr,
            // keeps the 1900 system.
            m_dates1904 = system == u"1"_s || system == u"true"_s;
        } else if (workbook.isNamed("sheet")) {
            // r:id, whichever prefix the relationships namespace has
            const Relationship target = parts.value(workbook.prefixedAttribute("id"));
            // A sheet counts as hidden when its state is given and is not "visible".
            const QString state = workbook.attribute("state");
            // Chart sheets and old dialog sheets hold no rows.
            if (target.type.endsWith(u"/worksheet"_s))
                m_sheets.append({workbook.attribute("name"), target.target, !state.isEmpty() && state != u"visible"_s});
        }
    }
    // Styles and shared strings are read after the sheet list, from the workbook's relationships;
    // a relationship whose target is not in the archive is passed over.
    for (const Relationship& r : parts) {
        if (r.type.endsWith(u"/styles"_s) && m_zip.contains(r.target))
            readStyles(r.target);
        else if (r.type.endsWith(u"/sharedStrings"_s) && m_zip.contains(r.target))
            readSharedStrings(r.target);
    }
}

XlsxWorkbook::~XlsxWorkbook() = default;

QStringList XlsxWorkbook::sheetNames() const
{
    QStringList names;
    for (const Sheet& sheet : m_sheets)
        names << sheet.name;
    return names;
}

std::unique_ptr<SheetSource> XlsxWorkbook::openSheet(const QString& name)
{
    for (const Sheet& sheet : std::as_const(m_sheets)) {
        // With no name, the first sheet that is not hidden is chosen; a name matches regardless of
        // case, and the first match wins.
        const bool chosen = name.isEmpty() ? !sheet.hidden : sheet.name.compare(name, Qt::CaseInsensitive) == 0;
        if (chosen)
            return std::make_unique<XlsxSheet>(shared_from_this(), sheet.name, sheet.part);
    }
    if (name.isEmpty())
        throw ReadError(u"工作簿“%1”中没有可读取的工作表。"_s.arg(m_zip.fileName()));
    throw ReadError(u"工作簿“%1”中没有名为“%2”的工作表。"_s.arg(m_zip.fileName(), name));
}

QString XlsxWorkbook::shared(std::size_t index) const
{
    // Strings lie back to back in m_sharedText, with m_sharedEnds holding each one's end: "ab",
    // "", "cde" give "abcde" and ends 2, 2, 5, so index 2 spans 2 to 5. The caller checks the
    // index against sharedCount().
    const qsizetype start = index == 0 ? 0 : m_sharedEnds[index - 1];
    return m_sharedText.mid(start, m_sharedEnds[index] - start);
}

void XlsxWorkbook::readSharedStrings(const QString& part)
{
    const qint64 limit = m_zip.limits().sharedTextChars;
    auto tooMany = [&] {
        return ReadError(u"工作簿“%1”的文本过多（超过 %2 万字），无法读取。"_s.arg(m_zip.fileName()).arg(limit / 10000));
    };
    XmlScanner xml(m_zip, part);
    for (auto token = xml.next(); token != Token::EndDocument; token = xml.next()) {
        if (token != Token::StartElement || !xml.isNamed("si"))
            continue;
        // Each string may take no more than one cell allows, and no more than is left of the
        // total.
        const std::optional<QString> text = xml.richText(std::min(limit - m_sharedText.size(), m_zip.limits().cellChars));
        // A failure while a whole cell's worth still fitted in the total means this one string is
        // too long; otherwise the total ran out, which falls to tooMany below, as does a count of
        // strings past a quarter of the limit.
        if (!text && m_sharedText.size() + m_zip.limits().cellChars < limit)
            throw ReadError(u"工作簿“%1”中有一段文本超过 %2 个字符，无法读取。"_s.arg(m_zip.fileName())
                                .arg(m_zip.limits().cellChars));
        // Each string's place costs memory too, however short the string.
        if (!text || qint64(m_sharedEnds.size()) >= limit / 4)
            throw tooMany();
        m_sharedText += *text;
        m_sharedEnds.push_back(m_sharedText.size());
    }
}

void XlsxWorkbook::readStyles(const QString& part)
{
    // A custom format replaces the built-in meaning of its id.
    QHash<int, bool> customDates; // number format id → shows a date
    bool inCellFormats = false;
    XmlScanner xml(m_zip, part);
    for (auto token = xml.next(); token != Token::EndDocument; token = xml.next()) {
        // Text tokens are passed over first, so the name tests below see only elements.
        if (token == Token::Text) {
            continue;
        } else if (xml.isNamed("cellXfs")) {
            // True on cellXfs' start and false on its end, so xf elements of cellStyleXfs and
            // elsewhere are not taken as cell formats.
            inCellFormats = token == Token::StartElement;
        } else if (token != Token::StartElement) {
            continue;
        } else if (xml.isNamed("numFmt")) {
            customDates.insert(xml.attribute("numFmtId").toInt(), isDateFormat(xml.attribute("formatCode")));
        } else if (xml.isNamed("xf") && inCellFormats) {
            // Caps the list at 1,048,576 cell formats.
            if (m_dateStyles.size() >= 1u << 20)
                xml.damaged(u"单元格格式过多"_s);
            const int id = xml.attribute("numFmtId").toInt();
            // Each xf's position in cellXfs is the style index cells give in their s attribute; an
            // id with a custom format takes that format's verdict, any other the built-in list's.
            m_dateStyles.push_back(customDates.contains(id) ? customDates.value(id) : isBuiltInDateFormat(id));
        }
    }
}

void SheetSource::refuseCell(int row, int column, const QString& reason) const
{
    SheetCell cell;
    cell.row = row;
    cell.column = column;
    cell.heading = m_headings.value(column - 1);
    cell.refuse(reason);
}

SheetCell& SheetSource::cellAt(SheetRow& row, int column)
{
    // Columns count from 1; the row grows to hold the column, with new cells default-constructed.
    if (row.cells.size() < std::size_t(column))
        row.cells.resize(std::size_t(column));
    return row.cells[std::size_t(column - 1)];
}

} // namespace Workbook
