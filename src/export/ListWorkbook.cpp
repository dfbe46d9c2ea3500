/*
 * Builds an .xlsx workbook from spreadsheet templates and streams it into a zip in a temporary
 * file. Each added sheet is parsed from a template worksheet. Rows above the list are written with
 * placeholders filled, and the list row is repeated once per line. The rows and merges below the
 * list move down by the number of added lines. Cell formats of other templates are appended to the
 * base template's style sheet and renumbered. Placeholders must be set before addSheet copies
 * them, and saveAs comes last: it writes the package parts, verifies the file and moves it to its
 * destination.
 */
#include "export/ListWorkbook.h"

#include "core/FileCopy.h"
#include "core/ProgramHome.h"
#include "export/XmlCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cstring>

using namespace Qt::StringLiterals;

namespace Workbook {
namespace {

// Reads a template whole and unpacks it. A file that cannot be opened and a zip that cannot be
// read both become an ExportError that shows shownName instead of the path.
Zip::Entries readTemplate(const QString& file, const QString& shownName)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw ExportError(u"找不到导出模板 %1。"_s.arg(shownName));
    try {
        return Zip::read(in.readAll());
    } catch (const Zip::Unreadable& e) {
        throw ExportError(u"导出模板 %1 已损坏，无法读取（%2）。"_s.arg(shownName, e.message()));
    }
}

// Replaces the number of an attribute (fontId="3") in an element's markup.
QString mapAttribute(QString markup, const QString& attribute, const std::function<int(int)>& map)
{
    // Only the first occurrence is changed, and markup without the attribute comes back as it was.
    // The leading \b stops a longer name that ends in the same letters from matching. Example:
    // fontId="3" with a map of id+5 gives fontId="8".
    const QRegularExpression pattern(u"\\b"_s + attribute + u"=\"(\\d+)\""_s);
    const QRegularExpressionMatch match = pattern.match(markup);
    if (match.hasMatch())
        markup.replace(match.capturedStart(1), match.capturedLength(1), QString::number(map(match.captured(1).toInt())));
    return markup;
}

// Where the element whose start tag the reader has just read begins: the reader may already have
// taken the tag's '<' when it ended the text before it.
qint64 elementStart(const QString& xml, qint64 offset)
{
    // Example: in "text<b>", after the text token the offset may already be past the '<'.
    // Searching backwards from the offset finds it again.
    return offset < xml.size() && xml.at(offset) == u'<' ? offset : xml.lastIndexOf(u'<', offset);
}

// One merged area. Its rows and columns are 1-based, as rowOf and columnNumber return them.
struct Range {
    int firstRow, firstColumn, lastRow, lastColumn;
};

// Skips the leading capital letters, so "AB12" gives 12. A reference with other leading characters
// makes toInt fail and gives 0.
int rowOf(QStringView reference)
{
    qsizetype i = 0;
    while (i < reference.size() && reference.at(i) >= u'A' && reference.at(i) <= u'Z')
        ++i;
    return reference.mid(i).toInt();
}

// One worksheet of a template, taken apart.
struct TemplateSheet {
    // One template cell. Shared-string cells hold the resolved text. number is set only for value
    // cells whose type is absent or "n".
    struct Cell {
        int column = 0;
        QString style;
        QString text;
        bool number = false;
    };
    // number is the template's 1-based row number. style holds the row's s attribute, which is
    // kept apart so it can be remapped.
    struct Row {
        int number = 0;
        QString attributes; // besides r and s, as written
        QString style;
        std::vector<Cell> cells;
    };
    // prefix is the namespace prefix of sheetData with its colon (such as "x:"), or empty. It is
    // reused for every element that is written.
    QString head; // up to the rows, without the template's size
    QString prefix;
    std::vector<Row> rows;
    QList<Range> merges;
    QStringList tailParts; // the elements after the rows that are kept, with a marker for the merges
    QString end;           // after the last element
};

// Character \x01 is not allowed in XML 1.0 text, so no kept element's markup can equal this
// marker.
const QString kMergesMarker = u"\x01merges"_s;

// Walks the sheet XML once, tracking depth: depth 1 is the root and depth 2 its children.
// childStart holds the start of the current child so that kept elements after the rows can be
// copied verbatim. Rows count only inside sheetData. The row and cell pointers stay valid because
// the next push_back into their vector happens only after the element has closed.
TemplateSheet parseSheet(const Zip::Entries& parts, int index, const QString& shownName)
{
    const auto sheets = sheetParts(parts);
    if (index < 0 || index >= sheets.size())
        throw ExportError(u"导出模板 %1 中没有第 %2 张工作表。"_s.arg(shownName).arg(index + 1));
    const QString xml = QString::fromUtf8(part(parts, sheets.at(index).second));
    const QStringList strings = sharedStrings(parts);
    TemplateSheet sheet;
    QXmlStreamReader reader(xml);
    int depth = 0;
    qint64 childStart = 0;
    qint64 sheetDataStart = -1;
    qint64 lastChildEnd = -1;
    bool afterRows = false;
    TemplateSheet::Row* row = nullptr;
    TemplateSheet::Cell* cell = nullptr;
    QString cellType;
    while (!reader.atEnd()) {
        const qint64 before = reader.characterOffset();
        const auto token = reader.readNext();
        const qint64 tokenStart = token == QXmlStreamReader::StartElement ? elementStart(xml, before) : before;
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const auto name = reader.name();
            const QXmlStreamAttributes attributes = reader.attributes();
            if (depth == 2) {
                childStart = tokenStart;
                if (name == u"sheetData"_s) {
                    sheetDataStart = tokenStart;
                    const QString qualified = reader.qualifiedName().toString();
                    // "sheetData" has 9 characters, so "x:sheetData" leaves "x:" and an unprefixed
                    // name leaves "".
                    sheet.prefix = qualified.left(qualified.size() - 9);
                }
            } else if (depth == 3 && name == u"row"_s && sheetDataStart >= 0 && !afterRows) {
                TemplateSheet::Row r;
                const int number = attributes.value(u"r"_s).toInt();
                // A row without r follows the previous row, or is row 1 when it comes first. The
                // spans attribute is dropped, and other attributes are kept, escaped again.
                r.number = number > 0 ? number : (sheet.rows.empty() ? 1 : sheet.rows.back().number + 1);
                for (const QXmlStreamAttribute& a : attributes) {
                    if (a.qualifiedName() == u"r"_s || a.qualifiedName() == u"spans"_s)
                        continue;
                    if (a.qualifiedName() == u"s"_s)
                        r.style = a.value().toString();
                    else
                        r.attributes += u' ' + a.qualifiedName().toString() + u"=\""_s +
                                        xmlEscaped(a.value().toString()) + u'"';
                }
                sheet.rows.push_back(r);
                row = &sheet.rows.back();
            } else if (depth == 4 && name == u"c"_s && row) {
                TemplateSheet::Cell c;
                const QStringView reference = attributes.value(u"r"_s);
                // A cell without r takes the column after the previous cell, or column 1.
                c.column = reference.isEmpty() ? (row->cells.empty() ? 1 : row->cells.back().column + 1)
                                               : columnNumber(reference);
                c.style = attributes.value(u"s"_s).toString();
                cellType = attributes.value(u"t"_s).toString();
                row->cells.push_back(c);
                cell = &row->cells.back();
            } else if (cell && name == u"v"_s) {
                // readElementText consumes the end tag, so no EndElement arrives for v and the
                // depth is lowered here instead. A shared-string index out of range gives an empty
                // text.
                const QString value = reader.readElementText();
                --depth;
                if (cellType == u"s"_s) {
                    cell->text = strings.value(value.toInt());
                } else {
                    cell->text = value;
                    cell->number = cellType.isEmpty() || cellType == u"n"_s;
                }
            } else if (cell && name == u"t"_s && cellType == u"inlineStr"_s) {
                // An inline string may have several runs, each with a t element, and their texts
                // are joined.
                cell->text += reader.readElementText();
                --depth;
            } else if (depth == 3 && name == u"mergeCell"_s) {
                const QStringList ends = attributes.value(u"ref"_s).toString().split(u':');
                // A one-cell ref without a colon uses the same cell as both ends.
                const QString last = ends.value(1, ends.first());
                sheet.merges.append({rowOf(ends.first()), columnNumber(ends.first()), rowOf(last), columnNumber(last)});
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 4 && reader.name() == u"c"_s)
                cell = nullptr;
            if (depth == 3 && reader.name() == u"row"_s)
                row = nullptr;
            if (depth == 2) {
                // Each child of the root ends here. After sheetData, a kept element is copied with
                // its relationship-id attributes removed. mergeCells becomes the marker so it can
                // be rebuilt once rows have moved. Any other element after the rows is dropped.
                const qint64 childEnd = reader.characterOffset();
                const auto name = reader.name();
                if (name == u"sheetData"_s) {
                    afterRows = true;
                } else if (afterRows) {
                    // What refers to other parts (drawings, links) or to rows that move is left out.
                    static const QStringList kept{u"sheetProtection"_s, u"phoneticPr"_s, u"printOptions"_s,
                                                  u"pageMargins"_s, u"pageSetup"_s, u"headerFooter"_s, u"colBreaks"_s};
                    if (name == u"mergeCells"_s) {
                        sheet.tailParts << kMergesMarker;
                    } else if (kept.contains(name.toString())) {
                        static const QRegularExpression relation(uR"(\s[\w.-]+:id="[^"]*")"_s);
                        sheet.tailParts << xml.mid(childStart, childEnd - childStart).remove(relation);
                    }
                }
                // The end of the last child, so end keeps only the root's closing tag and what
                // follows it.
                lastChildEnd = childEnd;
            }
            --depth;
        }
    }
    if (reader.hasError() || sheetDataStart < 0)
        throw ExportError(u"导出模板 %1 不是有效的电子表格模板。"_s.arg(shownName));
    // The dimension element records the template's used range, which no longer holds once list
    // rows are added.
    static const QRegularExpression dimension(uR"(<(?:\w+:)?dimension\s[^>]*/>)"_s);
    sheet.head = xml.left(sheetDataStart).remove(dimension);
    sheet.end = xml.mid(lastChildEnd);
    return sheet;
}

// Replaces every key found in the text with the value's text. A text without '{' is returned
// unchanged, so only keys containing '{' can ever be matched.
QString filled(QString text, const QHash<QString, Value>& values)
{
    if (!text.contains(u'{'))
        return text;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text.replace(it.key(), QString::fromUtf8(it.value().utf8));
    return text;
}

} // namespace

