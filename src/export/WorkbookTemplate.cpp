/*
 * Fills an xlsx template and streams rows into its first worksheet. open reads the whole template
 * zip into memory; values given to setPlaceholder are substituted only when output starts, so they
 * must come before the first cell. The first cell call runs startRows, which opens a temporary
 * zip, copies the other parts, writes the worksheet up to the first data row and records the
 * template's cell styles; rows must then come top to bottom. Cells in increasing column order go
 * straight into row markup, any other order moves the row to a buffer built in flushRow, and
 * saveAs finishes, checks, verifies and moves the file.
 */
#include "export/WorkbookTemplate.h"

#include "core/FileCopy.h"
#include "core/ProgramHome.h"
#include "export/XmlCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <array>
#include <charconv>
#include <climits>
#include <cstring>
#include <string_view>

using namespace Qt::StringLiterals;

namespace Workbook {

// Linear search by exact name; a missing part gives an empty array, which the XML readers below
// treat as a document with no elements.
QByteArray part(const Zip::Entries& parts, const QString& name)
{
    for (const Zip::Entry& entry : parts)
        if (entry.name == name)
            return entry.data;
    return {};
}

// A leading / means the package root; otherwise the target is joined to base and cleaned.
static QString resolve(const QString& base, const QString& target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    return QDir::cleanPath(base + u'/' + target);
}

// The worksheets named in the workbook, in its order: name and part path.
QList<std::pair<QString, QString>> sheetParts(const Zip::Entries& parts)
{
    // The second member first holds the sheet's relationship id, matched by local name so any
    // namespace prefix works, and is then replaced by its target.
    QList<std::pair<QString, QString>> sheets; // name, relationship id at first
    QXmlStreamReader workbook(part(parts, u"xl/workbook.xml"_s));
    while (!workbook.atEnd()) {
        if (workbook.readNext() == QXmlStreamReader::StartElement && workbook.name() == u"sheet"_s) {
            QString id;
            for (const QXmlStreamAttribute& a : workbook.attributes())
                if (a.name() == u"id"_s)
                    id = a.value().toString();
            sheets.append({workbook.attributes().value(u"name"_s).toString(), id});
        }
    }
    QHash<QString, QString> targets;
    // Targets are resolved against xl, e.g. worksheets/sheet1.xml becomes
    // xl/worksheets/sheet1.xml.
    QXmlStreamReader rels(part(parts, u"xl/_rels/workbook.xml.rels"_s));
    while (!rels.atEnd()) {
        if (rels.readNext() == QXmlStreamReader::StartElement && rels.name() == u"Relationship"_s)
            targets.insert(rels.attributes().value(u"Id"_s).toString(),
                           resolve(u"xl"_s, rels.attributes().value(u"Target"_s).toString()));
    }
    // A sheet whose id has no relationship gets an empty path.
    for (auto& sheet : sheets)
        sheet.second = targets.value(sheet.second);
    return sheets;
}

namespace {

QString firstSheetPart(const Zip::Entries& parts)
{
    const auto sheets = sheetParts(parts);
    // Empty when the workbook lists no sheet, which open treats as an invalid template.
    return sheets.isEmpty() ? QString() : sheets.first().second;
}


} // namespace

QString xmlEscaped(const QString& text)
{
    // Most texts need nothing: they are kept as they are, without a copy.
    const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        // Any control character, tab and newline included, sends the text to the slow path, where
        // tab, LF and CR are still kept.
        return u >= 0x20 && u != u'&' && u != u'<' && u != u'>' && u != u'"' && u != 0xFFFE && u != 0xFFFF;
    });
    if (plain)
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += u"&amp;"_s; break;
        case u'<': out += u"&lt;"_s; break;
        case u'>': out += u"&gt;"_s; break;
        case u'"': out += u"&quot;"_s; break;
        case u'\t': case u'\n': case u'\r': out += c; break;
        default:
            // Characters XML 1.0 cannot carry become blanks rather than breaking the workbook.
            out += (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) ? QChar(u' ') : c;
        }
    }
    return out;
}

namespace {

// Where the rows of a worksheet are.
struct SheetLayout {
    qint64 contentStart = -1; // just after <sheetData>
    qint64 contentEnd = -1;   // at </sheetData>
    // True for <sheetData/>, where start and end coincide.
    bool selfClosing = false;
    // The namespace prefix with its colon, e.g. x: for x:sheetData, or empty; every element
    // written into the sheet uses it.
    QString prefix;
    bool valid() const { return contentStart >= 0 && contentEnd >= 0; }
};

// Offsets are in UTF-16 units of xml, since the reader is fed a QString, and are used with
// QString::left and mid.
SheetLayout scanSheet(const QString& xml)
{
    SheetLayout layout;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        const qint64 tokenStart = reader.characterOffset();
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && reader.name() == u"sheetData"_s) {
            layout.contentStart = reader.characterOffset();
            const QString qualified = reader.qualifiedName().toString();
            layout.prefix = qualified.left(qualified.size() - QStringLiteral("sheetData").size());
            // The reader reports <sheetData/> as a start and an end element; the two characters
            // before the start offset tell the cases apart.
            layout.selfClosing = xml.mid(layout.contentStart - 2, 2) == u"/>"_s;
        } else if (token == QXmlStreamReader::EndElement && reader.name() == u"sheetData"_s) {
            // A self-closing element has no content, so its end equals its start.
            layout.contentEnd = layout.selfClosing ? layout.contentStart : tokenStart;
            break;
        }
    }
    // Malformed XML gives an invalid layout rather than offsets into a broken document.
    if (reader.hasError())
        return {};
    return layout;
}