// The workbook's cell formats: the base template's, with those of other templates appended and
// their numbers mapped.
class ListWorkbook::Styles {
public:
    // Records, for each child list of the root (numFmts, fonts, cellXfs and so on), the offsets of
    // its start and end and the verbatim markup of each item. Invalid XML clears m_valid, and
    // import then refuses to merge.
    explicit Styles(const QString& xml) : m_xml(xml)
    {
        QXmlStreamReader reader(xml);
        int depth = 0;
        QString list;
        qint64 itemStart = 0;
        while (!reader.atEnd()) {
            const qint64 before = reader.characterOffset();
            const auto token = reader.readNext();
            const qint64 tokenStart = token == QXmlStreamReader::StartElement ? elementStart(xml, before) : before;
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
                if (depth == 2) {
                    list = reader.name().toString();
                    m_lists[list].start = tokenStart;
                } else if (depth == 3) {
                    itemStart = tokenStart;
                }
            } else if (token == QXmlStreamReader::EndElement) {
                if (depth == 3 && m_lists.contains(list))
                    m_lists[list].items << xml.mid(itemStart, reader.characterOffset() - itemStart);
                if (depth == 2)
                    m_lists[list].end = reader.characterOffset();
                --depth;
            }
        }
        m_valid = !reader.hasError();
    }

    // Appends the formats of another template's styles; returns how its cell styles are numbered here.
    QHash<QString, QString> import(const QString& xml)
    {
        QHash<QString, QString> map;
        Styles other(xml);
        if (!m_valid || !other.m_valid)
            return map;
        for (const QString& list : {u"fonts"_s, u"fills"_s, u"borders"_s, u"cellXfs"_s})
            if (!m_lists.contains(list) || !other.m_lists.contains(list))
                return map;
        QHash<int, int> formats;
        // Custom number formats start at 164. The first loop only raises nextFormat above the
        // base's highest id. Example: base ids 164 and 170 make nextFormat 171, and the other
        // template's 164 and 165 become 171 and 172.
        int nextFormat = 164;
        for (const QString& item : std::as_const(m_lists[u"numFmts"_s].items))
            mapAttribute(item, u"numFmtId"_s, [&](int id) { return nextFormat = std::max(nextFormat, id + 1), id; });
        for (const QString& item : std::as_const(other.m_lists[u"numFmts"_s].items))
            m_lists[u"numFmts"_s].items << mapAttribute(item, u"numFmtId"_s, [&](int id) {
                formats.insert(id, nextFormat);
                return nextFormat++;
            });
        // Counts taken before appending are the offsets for the other template's ids. With 4 base
        // fonts, its fontId="1" becomes 5.
        const int fonts = int(m_lists[u"fonts"_s].items.size());
        const int fills = int(m_lists[u"fills"_s].items.size());
        const int borders = int(m_lists[u"borders"_s].items.size());
        for (const QString& list : {u"fonts"_s, u"fills"_s, u"borders"_s})
            m_lists[list].items += other.m_lists[list].items;
        QStringList& cellXfs = m_lists[u"cellXfs"_s].items;
        const QStringList& theirs = other.m_lists[u"cellXfs"_s].items;
        for (qsizetype i = 0; i < theirs.size(); ++i) {
            QString xf = theirs.at(i);
            xf = mapAttribute(xf, u"numFmtId"_s, [&](int id) { return formats.value(id, id); });
            xf = mapAttribute(xf, u"fontId"_s, [&](int id) { return id + fonts; });
            xf = mapAttribute(xf, u"fillId"_s, [&](int id) { return id + fills; });
            xf = mapAttribute(xf, u"borderId"_s, [&](int id) { return id + borders; });
            // The other template's cell style formats are not imported, so each imported format
            // points at the base's first one.
            xf = mapAttribute(xf, u"xfId"_s, [](int) { return 0; });
            // Keys are the other template's cellXfs index as text, values the new index. With 10
            // base formats, its s="2" maps to "12".
            map.insert(QString::number(i), QString::number(cellXfs.size()));
            cellXfs << xf;
        }
        // Set on every successful import, so xml() rebuilds the lists even when nothing was added.
        m_changed = true;
        return map;
    }

    QByteArray xml() const
    {
        // An unchanged style sheet is written back exactly as read.
        if (!m_changed)
            return m_xml.toUtf8();
        // Rebuilds a list element from its items with a fresh count.
        auto markup = [this](const QString& name) -> QString {
            const QStringList items = m_lists.value(name).items;
            return u'<' + name + u" count=\""_s + QString::number(items.size()) + u"\">"_s + items.join(QString()) +
                   u"</"_s + name + u'>';
        };
        // Each list rewritten in place, from the end so the earlier places hold; the number formats
        // come first in a style sheet.
        QMap<qint64, std::pair<qint64, QString>> replacements; // start → (end, markup)
        for (const QString& name : {u"fonts"_s, u"fills"_s, u"borders"_s, u"cellXfs"_s}) {
            const List list = m_lists.value(name);
            replacements.insert(list.start, {list.end, markup(name)});
        }
        // An existing numFmts element is rewritten, or removed when it has no items. If the base
        // had no numFmts element but formats were imported, they are written just before fonts,
        // since number formats come first in a style sheet.
        const List formats = m_lists.value(u"numFmts"_s);
        if (formats.end > 0)
            replacements.insert(formats.start, {formats.end, formats.items.isEmpty() ? QString() : markup(u"numFmts"_s)});
        else if (!formats.items.isEmpty())
            replacements.insert(m_lists.value(u"fonts"_s).start, {m_lists.value(u"fonts"_s).end,
                                                                  markup(u"numFmts"_s) + markup(u"fonts"_s)});
        QString out = m_xml;
        for (auto it = replacements.constEnd(); it != replacements.constBegin();) {
            --it;
            out.replace(it.key(), it.value().first - it.key(), it.value().second);
        }
        return out.toUtf8();
    }