// Replaces placeholders in the texts of shared strings (<si>) and inline strings (<is>). A
// spreadsheet program may have split a text into runs of different fonts; a text holding a
// placeholder becomes one plain run.
QString fillPlaceholders(const QString& xml, const QHash<QString, QString>& values, QString (*escape)(const QString&))
{
    if (values.isEmpty())
        return xml;
    struct Text {
        qint64 start, end;
        QString prefix, element, text;
    };
    QList<Text> texts;
    QXmlStreamReader reader(xml);
    // A negative start means no si or is is open, so t elements outside one are ignored.
    Text current{-1, -1, {}, {}, {}};
    while (!reader.atEnd()) {
        const qint64 tokenStart = reader.characterOffset();
        const auto token = reader.readNext();
        // The holder test uses the local name, so prefixed si and is count too.
        const bool holder = reader.name() == u"si"_s || reader.name() == u"is"_s;
        if (token == QXmlStreamReader::StartElement && holder) {
            const QString qualified = reader.qualifiedName().toString();
            // The prefix is the qualified name less its two-letter local name, e.g. x:si gives x:.
            current = {tokenStart, -1, qualified.left(qualified.size() - 2), qualified, {}};
        } else if (token == QXmlStreamReader::StartElement && reader.name() == u"t"_s && current.start >= 0) {
            // readElementText takes the whole t and consumes its end tag, so the runs of one text
            // are concatenated.
            current.text += reader.readElementText();
        } else if (token == QXmlStreamReader::EndElement && holder && current.start >= 0) {
            // end lies just past the closing tag, so start to end covers the whole element.
            current.end = reader.characterOffset();
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                if (current.text.contains(it.key())) {
                    texts.append(current);
                    break;
                }
            current.start = -1;
        }
    }
    QString out = xml;
    // Replacing from the last text backwards keeps the earlier offsets valid while lengths change.
    for (qsizetype i = texts.size() - 1; i >= 0; --i) {
        Text t = texts.at(i);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            t.text.replace(it.key(), it.value());
        // The rebuilt element is one run with xml:space preserve, dropping run fonts and any
        // attributes of the holder.
        const QString element = u'<' + t.element + u"><"_s + t.prefix + u"t xml:space=\"preserve\">"_s + escape(t.text) +
                                u"</"_s + t.prefix + u"t></"_s + t.element + u'>';
        out.replace(t.start, t.end - t.start, element);
    }
    return out;
}

// Leading or trailing blanks survive only when the text says so.
bool keepsBlanks(QByteArrayView utf8)
{
    const qsizetype size = utf8.size();
    if (size == 0)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    // A text may also begin or end with an ideographic space (E3 80 80).
    auto ideographic = [](const unsigned char* at) {
        return at[0] == 0xE3 && at[1] == 0x80 && at[2] == 0x80;
    };
    // For example " a" and "a\n" need their blanks preserved; "a b" does not.
    return blank(bytes[0]) || blank(bytes[size - 1]) ||
           (size >= 3 && (ideographic(bytes) || ideographic(bytes + size - 3)));
}

} // namespace

// Writes text as escaped XML into out and returns the end of what was written, or nullptr as soon
// as the bytes are not valid UTF-8. out needs room for six bytes per input byte, the longest
// replacement being &quot;; plain bytes are copied in runs, not one by one.
char* writeXmlEscaped(char* out, QByteArrayView text)
{
    // Marks the ASCII bytes needing work: controls other than tab, LF and CR, which become blanks,
    // and the four escaped characters.
    static constexpr auto special = [] {
        std::array<bool, 128> table{};
        for (int c = 0; c < 0x20; ++c)
            table[std::size_t(c)] = c != '\t' && c != '\n' && c != '\r';
        for (const unsigned char c : {'&', '<', '>', '"'})
            table[c] = true;
        return table;
    }();
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const qsizetype size = text.size();
    // The first byte not yet copied; bytes needing nothing are passed over until a replacement
    // forces a copy of the run.
    qsizetype plainFrom = 0;
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    // True when any of the eight bytes of w is zero; XOR with a repeated character first turns
    // bytes equal to it into zeros.
    auto hasZero = [](quint64 w) { return ((w - ones) & ~w & highs) != 0; };
    for (qsizetype i = 0; i < size;) {
        const unsigned char c = data[i];
        if (c < 0x80 && size - i >= 8) {
            // Eight bytes of plain ASCII at once: none at or above 0x80, below 0x20, or & < > ".
            quint64 w;
            std::memcpy(&w, data + i, 8);
            // With every byte below 0x80, subtracting 0x20 from each sets a high bit where a byte
            // was below 0x20; the four hasZero tests find & < > and ".
            if ((w & highs) == 0 && ((w - 0x20 * ones) & ~w & highs) == 0 && !hasZero(w ^ ('&' * ones)) &&
                !hasZero(w ^ ('<' * ones)) && !hasZero(w ^ ('>' * ones)) && !hasZero(w ^ ('"' * ones))) {
                i += 8;
                continue;
            }
        } else if (((c >= 0xE1 && c <= 0xEC) || c == 0xEE) && size - i >= 3 && (data[i + 1] & 0xC0) == 0x80 &&
                   (data[i + 2] & 0xC0) == 0x80) {
            // Most Chinese text: three bytes whose lead allows any continuation (E0 and ED limit the
            // second byte, EF BF can make U+FFFE or U+FFFF).
            i += 3;
            continue;
        }
        std::string_view replacement;
        qsizetype length = 1;
        if (c < 0x80) {
            // When the word test fails, bytes are taken one at a time; those not in the table are
            // simply passed over.
            if (!special[c]) {
                ++i;
                continue;
            }
            switch (c) {
            case '&':
                replacement = "&amp;";
                break;
            case '<':
                replacement = "&lt;";
                break;
            case '>':
                replacement = "&gt;";
                break;
            case '"':
                replacement = "&quot;";
                break;
            default:
                replacement = " ";
            }
        } else {
            // A sequence of two to four bytes: no overlong form, no surrogate, nothing past U+10FFFF.
            char32_t code;
            // Leads C0 and C1 could only make overlong forms, so they are refused along with 80 to
            // BF and F5 to FF.
            if (c >= 0xC2 && c <= 0xDF) {
                length = 2;
                code = c & 0x1F;
            } else if (c >= 0xE0 && c <= 0xEF) {
                length = 3;
                code = c & 0x0F;
            } else if (c >= 0xF0 && c <= 0xF4) {
                length = 4;
                code = c & 0x07;
            } else {
                return nullptr;
            }
            if (size - i < length)
                return nullptr;
            for (qsizetype k = 1; k < length; ++k) {
                if ((data[i + k] & 0xC0) != 0x80)
                    return nullptr;
                code = (code << 6) | (data[i + k] & 0x3F);
            }
            // Three bytes below U+0800 are overlong and D800 to DFFF are surrogates; four bytes
            // below U+10000 are overlong and above U+10FFFF out of range. Two-byte forms are
            // settled by the lead's range.
            if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
                (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
                return nullptr;
            // U+FFFE and U+FFFF are valid UTF-8 but not XML characters, so they become a blank.
            if (code != 0xFFFE && code != 0xFFFF) {
                i += length;
                continue;
            }
            replacement = " ";
        }
        // The plain bytes before, then the replacement.
        std::memcpy(out, data + plainFrom, std::size_t(i - plainFrom));
        out += i - plainFrom;
        std::memcpy(out, replacement.data(), replacement.size());
        out += replacement.size();
        i += length;
        plainFrom = i;
    }
    // The plain bytes after the last replacement.
    std::memcpy(out, data + plainFrom, std::size_t(size - plainFrom));
    return out + (size - plainFrom);
}

void appendXmlEscaped(QByteArray& out, QByteArrayView utf8)
{
    const qsizetype at = out.size();
    // Six bytes per input byte is the most escaping can need; the array is trimmed to the written
    // end afterwards.
    out.resize(at + 6 * utf8.size());
    char* end = writeXmlEscaped(out.data() + at, utf8);
    if (!end) { // bytes that are no UTF-8 would break the worksheet: shown as replacement characters
        // QString::fromUtf8 replaces each invalid sequence with U+FFFD, and the re-encoded bytes
        // are valid UTF-8, so the second pass gets through.
        const QByteArray repaired = QString::fromUtf8(utf8).toUtf8();
        out.resize(at + 6 * repaired.size());
        end = writeXmlEscaped(out.data() + at, repaired);
    }
    out.resize(end - out.constData());
}

int columnNumber(QStringView reference)
{
    // Reads the leading capital letters of a reference in bijective base 26: AB12 gives 1 × 26 + 2
    // = 28; no leading capital gives 0.
    int column = 0;
    for (const QChar c : reference) {
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c.unicode() - u'A' + 1);
    }
    return column;
}