private:
    // start is the offset of the list's start tag and end the offset just past its end tag. A list
    // the base lacks keeps end 0.
    struct List {
        qint64 start = 0;
        qint64 end = 0;
        QStringList items;
    };
    QString m_xml;
    QHash<QString, List> m_lists;
    bool m_valid = false;
    bool m_changed = false;
};

// The base template comes from the program's xlt folder, and its style sheet is the one every
// sheet's formats end up in. QTemporaryFile replaces XXXXXX with a unique part. The zip writes
// straight into the open file.
ListWorkbook::ListWorkbook(const QString& baseTemplate) : m_baseName(baseTemplate)
{
    m_base = readTemplate(ProgramHome::asset(u"xlt/"_s + baseTemplate), baseTemplate);
    m_styles = std::make_unique<Styles>(QString::fromUtf8(part(m_base, u"xl/styles.xml"_s)));
    const QString folder = ProgramHome::privateTempDir();
    m_file = std::make_unique<QTemporaryFile>(folder + u"/export-XXXXXX.xlsx"_s);
    if (!m_file->open())
        throw ExportError(u"无法创建临时文件：%1"_s.arg(m_file->errorString()));
    m_zip = std::make_unique<ZipWriter>(m_file.get());
}

// Defined here, where Styles is a complete type, as destroying its unique_ptr requires.
ListWorkbook::~ListWorkbook() = default;