QStringList sharedStrings(const Zip::Entries& parts)
{
    QStringList strings;
    // Strings are kept in si order, so a cell's shared-string index selects its text; without the
    // part the list is empty.
    QXmlStreamReader reader(part(parts, u"xl/sharedStrings.xml"_s));
    QString current;
    // A depth counter, so t elements inside rPh are skipped even when rPh nests.
    int phonetic = 0; // the reading aids of a text (rPh) are not part of it
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && reader.name() == u"si"_s)
            current.clear();
        else if (token == QXmlStreamReader::StartElement && reader.name() == u"rPh"_s)
            ++phonetic;
        else if (token == QXmlStreamReader::EndElement && reader.name() == u"rPh"_s)
            --phonetic;
        else if (token == QXmlStreamReader::StartElement && reader.name() == u"t"_s && phonetic == 0)
            current += reader.readElementText();
        else if (token == QXmlStreamReader::EndElement && reader.name() == u"si"_s)
            strings << current;
    }
    return strings;
}

// The inverse of columnNumber: 28 gives (27 % 26) = 1, B, then 27 / 26 = 1, A, so AB; zero or less
// gives an empty name.
QString columnName(int column)
{
    QString name;
    while (column > 0) {
        const int rest = (column - 1) % 26;
        name.prepend(QChar(u'A' + rest));
        column = (column - 1) / 26;
    }
    return name;
}

WorkbookTemplate::~WorkbookTemplate() = default;

std::unique_ptr<WorkbookTemplate> WorkbookTemplate::open(const QString& templateName)
{
    // Templates come from the program's xlt asset folder, and the whole file is read into memory.
    const QString path = ProgramHome::asset(u"xlt/"_s + templateName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ExportError(u"找不到导出模板 %1。"_s.arg(templateName));
    std::unique_ptr<WorkbookTemplate> sheet(new WorkbookTemplate);
    sheet->m_templateName = templateName;
    try {
        sheet->m_parts = Zip::read(file.readAll());
    } catch (const Zip::Unreadable& e) {
        throw ExportError(u"导出模板 %1 已损坏，无法读取（%2）。"_s.arg(templateName, e.message()));
    }
    // Only the first worksheet is filled; any other sheet is copied as the template has it.
    sheet->m_sheetPart = firstSheetPart(sheet->m_parts);
    sheet->m_sheetXml = QString::fromUtf8(part(sheet->m_parts, sheet->m_sheetPart));

    // A template with no worksheet or no sheetData is refused here rather than at the first cell.
    if (sheet->m_sheetPart.isEmpty() || !scanSheet(sheet->m_sheetXml).valid())
        throw ExportError(u"导出模板 %1 不是有效的电子表格模板。"_s.arg(templateName));
    return sheet;
}

void WorkbookTemplate::setPlaceholder(const QString& placeholder, const QString& value)
{
    // A repeated placeholder keeps the last value. Values take effect in startRows, so one set
    // after the first cell changes nothing.
    m_placeholders.insert(placeholder, value);
}

void WorkbookTemplate::write(const QString& xml)
{
    // Every worksheet byte written here also goes to m_sheetCheck, so the worksheet's
    // well-formedness is known without reading it back.
    const QByteArray utf8 = xml.toUtf8();
    m_sheetCheck->feed(utf8);
    m_zip->write(utf8);
}

// Every part but the worksheet, as the template has it, with the placeholders filled in.
void WorkbookTemplate::writeOtherParts()
{
    for (const Zip::Entry& entry : std::as_const(m_parts)) {
        if (entry.name == m_sheetPart)
            continue;
        QByteArray content = entry.data;
        // Only the shared strings are filled here; the worksheet's inline strings are filled in
        // startRows.
        if (entry.name == u"xl/sharedStrings.xml"_s && !m_placeholders.isEmpty())
            content = fillPlaceholders(QString::fromUtf8(content), m_placeholders, xmlEscaped).toUtf8();
        // The template content type becomes the workbook one, so the file opens as an ordinary
        // workbook rather than a new document made from a template.
        if (entry.name == u"[Content_Types].xml"_s)
            content.replace("spreadsheetml.template.main+xml", "spreadsheetml.sheet.main+xml");
        m_zip->addFile(entry.name, content);
    }
}

// Runs once, at the first cell or from saveAs, with firstRow as the first data row: template rows
// above it are written unchanged, rows from it on only lend their styles.
void WorkbookTemplate::startRows(int firstRow)
{
    const QString folder = ProgramHome::privateTempDir();
    // The temporary file lives in the private temp folder and is auto-removed unless saveAs
    // completes the move.
    m_file = std::make_unique<QTemporaryFile>(folder + u"/export-XXXXXX.xlsx"_s);
    if (!m_file->open())
        throw ExportError(u"无法创建临时文件：%1"_s.arg(m_file->errorString()));
    m_zip = std::make_unique<ZipWriter>(m_file.get());
    writeOtherParts();
    // The worksheet is the bulk of the file: light compression is far quicker and hardly larger.
    m_zip->beginFile(m_sheetPart, 1);
    m_sheetCheck = std::make_shared<XmlCheck>();

    // The template's rows above the data stay as they are; its row at the first data row lends
    // its styles; the rows below give way.
    const QString xml = fillPlaceholders(m_sheetXml, m_placeholders, xmlEscaped);
    const SheetLayout layout = scanSheet(xml);
    if (!layout.valid())
        throw ExportError(u"导出模板 %1 不是有效的电子表格模板。"_s.arg(m_templateName));
    m_prefix = layout.prefix;
    QString kept;
    QXmlStreamReader reader(xml);
    qint64 rowStart = 0;
    int currentRow = 0;
    int previousRow = 0;
    while (!reader.atEnd()) {
        const qint64 tokenStart = reader.characterOffset();
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && reader.name() == u"row"_s) {
            rowStart = tokenStart;
            // A row without its number follows the one before it.
            const int number = reader.attributes().value(u"r"_s).toInt();
            currentRow = number > 0 ? number : previousRow + 1;
            previousRow = currentRow;
        } else if (token == QXmlStreamReader::StartElement && reader.name() == u"c"_s && currentRow >= firstRow) {
            const auto attributes = reader.attributes();
            if (attributes.hasAttribute(u"s"_s))
                m_rowStyles[currentRow].insert(columnNumber(attributes.value(u"r"_s)), attributes.value(u"s"_s).toString());
            // The last template row at or after firstRow holding any cell; rows further down
            // borrow its styles.
            m_lastStyledRow = std::max(m_lastStyledRow, currentRow);
        } else if (token == QXmlStreamReader::EndElement && reader.name() == u"row"_s) {
            if (currentRow > 0 && currentRow < firstRow)
                kept += xml.mid(rowStart, reader.characterOffset() - rowStart);
            currentRow = 0;
        } else if (token == QXmlStreamReader::EndElement && reader.name() == u"sheetData"_s) {
            break;
        }
    }
    // For <sheetData/> the head gets an open tag and the tail a closing tag with the sheet's
    // prefix.
    QString head = layout.selfClosing ? xml.left(layout.contentStart - 2) + u'>' : xml.left(layout.contentStart);
    m_tail = (layout.selfClosing ? u"</"_s + m_prefix + u"sheetData>"_s : QString()) + xml.mid(layout.contentEnd);
    // The template's size no longer holds; the element is optional, so it goes.
    static const QRegularExpression dimension(uR"(<(?:\w+:)?dimension\s[^>]*/>)"_s);
    head.remove(dimension);
    // Head and kept rows go out now; data rows follow, and m_tail closes the worksheet in saveAs.
    write(head + kept);
}