// Applies to sheets added after this call. A sheet's own placeholders override a value of the same
// key.
void ListWorkbook::setPlaceholder(const QString& placeholder, const Value& value)
{
    m_placeholders.insert(placeholder, value);
}

// A sheet with its own template file reads that file and imports its formats again on every call.
// A sheet without one uses the base template and keeps its style numbers.
QString ListWorkbook::addSheet(const Sheet& wanted)
{
    const bool own = !wanted.templateFile.isEmpty();
    const QString shownName = own ? QFileInfo(wanted.templateFile).fileName() : m_baseName;
    const Zip::Entries parts = own ? readTemplate(wanted.templateFile, shownName) : m_base;
    const TemplateSheet sheet = parseSheet(parts, wanted.templateSheet, shownName);
    const QHash<QString, QString> styles =
        own ? m_styles->import(QString::fromUtf8(part(parts, u"xl/styles.xml"_s))) : QHash<QString, QString>();
    // For an own template, a style without a mapping becomes empty, and such styles are written
    // without an s attribute.
    auto style = [&](const QString& s) { return own ? styles.value(s) : s; };

    QHash<QString, Value> values = m_placeholders;
    values.insert(wanted.placeholders);
    // The list's row: the first that holds a row placeholder.
    int listRow = -1;
    // The first row in which any cell contains any field name as text is the list row.
    for (std::size_t r = 0; r < sheet.rows.size() && listRow < 0; ++r)
        for (const TemplateSheet::Cell& c : sheet.rows[r].cells)
            if (std::any_of(wanted.fields.cbegin(), wanted.fields.cend(), [&](const QString& f) { return c.text.contains(f); }))
                listRow = int(r);
    if (listRow < 0)
        throw ExportError(u"导出模板 %1 中没有写明细的行（含 %2 等占位符的行）。"_s.arg(shownName, wanted.fields.join(u"、"_s)));
    const int listNumber = sheet.rows[std::size_t(listRow)].number;
    // Zero lines gives -1: the rows below move up one into the list row's place. Example: list row
    // 5 with 3 lines moves row 6 to 8.
    const int moved = int(wanted.lines) - 1; // how far the rows below the list move
    auto newRow = [&](int number) { return number > listNumber ? number + moved : number; };

    // Sheets are numbered in the order they are added, and saveAs relies on sheetN.xml matching
    // the Nth name.
    const QString name = sheetName(wanted.name, m_usedNames, u"Sheet%1"_s.arg(m_sheetNames.size() + 1));
    m_sheetNames << name;
    const QString partName = u"xl/worksheets/sheet%1.xml"_s.arg(m_sheetNames.size());
    m_zip->beginFile(partName, 1);
    // The sheet's XML is checked as it is written: all of it but the list's rows after the first
    // when every cell of the list row is a field, for those rows repeat a checked row's markup and
    // differ only in numbers and escaped, valid texts.
    XmlCheck check;
    QByteArray out;
    qsizetype unchecked = 0; // where in `out` the part not yet checked begins
    // Writes to the zip only once out reaches 256 KiB, unless always is set. Pending bytes are fed
    // to the checker first, and clearing out makes unchecked 0 again.
    auto flush = [&](bool always) {
        if (!always && out.size() < (1 << 18))
            return;
        check.feed(QByteArrayView(out).sliced(unchecked));
        unchecked = 0;
        m_zip->write(out);
        out.resize(0); // keeps its room for the next rows
    };
    static const QRegularExpression columnStyle(uR"((<(?:\w+:)?col\b[^>]*\bstyle=")(\d+))"_s);
    QString head = sheet.head;
    if (own) {
        // Remaps the style numbers of col elements in an own template's head. Searching resumes
        // after the replaced digits.
        for (qsizetype at = 0;;) {
            const QRegularExpressionMatch m = columnStyle.match(head, at);
            if (!m.hasMatch())
                break;
            head.replace(m.capturedStart(2), m.capturedLength(2), style(m.captured(2)));
            at = m.capturedStart(2) + 1;
        }
    }
    const QString p = sheet.prefix;
    // The head ends just before sheetData, which is opened again without attributes.
    out += (head + u'<' + p + u"sheetData>"_s).toUtf8();

    // Markup made once: a list of many rows writes bytes only.
    const QByteArray p8 = p.toUtf8();
    // With no prefix, a number cell reads <c r="B7" s="3"><v>12</v></c>. A text cell reads <c
    // r="B7" t="inlineStr"><is><t xml:space="preserve">…</t></is></c>.
    const QByteArray cellOpen = '<' + p8 + "c r=\"";
    const QByteArray numberOpen = "><" + p8 + "v>";
    const QByteArray numberClose = "</" + p8 + "v></" + p8 + "c>";
    const QByteArray textOpen = " t=\"inlineStr\"><" + p8 + "is><" + p8 + "t xml:space=\"preserve\">";
    const QByteArray textClose = "</" + p8 + "t></" + p8 + "is></" + p8 + "c>";
    QHash<int, QByteArray> columnNames;
    QHash<QString, QByteArray> styleAttributes;
    // Cached per template style. An empty or unmapped style gives no attribute at all.
    auto styleAttribute = [&](const QString& cellStyle) {
        auto attribute = styleAttributes.constFind(cellStyle);
        if (attribute == styleAttributes.cend()) {
            const QString mapped = cellStyle.isEmpty() ? QString() : style(cellStyle);
            attribute = styleAttributes.insert(
                cellStyle, mapped.isEmpty() ? QByteArray() : " s=\"" + mapped.toLatin1() + '"');
        }
        return *attribute;
    };
    // An empty text writes a self-closing cell that keeps its style. Number text is written as is,
    // while other text is escaped.
    auto writeCell = [&](QByteArrayView row, const TemplateSheet::Cell& c, QByteArrayView text, bool number) {
        auto name = columnNames.constFind(c.column);
        if (name == columnNames.cend())
            name = columnNames.insert(c.column, columnName(c.column).toLatin1());
        out += cellOpen;
        out += *name;
        out += row;
        out += '"';
        out += styleAttribute(c.style);
        if (text.isEmpty()) {
            out += "/>";
        } else if (number) {
            out += numberOpen;
            out += text;
            out += numberClose;
        } else {
            out += textOpen;
            appendXmlEscaped(out, text);
            out += textClose;
        }
    };
    // A row's markup before and after its number.
    auto rowOpening = [&](const TemplateSheet::Row& r) {
        QString after = u'"' + r.attributes;
        if (!r.style.isEmpty() && !style(r.style).isEmpty())
            after += u" s=\""_s + style(r.style) + u'"';
        return std::pair((u'<' + p + u"row r=\""_s).toUtf8(), (after + u'>').toUtf8());
    };
    const QByteArray closeRow = (u"</"_s + p + u"row>"_s).toUtf8();
    // A fixed row: placeholders filled; a cell that is only a placeholder of a number is a number.
    auto writeFixedRow = [&](const TemplateSheet::Row& r, int number) {
        const auto [open, afterNumber] = rowOpening(r);
        const QByteArray row = QByteArray::number(number);
        out += open + row + afterNumber;
        for (const TemplateSheet::Cell& c : r.cells) {
            const auto whole = values.constFind(c.text.trimmed());
            if (!c.number && whole != values.cend())
                writeCell(row, c, whole->utf8, whole->number);
            else
                writeCell(row, c, (c.number ? c.text : filled(c.text, values)).toUtf8(), c.number);
        }
        out += closeRow;
    };

    // Rows above the list keep their numbers.
    for (std::size_t r = 0; r < std::size_t(listRow); ++r)
        writeFixedRow(sheet.rows[r], sheet.rows[r].number);
    // The list: each cell of the row is one field, text around fields, or fixed.
    const TemplateSheet::Row& listTemplate = sheet.rows[std::size_t(listRow)];
    // Each list cell's field index, where the trimmed text equals a field name exactly, or -1.
    std::vector<int> fieldOf(listTemplate.cells.size(), -1);
    for (std::size_t c = 0; c < listTemplate.cells.size(); ++c)
        fieldOf[c] = int(wanted.fields.indexOf(listTemplate.cells[c].text.trimmed()));
    const auto [listOpen, listAfterNumber] = rowOpening(listTemplate);
    // A list row of field cells only is written as bytes into room made once for the row, each
    // cell's markup before and after its row number made here.
    struct FieldCell {
        QByteArray head;                            // <c r="B
        QByteArray emptyTail, numberTail, textTail; // from the row number's closing quote on
        std::size_t field = 0;
    };
    std::vector<FieldCell> fieldCells;
    qsizetype longestMarkup = 0;
    const bool fieldsOnly = std::all_of(fieldOf.cbegin(), fieldOf.cend(), [](int f) { return f >= 0; });
    for (std::size_t c = 0; c < listTemplate.cells.size() && fieldsOnly; ++c) {
        const TemplateSheet::Cell& cell = listTemplate.cells[c];
        const QByteArray attribute = '"' + styleAttribute(cell.style);
        FieldCell f{cellOpen + columnName(cell.column).toLatin1(), attribute + "/>", attribute + numberOpen,
                    attribute + textOpen, std::size_t(fieldOf[c])};
        // The longest head plus tail plus closing markup of any cell. It serves as the bound for
        // every cell of the row.
        longestMarkup =
            std::max(longestMarkup,
                     f.head.size() + std::max({f.emptyTail.size(), f.numberTail.size(), f.textTail.size()}) +
                         std::max(numberClose.size(), textClose.size()));
        fieldCells.push_back(std::move(f));
    }
    // Reserves room first: per cell, the longest markup, the row number and six bytes per value
    // byte so escaped text fits. It then copies bytes with memcpy and finally cuts out back to
    // what was used.
    auto writeFieldRow = [&](QByteArrayView number, const std::vector<Value>& values) {
        qsizetype room = listOpen.size() + number.size() + listAfterNumber.size() + closeRow.size();
        for (const FieldCell& f : fieldCells)
            room += longestMarkup + number.size() + 6 * values[f.field].utf8.size();
        const qsizetype at = out.size();
        out.resize(at + room);
        char* to = out.data() + at;
        auto put = [&to](QByteArrayView bytes) {
            std::memcpy(to, bytes.data(), std::size_t(bytes.size()));
            to += bytes.size();
        };
        put(listOpen);
        put(number);
        put(listAfterNumber);
        for (const FieldCell& f : fieldCells) {
            const Value& v = values[f.field];
            put(f.head);
            put(number);
            if (v.utf8.isEmpty()) {
                put(f.emptyTail);
            } else if (v.number) {
                put(f.numberTail);
                put(v.utf8);
                put(numberClose);
            } else {
                put(f.textTail);
                char* end = writeXmlEscaped(to, v.utf8);
                // After the slow path, out is grown again so the remaining cells keep at least
                // room bytes. Example: at=1000, room=500, used=1700 resizes to 1000+max(500,
                // 1200)=2200.
                if (!end) { // bytes that are no UTF-8: the cell goes the longer way
                    out.resize(to - out.constData());
                    appendXmlEscaped(out, v.utf8);
                    const qsizetype used = out.size();
                    out.resize(at + std::max(room, used - at + room));
                    to = out.data() + used;
                } else {
                    to = end;
                }
                put(textClose);
            }
        }
        put(closeRow);
        out.resize(to - out.constData());
    };
    // Reused for every line: each value is emptied, keeping its capacity, before wanted.line fills
    // it.
    std::vector<Value> line(std::size_t(wanted.fields.size()));
    char row[16];
    for (qsizetype i = 0; i < wanted.lines; ++i) {
        for (Value& v : line) {
            v.utf8.resize(0);
            v.number = false;
        }
        wanted.line(i, line);
        // to_chars writes the decimal row number, listNumber + i, into row without allocating.
        const QByteArrayView number(row, std::to_chars(row, row + sizeof row, listNumber + i).ptr - row);
        // The first row is left among the bytes still to be checked. For a later row, the bytes
        // pending before it are fed, and unchecked is then moved past the row so the checker never
        // sees it.
        if (fieldsOnly) {
            if (i > 0)
                check.feed(QByteArrayView(out).sliced(unchecked));
            writeFieldRow(number, line);
            if (i > 0)
                unchecked = out.size();
            flush(false);
            continue;
        }
        // Mixed row: field cells take their value. Other text cells are filled from the
        // placeholders and then have each field name replaced by this line's value.
        out += listOpen;
        out += number;
        out += listAfterNumber;
        for (std::size_t c = 0; c < listTemplate.cells.size(); ++c) {
            const TemplateSheet::Cell& cell = listTemplate.cells[c];
            if (fieldOf[c] >= 0) {
                const Value& v = line[std::size_t(fieldOf[c])];
                writeCell(number, cell, v.utf8, v.number);
                continue;
            }
            QString text = cell.number ? cell.text : filled(cell.text, values);
            for (qsizetype f = 0; f < wanted.fields.size() && !cell.number; ++f)
                text.replace(wanted.fields.at(f), QString::fromUtf8(line[std::size_t(f)].utf8));
            writeCell(number, cell, text.toUtf8(), cell.number);
        }
        out += closeRow;
        flush(false);
    }
    // Rows below the list move by newRow.
    for (std::size_t r = std::size_t(listRow) + 1; r < sheet.rows.size(); ++r)
        writeFixedRow(sheet.rows[r], newRow(sheet.rows[r].number));
    out += (u"</"_s + p + u"sheetData>"_s).toUtf8();

    // Kept elements are written in template order, and the marker is replaced by the rebuilt
    // mergeCells.
    for (const QString& tailPart : sheet.tailParts) {
        if (tailPart != kMergesMarker) {
            out += tailPart.toUtf8();
            continue;
        }
        // Merged cells move with their rows; those on the list's row go.
        QString merges;
        int count = 0;
        // A merge that covers the list row is dropped. Others move with their rows: with list row
        // 5 and 3 lines, A7:C8 becomes A9:C10. If none remain, no mergeCells element is written.
        for (const Range& m : sheet.merges) {
            if (m.firstRow <= listNumber && m.lastRow >= listNumber)
                continue;
            merges += u'<' + p + u"mergeCell ref=\""_s + columnName(m.firstColumn) + QString::number(newRow(m.firstRow)) +
                      u':' + columnName(m.lastColumn) + QString::number(newRow(m.lastRow)) + u"\"/>"_s;
            ++count;
        }
        if (count > 0)
            out += (u'<' + p + u"mergeCells count=\""_s + QString::number(count) + u"\">"_s + merges + u"</"_s + p +
                    u"mergeCells>"_s)
                       .toUtf8();
    }
    out += sheet.end.toUtf8();
    // The rest is checked and written, and the XML error is raised only after the part has been
    // closed.
    flush(true);
    m_zip->endFile();
    if (!check.finish())
        throw ExportError(u"写出的工作簿无法被电子表格程序读取：工作表“%1”不是格式正确的 XML（%2）"_s.arg(
            name, check.error()));
    // Records the parts checked while writing, which are handed to verify in saveAs.
    m_checkedParts.insert(partName);
    return name;
}