WorkbookTemplate::Cell& WorkbookTemplate::cell(int row, int column)
{
    // Rows and columns count from 1.
    if (row < 1 || column < 1)
        throw ExportError(u"单元格位置无效。"_s);
    // The first cell's row becomes the first data row.
    if (!m_zip)
        startRows(row);
    // A new row flushes the previous one and resets the per-row state; its digits are formatted
    // once for every cell reference.
    if (row != m_row) {
        if (row < m_row)
            throw ExportError(u"导出的行必须自上而下写入。"_s);
        flushRow();
        m_row = row;
        m_rowTextsSize = 0;
        m_direct = true;
        m_row8Size = 0;
        m_lastColumn = 0;
        m_rowMarkup = nullptr;
        m_rowDigitsSize =
            std::to_chars(m_rowDigits.data(), m_rowDigits.data() + m_rowDigits.size(), row).ptr -
            m_rowDigits.data();
    }
    // m_cells grows to the widest column seen and never shrinks, so flushRow's buffered path walks
    // all of it.
    if (std::size_t(column) > m_cells.size())
        m_cells.resize(std::size_t(column));
    // A column at or before the last one written breaks the direct order, e.g. columns 1, 3, then
    // 2, so the row moves to the buffer.
    if (m_direct && column <= m_lastColumn)
        leaveDirectRow();
    return m_cells[std::size_t(column - 1)];
}

void WorkbookTemplate::setText(int row, int column, const QString& text)
{
    setUtf8Text(row, column, text.toUtf8());
}

char* WorkbookTemplate::reserveText(qsizetype bytes)
{
    // Grows to double or to fit; earlier pointers may move, so cells keep offsets, and the caller
    // advances m_rowTextsSize itself.
    if (m_rowTexts.size() - m_rowTextsSize < bytes)
        m_rowTexts.resize(std::max(2 * m_rowTexts.size(), m_rowTextsSize + bytes));
    return m_rowTexts.data() + m_rowTextsSize;
}