// Finishes the package. It adds the content types, the workbook with one sheet entry per added
// sheet (sheet N gets sheetId N and rIdN), the relationships and the merged styles. The zip is
// then closed, the file verified and moved to path.
void ListWorkbook::saveAs(const QString& path)
{
    if (m_sheetNames.isEmpty())
        throw ExportError(u"工作簿中没有工作表。"_s);
    QString types = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    u"<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                    u"<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                    u"<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                    u"<Override PartName=\"/xl/workbook.xml\" "
                    u"ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                    u"<Override PartName=\"/xl/styles.xml\" "
                    u"ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"_s;
    QString workbook = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       u"<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       u"xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                       u"<bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>"_s;
    QString rels = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   u"<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"_s;
    for (qsizetype i = 1; i <= m_sheetNames.size(); ++i) {
        const QString n = QString::number(i);
        types += u"<Override PartName=\"/xl/worksheets/sheet"_s + n +
                 u".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"_s;
        // Sheet names are escaped, since they become attribute values.
        workbook += u"<sheet name=\""_s + xmlEscaped(m_sheetNames.at(i - 1)) + u"\" sheetId=\""_s + n + u"\" r:id=\"rId"_s +
                    n + u"\"/>"_s;
        rels += u"<Relationship Id=\"rId"_s + n +
                u"\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                u"Target=\"worksheets/sheet"_s + n + u".xml\"/>"_s;
    }
    types += u"</Types>"_s;
    workbook += u"</sheets></workbook>"_s;
    rels += u"<Relationship Id=\"rIdStyles\" "
            u"Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            u"Target=\"styles.xml\"/></Relationships>"_s;
    m_zip->addFile(u"[Content_Types].xml"_s, types.toUtf8());
    m_zip->addFile(u"_rels/.rels"_s,
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                   "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    m_zip->addFile(u"xl/workbook.xml"_s, workbook.toUtf8());
    m_zip->addFile(u"xl/_rels/workbook.xml.rels"_s, rels.toUtf8());
    m_zip->addFile(u"xl/styles.xml"_s, m_styles->xml());
    m_zip->finish();
    if (!m_file->flush())
        throw ExportError(u"写入导出文件失败（%1）。"_s.arg(m_file->errorString()));
    m_file->close();
    verify(m_file->fileName(), m_checkedParts);
    // If the move fails, the temporary file keeps auto-removal and is deleted with the object.
    if (const std::optional<QString> problem = FileCopy::moveInto(m_file->fileName(), path))
        throw ExportError(u"无法写入导出文件 %1（%2）。"_s.arg(QDir::toNativeSeparators(path), *problem));
    // After a successful move, auto-removal is turned off so QTemporaryFile does not try to remove
    // the moved file.
    m_file->setAutoRemove(false);
}

} // namespace Workbook