const WorkbookTemplate::ColumnMarkup& WorkbookTemplate::beginDirectCell(int column, qsizetype valueBytes)
{
    // Markup is fetched again only when it lacks this column; a row past the template's styled
    // rows uses the last styled row's markup.
    if (!m_rowMarkup || m_rowMarkup->columns.size() < std::size_t(column))
        m_rowMarkup =
            &markupFor(std::min(m_row, m_lastStyledRow), std::max(m_cells.size(), std::size_t(column)));
    const RowMarkup& markup = *m_rowMarkup;
    const QByteArrayView rowNumber(m_rowDigits.data(), m_rowDigitsSize);
    // Room for the row tag and the cell reference, each holding the row digits, two bytes for the
    // closing of the row tag, the longest cell markup and the value.
    const qsizetype room = markup.rowOpen.size() + 2 * rowNumber.size() + 2 + markup.longest + valueBytes;
    if (m_row8.size() - m_row8Size < room)
        m_row8.resize(std::max(2 * m_row8.size(), m_row8Size + room));
    char* out = m_row8.data() + m_row8Size;
    auto put = [&out](QByteArrayView bytes) {
        std::memcpy(out, bytes.data(), std::size_t(bytes.size()));
        out += bytes.size();
    };
    // The row's opening tag goes out with its first cell.
    if (m_row8Size == 0) {
        put(markup.rowOpen);
        put(rowNumber);
        put("\">");
    }
    const ColumnMarkup& columnMarkup = markup.columns[std::size_t(column - 1)];
    // A cell names its place only after a gap; otherwise it follows the one before.
    m_follows = column == m_lastColumn + 1;
    // m_lastColumn starts at 0, so column 1 follows without a reference, while a row starting at
    // column 3 gets r="C7" in row 7.
    if (!m_follows) {
        put(markup.cellOpen);
        put(" r=\"");
        put(columnMarkup.name);
        put(rowNumber);
        put("\"");
    }
    m_lastColumn = column;
    // m_row8Size now stands after the cell's opening markup; the caller writes the value and the
    // closing markup and advances it.
    m_row8Size = out - m_row8.constData();
    return columnMarkup;
}

// Moves each set cell's value bytes from the direct markup in m_row8 into m_rowTexts and updates
// their offsets; the markup written so far is dropped, and flushRow rebuilds the whole row from
// the buffer.
void WorkbookTemplate::leaveDirectRow()
{
    m_rowTextsSize = 0;
    for (Cell& c : m_cells) {
        if (!c.set)
            continue;
        char* to = reserveText(c.length);
        std::memcpy(to, m_row8.constData() + c.offset, std::size_t(c.length));
        c.offset = to - m_rowTexts.constData();
        m_rowTextsSize += c.length;
    }
    m_direct = false;
}

void WorkbookTemplate::setUtf8Text(int row, int column, QByteArrayView text)
{
    Cell& c = cell(row, column);
    c.number = false;
    if (m_direct) {
        const qsizetype cellStart = m_row8Size;
        const int previousColumn = m_lastColumn;
        // Six bytes per text byte covers the longest escaping.
        const ColumnMarkup& markup = beginDirectCell(column, 6 * text.size());
        c.keepsBlanks = keepsBlanks(text);
        if (text.isEmpty()) {
            // An empty text keeps only the column's style as a self-closing cell and records
            // length 0.
            const QByteArrayView empty = m_follows ? markup.cellEmpty : markup.empty;
            std::memcpy(m_row8.data() + m_row8Size, empty.data(), std::size_t(empty.size()));
            m_row8Size += empty.size();
            c.offset = m_row8Size;
            c.length = 0;
            c.set = true;
            return;
        }
        // Texts with leading or trailing blanks take the xml:space preserve form.
        const QByteArray& open = c.keepsBlanks ? (m_follows ? markup.cellTextBlanks : markup.textBlanks)
                                               : (m_follows ? markup.cellText : markup.text);
        char* start = m_row8.data() + m_row8Size;
        std::memcpy(start, open.constData(), std::size_t(open.size()));
        start += open.size();
        if (char* end = writeXmlEscaped(start, text)) {
            // The cell records its escaped value's offset and length in m_row8, which
            // leaveDirectRow copies if the row later leaves direct order.
            const QByteArray& close = m_rowMarkup->textClose;
            std::memcpy(end, close.constData(), std::size_t(close.size()));
            c.offset = start - m_row8.constData();
            c.length = end - start;
            m_row8Size = end + close.size() - m_row8.constData();
            c.set = true;
            return;
        }
        // Bytes that are no UTF-8: the cell is made again below, with replacement characters.
        m_row8Size = cellStart;
        m_lastColumn = previousColumn;
        leaveDirectRow();
    }
    c.set = true;
    // In the buffer only the escaped value is stored; flushRow adds the markup.
    char* start = reserveText(6 * text.size());
    char* end = writeXmlEscaped(start, text);
    if (!end) { // bytes that are no UTF-8 would break the worksheet: shown as replacement characters
        const QByteArray repaired = QString::fromUtf8(text).toUtf8();
        start = reserveText(6 * repaired.size());
        end = writeXmlEscaped(start, repaired);
        // Blanks are judged on the bytes actually written.
        c.keepsBlanks = keepsBlanks(repaired);
    } else {
        c.keepsBlanks = keepsBlanks(text);
    }
    c.offset = start - m_rowTexts.constData();
    c.length = end - start;
    m_rowTextsSize += c.length;
}

void WorkbookTemplate::setNumber(int row, int column, Money amount)
{
    Cell& c = cell(row, column);
    c.number = true;
    c.set = true;
    if (m_direct) {
        // Numbers need no escaping; Money::toChars writes them within kCharsSize bytes of room.
        const ColumnMarkup& markup = beginDirectCell(column, Money::kCharsSize);
        char* out = m_row8.data() + m_row8Size;
        const QByteArray& open = m_follows ? markup.cellNumber : markup.number;
        std::memcpy(out, open.constData(), std::size_t(open.size()));
        char* start = out + open.size();
        char* end = amount.toChars(start);
        const QByteArrayView close = m_rowMarkup->numberClose;
        std::memcpy(end, close.data(), std::size_t(close.size()));
        c.offset = start - m_row8.constData();
        c.length = end - start;
        m_row8Size = end + close.size() - m_row8.constData();
        return;
    }
    // Buffered numbers keep only their digits; flushRow wraps them in the v element.
    char* start = reserveText(Money::kCharsSize);
    c.offset = start - m_rowTexts.constData();
    c.length = amount.toChars(start) - start;
    m_rowTextsSize += c.length;
}

// Builds and caches the markup of one template style row, extending it when more columns are
// needed. E.g. with no prefix and template style 5 at column B, B's text opener is s="5"
// t="inlineStr"><is><t>, and cellText puts <c in front.
WorkbookTemplate::RowMarkup& WorkbookTemplate::markupFor(int styleRow, std::size_t columns)
{
    RowMarkup& markup = m_markup[styleRow];
    if (markup.columns.size() >= columns)
        return markup;
    // Markup grown by columns has not been through m_sheetCheck, so its next row is checked whole
    // again.
    markup.checked = false; // more columns: new markup
    const QByteArray p = m_prefix.toUtf8();
    const QHash<int, QString> templateStyles = m_rowStyles.value(styleRow);
    markup.rowOpen = '<' + p + "row r=\"";
    markup.rowClose = "</" + p + "row>";
    markup.cellOpen = '<' + p + 'c';
    markup.textClose = "</" + p + "t></" + p + "is></" + p + "c>";
    markup.numberClose = "</" + p + "v></" + p + "c>";
    for (std::size_t i = markup.columns.size(); i < columns; ++i) {
        const QString style = templateStyles.value(int(i) + 1);
        // A column with no template style gets no s attribute.
        const QByteArray attribute = style.isEmpty() ? QByteArray() : " s=\"" + style.toLatin1() + '"';
        ColumnMarkup column;
        column.name = columnName(int(i) + 1).toLatin1();
        column.text = attribute + " t=\"inlineStr\"><" + p + "is><" + p + "t>";
        column.textBlanks = attribute + " t=\"inlineStr\"><" + p + "is><" + p + "t xml:space=\"preserve\">";
        column.number = attribute + "><" + p + "v>";
        column.empty = attribute + "/>";
        column.cellText = markup.cellOpen + column.text;
        column.cellTextBlanks = markup.cellOpen + column.textBlanks;
        column.cellNumber = markup.cellOpen + column.number;
        column.cellEmpty = markup.cellOpen + column.empty;
        markup.columns.push_back(std::move(column));
    }
    // The longest cell markup of any column, plus the cell opener, the longer closing tag and a
    // fixed margin; beginDirectCell and flushRow size their buffers from it.
    markup.longest = 0;
    for (const ColumnMarkup& column : markup.columns)
        markup.longest = std::max({markup.longest, column.name.size() + column.textBlanks.size(),
                                   column.number.size(), column.empty.size()});
    markup.longest += markup.cellOpen.size() + std::max(markup.textClose.size(), markup.numberClose.size()) + 24;
    return markup;
}

void WorkbookTemplate::flushRow()
{
    if (m_row == 0)
        return;
    if (m_direct) {
        // A direct row with no cell written produces no row element.
        if (m_row8Size == 0)
            return;
        RowMarkup& markup = *m_rowMarkup;
        if (m_row8.size() - m_row8Size < markup.rowClose.size())
            m_row8.resize(m_row8Size + markup.rowClose.size());
        std::memcpy(m_row8.data() + m_row8Size, markup.rowClose.constData(),
                    std::size_t(markup.rowClose.size()));
        m_row8Size += markup.rowClose.size();
        // In direct order only columns up to m_lastColumn can be set, so clearing them readies
        // every cell for the next row.
        for (int column = 0; column < m_lastColumn; ++column)
            m_cells[std::size_t(column)].set = false;
        const QByteArrayView xml(m_row8.constData(), m_row8Size);
        m_row8Size = 0;
        // Rows differ only in their escaped, valid texts: the first row of each markup is checked
        // whole, which checks the markup of them all.
        if (!markup.checked) {
            m_sheetCheck->feed(xml);
            markup.checked = true;
        }
        m_zip->write(xml);
        return;
    }
    // A buffered row with no set cell writes nothing.
    if (std::none_of(m_cells.begin(), m_cells.end(), [](const Cell& c) { return c.set; }))
        return;
    // A row takes the cell styles of the template's row of the same number; rows past the
    // template's last one take the styles of that last row (its sample data row).
    RowMarkup& markup = markupFor(std::min(m_row, m_lastStyledRow), m_cells.size());
    const QByteArrayView rowNumber(m_rowDigits.data(), m_rowDigitsSize);

    // Room for the longest row these cells can make (every byte escaped at its longest), then
    // plain copies into it: this runs for every cell of every row.
    qsizetype room = markup.rowOpen.size() + rowNumber.size() + 2 + markup.rowClose.size();
    for (const Cell& c : m_cells)
        room += markup.longest + rowNumber.size() + c.length;
    QByteArray& xml = m_row8;
    if (xml.size() < room)
        xml.resize(room);
    char* out = xml.data();
    auto put = [&out](QByteArrayView bytes) {
        std::memcpy(out, bytes.data(), std::size_t(bytes.size()));
        out += bytes.size();
    };
    put(markup.rowOpen);
    put(rowNumber);
    put("\">");
    // A cell names its place only after a gap; otherwise it follows the one before. An empty
    // text keeps just its style (borders) and no value.
    bool follows = true;
    // Unset cells leave a gap, so the next set cell names its reference: cells A, B and D of row 5
    // give A and B without r and D with r="D5".
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        Cell& c = m_cells[i];
        if (!c.set) {
            follows = false;
            continue;
        }
        // Clearing set here readies the cell for the next row.
        c.set = false;
        const ColumnMarkup& column = markup.columns[i];
        put(markup.cellOpen);
        if (!follows) {
            put(" r=\"");
            put(column.name);
            put(rowNumber);
            put("\"");
            follows = true;
        }
        const QByteArrayView value(m_rowTexts.constData() + c.offset, c.length);
        if (c.number) {
            put(column.number);
            put(value);
            put(markup.numberClose);
        } else if (value.isEmpty()) {
            put(column.empty);
        } else {
            put(c.keepsBlanks ? column.textBlanks : column.text);
            put(value);
            put(markup.textClose);
        }
    }
    put(markup.rowClose);
    // As in the direct path, only the first row of each markup goes to the checker.
    if (!markup.checked) {
        m_sheetCheck->feed(QByteArrayView(xml.constData(), out - xml.constData()));
        markup.checked = true;
    }
    m_zip->write(QByteArrayView(xml.constData(), out - xml.constData()));
}

void WorkbookTemplate::saveAs(const QString& path)
{
    // With no cell written, INT_MAX keeps every template row unchanged.
    if (!m_zip)
        startRows(INT_MAX); // nothing written: the template as it is
    // The last row, then the tail, then the entry and the zip are closed, all before the file is
    // flushed.
    flushRow();
    write(m_tail);
    m_zip->endFile();
    m_zip->finish();
    if (!m_file->flush())
        throw ExportError(u"写入导出文件失败（%1）。"_s.arg(m_file->errorString()));
    m_file->close();
    // The worksheet's check can end only now, once the tail is in.
    if (!m_sheetCheck->finish())
        throw ExportError(u"写出的工作簿无法被电子表格程序读取：部件 %1 不是格式正确的 XML（%2）"_s.arg(
            m_sheetPart, m_sheetCheck->error()));
    // The worksheet was checked while written, so verify skips it and reads every other part.
    verify(m_file->fileName(), {m_sheetPart});
    if (const std::optional<QString> problem = FileCopy::moveInto(m_file->fileName(), path))
        throw ExportError(u"无法写入导出文件 %1（%2）。"_s.arg(QDir::toNativeSeparators(path), *problem));
    // After the move the temporary name no longer holds the file; auto-removal is turned off so
    // QTemporaryFile's destructor leaves it alone. A throw before this point leaves auto-removal
    // on, so the temporary file is deleted.
    m_file->setAutoRemove(false);
}

QString newExportPath(const QString& what, const QDateTime& now, const QString& suffix)
{
    ProgramHome::makePrivateFolder(ProgramHome::exportsDir());
    // The name is the export's safe name plus the time to the second.
    const QString stem = ProgramHome::exportsDir() + u'/' + FileCopy::safeFileName(what) + u' ' +
                         now.toString(u"yyyy-MM-dd hhmmss"_s);
    QString path = stem + suffix;
    // Clashes get " (2)", " (3)" and so on before the suffix, until a free name is found.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + u" (%1)"_s.arg(n) + suffix;
    return path;
}

} // namespace Workbook
