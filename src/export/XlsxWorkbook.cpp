#include "export/XlsxWorkbook.h"

#include <QDir>
#include <QHash>
#include <QUrl>
#include <QXmlStreamReader>

#include <cmath>

using namespace Qt::StringLiterals;

namespace Workbook {
namespace {

constexpr qint64 kChunk = 64 * 1024;
constexpr int kMaxColumn = 16384; // XFD
constexpr int kMaxRow = 1048576;

// One part of the workbook as XML, inflated in chunks straight into the XML reader. A DTD is
// refused before anything in it could be used: spreadsheet programs never write one, and its
// entities are how "billion laughs" files blow up.
class XmlPart final {
    Q_DISABLE_COPY_MOVE(XmlPart)
public:
    XmlPart(const ZipReader& zip, const QString& part) : m_zip(zip), m_part(zip.open(part)) {}

    // The next token; EndDocument once the root element has ended. Throws ReadError.
    QXmlStreamReader::TokenType next()
    {
        if (m_done)
            return QXmlStreamReader::EndDocument;
        for (;;) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            switch (token) {
            case QXmlStreamReader::Invalid:
                if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_atEnd) {
                    feed();
                    continue;
                }
                damaged(m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError ? u"内容不完整"_s
                                                                                       : m_xml.errorString());
            case QXmlStreamReader::DTD:
                throw ReadError(u"工作簿“%1”的 %2 含有 DTD 声明（DOCTYPE 或实体定义），电子表格程序不会写出这样的内容，"
                                u"可能是恶意构造的文件，已拒绝读取。"_s.arg(m_zip.fileName(), m_part->name()));
            case QXmlStreamReader::StartElement:
                ++m_depth;
                return token;
            case QXmlStreamReader::EndElement:
                if (--m_depth == 0)
                    m_done = true;
                return token;
            case QXmlStreamReader::EndDocument:
                m_done = true;
                return token;
            default:
                return token;
            }
        }
    }

    // Inside an element: true on the start of its next child (which the caller reads or skips
    // whole), false on the element's own end.
    bool nextChild()
    {
        for (;;) {
            const auto token = next();
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::EndElement)
                return false;
            if (token == QXmlStreamReader::EndDocument)
                damaged(u"内容不完整"_s);
        }
    }

    QStringView name() const { return m_xml.name(); }
    QXmlStreamAttributes attributes() const { return m_xml.attributes(); }

    // On a start element: the text inside it, at most `maxChars`; the reader then stands on its
    // end element. Nothing when the text is longer.
    std::optional<QString> text(qint64 maxChars)
    {
        QString text;
        const int depth = m_depth;
        for (;;) {
            const auto token = next();
            if (token == QXmlStreamReader::Characters) {
                if (text.size() + m_xml.text().size() > maxChars)
                    return std::nullopt;
                if (text.isEmpty())
                    text = m_xml.text().toString(); // mostly the only piece: one allocation of its size
                else
                    text += m_xml.text();
            } else if (token == QXmlStreamReader::EndElement && m_depth < depth) {
                return text;
            } else if (token == QXmlStreamReader::EndDocument) {
                damaged(u"内容不完整"_s);
            }
        }
    }

    // On an <si> or <is>: the texts of its runs, without the phonetic guides (<rPh>) that East
    // Asian spreadsheet programs keep beside a text.
    std::optional<QString> richText(qint64 maxChars)
    {
        QString text;
        const int depth = m_depth;
        for (;;) {
            const auto token = next();
            if (token == QXmlStreamReader::StartElement && name() == u"t"_s) {
                const std::optional<QString> run = this->text(maxChars - text.size());
                if (!run)
                    return std::nullopt;
                text += *run;
            } else if (token == QXmlStreamReader::StartElement && name() == u"rPh"_s) {
                skipElement();
            } else if (token == QXmlStreamReader::EndElement && m_depth < depth) {
                return text;
            } else if (token == QXmlStreamReader::EndDocument) {
                damaged(u"内容不完整"_s);
            }
        }
    }

    // On a start element: passes over everything up to its end.
    void skipElement()
    {
        const int depth = m_depth;
        while (m_depth >= depth)
            if (next() == QXmlStreamReader::EndDocument)
                damaged(u"内容不完整"_s);
    }

    [[noreturn]] void damaged(const QString& detail) const
    {
        throw ReadError(u"工作簿“%1”已损坏：%2 无法读取（%3）。"_s.arg(m_zip.fileName(), m_part->name(), detail));
    }

private:
    void feed()
    {
        QByteArray chunk(kChunk, Qt::Uninitialized);
        const qint64 got = m_part->read(chunk.data(), chunk.size());
        if (got == 0) {
            m_atEnd = true;
            return;
        }
        chunk.truncate(got);
        m_xml.addData(chunk);
    }

    const ZipReader& m_zip;
    std::unique_ptr<ZipReader::Part> m_part;
    QXmlStreamReader m_xml;
    int m_depth = 0;
    bool m_atEnd = false; // the part has no more bytes
    bool m_done = false;  // the root element has ended
};

struct Relationship {
    QString type;
    QString target; // the part's name in the archive
};

// Where a relationship of `source` points: relative to the source's folder, or from the root.
QString resolvePart(const QString& source, const QString& target)
{
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    if (decoded.startsWith(u'/'))
        return decoded.mid(1);
    const qsizetype slash = source.lastIndexOf(u'/');
    return QDir::cleanPath(slash < 0 ? decoded : source.left(slash + 1) + decoded);
}

// The relationships of a part (of the package itself when `source` is empty), by id.
QHash<QString, Relationship> relationships(const ZipReader& zip, const QString& source)
{
    const qsizetype slash = source.lastIndexOf(u'/');
    const QString relsPart = source.isEmpty()
                                 ? u"_rels/.rels"_s
                                 : source.left(slash + 1) + u"_rels/"_s + source.mid(slash + 1) + u".rels"_s;
    QHash<QString, Relationship> found;
    if (!zip.contains(relsPart))
        return found;
    XmlPart xml(zip, relsPart);
    for (auto token = xml.next(); token != QXmlStreamReader::EndDocument; token = xml.next()) {
        if (token != QXmlStreamReader::StartElement || xml.name() != u"Relationship"_s)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (a.value(u"TargetMode"_s) == u"External"_s)
            continue;
        found.insert(a.value(u"Id"_s).toString(),
                     {a.value(u"Type"_s).toString(), resolvePart(source, a.value(u"Target"_s).toString())});
    }
    return found;
}

// Whether a number format shows a date: it has a day or year, or months without hours or
// seconds; quoted text, escapes and [colour] or [$-804] sections aside.
bool isDateFormat(const QString& code)
{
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
    if (!(serial >= 0) || serial >= 2958466) // 9999-12-31
        return {};
    const qint64 day = qint64(std::floor(serial));
    if (dates1904)
        return QDate(1904, 1, 1).addDays(day);
    if (day == 0 || day == 60)
        return {};
    return day < 60 ? QDate(1899, 12, 31).addDays(day) : QDate(1899, 12, 30).addDays(day);
}

// "BC12" → column 55 and row 12 (0 where the reference has none); column 0 when malformed.
std::pair<int, int> parseReference(QStringView reference)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size(); ++i) {
        const char16_t c = reference.at(i).unicode();
        const char16_t upper = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
        if (upper < u'A' || upper > u'Z')
            break;
        column = column * 26 + (upper - u'A' + 1);
        if (column > kMaxColumn)
            return {0, 0};
    }
    bool ok = true;
    const int row = i < reference.size() ? reference.mid(i).toInt(&ok) : 0;
    if (!ok || row < 0 || row > kMaxRow)
        return {0, 0};
    return {column, row};
}

// One worksheet, streamed row by row.
class XlsxSheet final : public SheetSource {
public:
    XlsxSheet(std::shared_ptr<const XlsxWorkbook> workbook, QString name, const QString& part)
        : m_workbook(std::move(workbook)), m_name(std::move(name)), m_xml(m_workbook->zip(), part)
    {
    }
    QString sheetName() const override { return m_name; }

    bool nextRow(SheetRow& row) override
    {
        row.number = 0;
        row.cells.clear();
        while (!m_ended) {
            const auto token = m_xml.next();
            if (token == QXmlStreamReader::EndDocument) {
                m_ended = true;
            } else if (token == QXmlStreamReader::EndElement && m_inData && m_xml.name() == u"sheetData"_s) {
                m_ended = true; // what follows (merged cells, print settings) is not needed
            } else if (token == QXmlStreamReader::StartElement && !m_inData) {
                m_inData = m_xml.name() == u"sheetData"_s;
            } else if (token == QXmlStreamReader::StartElement && m_xml.name() == u"row"_s) {
                readRow(row);
                return true;
            } else if (token == QXmlStreamReader::StartElement) {
                m_xml.skipElement();
            }
        }
        return false;
    }

private:
    void readRow(SheetRow& row)
    {
        // A row without its number follows the one before; so does a cell without its place.
        const QString number = m_xml.attributes().value(u"r"_s).toString();
        bool numbered = !number.isEmpty();
        if (numbered) {
            bool ok = false;
            row.number = number.toInt(&ok);
            if (!ok || row.number < 1 || row.number > kMaxRow)
                m_xml.damaged(u"行号“%1”无效"_s.arg(number));
        } else {
            row.number = m_lastRow + 1;
        }
        int column = 0;
        while (m_xml.nextChild()) {
            if (m_xml.name() != u"c"_s) {
                m_xml.skipElement();
                continue;
            }
            const QXmlStreamAttributes attributes = m_xml.attributes();
            const QStringView reference = attributes.value(u"r"_s);
            if (reference.isEmpty()) {
                ++column;
            } else {
                const auto [referencedColumn, referencedRow] = parseReference(reference);
                if (referencedColumn == 0)
                    refuseCell(row.number, column + 1, u"单元格位置“%1”无效，工作簿已损坏。"_s.arg(reference));
                column = referencedColumn;
                if (!numbered && referencedRow > 0) {
                    row.number = referencedRow;
                    numbered = true;
                }
            }
            if (column > kMaxColumn)
                refuseCell(row.number, kMaxColumn, u"单元格超出了工作表的最后一列，工作簿已损坏。"_s);
            if (keeps(column))
                readCell(attributes, row, column);
            else
                m_xml.skipElement();
        }
        m_lastRow = row.number;
    }

    void readCell(const QXmlStreamAttributes& attributes, SheetRow& row, int column)
    {
        const QStringView type = attributes.value(u"t"_s); // the attributes are kept until the cell is read
        const int style = attributes.value(u"s"_s).toInt();
        const qint64 maxChars = m_workbook->zip().limits().cellChars;
        QString value;
        bool hasValue = false, hasFormula = false;
        while (m_xml.nextChild()) {
            const QStringView name = m_xml.name();
            std::optional<QString> text;
            if (name == u"v"_s) {
                text = m_xml.text(maxChars);
            } else if (name == u"is"_s) {
                text = m_xml.richText(maxChars);
            } else {
                hasFormula = hasFormula || name == u"f"_s;
                m_xml.skipElement();
                continue;
            }
            if (!text)
                refuseCell(row.number, column, u"单元格的文本超过 %1 个字符。"_s.arg(maxChars));
            value = *text;
            hasValue = !value.isEmpty() || name == u"is"_s; // a library may write an empty <v/>
        }
        SheetCell& cell = cellAt(row, column);
        cell = SheetCell();
        if (!hasValue) {
            // A formula whose result was never calculated and saved shows nothing yet means something.
            if (hasFormula)
                cell.kind = CellKind::Error;
            return;
        }
        if (type == u"s"_s) {
            bool ok = false;
            const qulonglong index = value.toULongLong(&ok);
            if (!ok || index >= m_workbook->sharedCount())
                refuseCell(row.number, column, u"共享文本编号“%1”不存在，工作簿已损坏。"_s.arg(value));
            setText(cell, m_workbook->shared(std::size_t(index)));
        } else if (type == u"inlineStr"_s || type == u"str"_s) {
            setText(cell, value);
        } else if (type == u"b"_s) {
            cell.kind = CellKind::Boolean;
            cell.raw = value.trimmed();
        } else if (type == u"e"_s) {
            cell.kind = CellKind::Error;
            cell.raw = value.trimmed();
        } else if (type == u"d"_s) {
            cell.kind = CellKind::Date;
            cell.raw = value.trimmed();
            cell.date = QDate::fromString(cell.raw.left(10), Qt::ISODate);
        } else if (type.isEmpty() || type == u"n"_s) {
            cell.raw = value.trimmed();
            bool ok = false;
            const double number = cell.raw.toDouble(&ok);
            if (!ok || !std::isfinite(number))
                refuseCell(row.number, column, u"数字“%1”无法识别，工作簿已损坏。"_s.arg(cell.raw));
            cell.kind = m_workbook->isDateStyle(style) ? CellKind::Date : CellKind::Number;
            cell.date = dateOfSerial(number, m_workbook->dates1904());
        } else {
            refuseCell(row.number, column, u"单元格类型“%1”无法识别，工作簿已损坏。"_s.arg(type));
        }
    }

    static void setText(SheetCell& cell, const QString& text)
    {
        cell.kind = text.isEmpty() ? CellKind::Empty : CellKind::Text;
        cell.raw = text;
    }

    std::shared_ptr<const XlsxWorkbook> m_workbook;
    QString m_name;
    XmlPart m_xml;
    int m_lastRow = 0;
    bool m_inData = false;
    bool m_ended = false;
};

} // namespace

XlsxWorkbook::XlsxWorkbook(const QString& path, const QString& fileName, const ReadLimits& limits)
    : m_zip(path, fileName, limits)
{
    // The workbook is where the package's main relationship points, whatever it is called.
    QString workbookPart = u"xl/workbook.xml"_s;
    for (const Relationship& r : relationships(m_zip, {}))
        if (r.type.endsWith(u"/officeDocument"_s))
            workbookPart = r.target;
    if (!m_zip.contains(workbookPart)) {
        if (m_zip.contains(u"content.xml"_s))
            throw ReadError(u"“%1”是 OpenDocument 表格，请在电子表格程序中另存为 Excel 工作簿（.xlsx）后再导入。"_s.arg(fileName));
        throw ReadError(u"“%1”不是 Excel 工作簿（.xlsx），无法读取。"_s.arg(fileName));
    }
    const QHash<QString, Relationship> parts = relationships(m_zip, workbookPart);
    XmlPart workbook(m_zip, workbookPart);
    for (auto token = workbook.next(); token != QXmlStreamReader::EndDocument; token = workbook.next()) {
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (workbook.name() == u"workbookPr"_s) {
            const QStringView system = workbook.attributes().value(u"date1904"_s);
            m_dates1904 = system == u"1"_s || system == u"true"_s;
        } else if (workbook.name() == u"sheet"_s) {
            const QXmlStreamAttributes a = workbook.attributes();
            QString id; // r:id, whichever prefix the relationships namespace has
            for (const QXmlStreamAttribute& attribute : a)
                if (attribute.name() == u"id"_s && !attribute.namespaceUri().isEmpty())
                    id = attribute.value().toString();
            const Relationship target = parts.value(id);
            // Chart sheets and old dialog sheets hold no rows.
            if (target.type.endsWith(u"/worksheet"_s))
                m_sheets.append({a.value(u"name"_s).toString(), target.target, !a.value(u"state"_s).isEmpty() &&
                                                                                    a.value(u"state"_s) != u"visible"_s});
        }
    }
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
    const qsizetype start = index == 0 ? 0 : m_sharedEnds[index - 1];
    return m_sharedText.mid(start, m_sharedEnds[index] - start);
}

void XlsxWorkbook::readSharedStrings(const QString& part)
{
    const qint64 limit = m_zip.limits().sharedTextChars;
    auto tooMany = [&] {
        return ReadError(u"工作簿“%1”的文本过多（超过 %2 万字），无法读取。"_s.arg(m_zip.fileName()).arg(limit / 10000));
    };
    XmlPart xml(m_zip, part);
    for (auto token = xml.next(); token != QXmlStreamReader::EndDocument; token = xml.next()) {
        if (token != QXmlStreamReader::StartElement || xml.name() != u"si"_s)
            continue;
        const std::optional<QString> text = xml.richText(limit - m_sharedText.size());
        // Each string's place costs memory too, however short the string.
        if (!text || qint64(m_sharedEnds.size()) >= limit / 4)
            throw tooMany();
        m_sharedText += *text;
        m_sharedEnds.push_back(m_sharedText.size());
    }
}

void XlsxWorkbook::readStyles(const QString& part)
{
    QHash<int, bool> customDates; // number format id → shows a date
    bool inCellFormats = false;
    XmlPart xml(m_zip, part);
    for (auto token = xml.next(); token != QXmlStreamReader::EndDocument; token = xml.next()) {
        if (xml.name() == u"cellXfs"_s) {
            inCellFormats = token == QXmlStreamReader::StartElement;
        } else if (token != QXmlStreamReader::StartElement) {
            continue;
        } else if (xml.name() == u"numFmt"_s) {
            const QXmlStreamAttributes a = xml.attributes();
            customDates.insert(a.value(u"numFmtId"_s).toInt(), isDateFormat(a.value(u"formatCode"_s).toString()));
        } else if (xml.name() == u"xf"_s && inCellFormats) {
            if (m_dateStyles.size() >= 1u << 20)
                xml.damaged(u"单元格格式过多"_s);
            const int id = xml.attributes().value(u"numFmtId"_s).toInt();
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
    if (row.cells.size() < std::size_t(column))
        row.cells.resize(std::size_t(column));
    return row.cells[std::size_t(column - 1)];
}

} // namespace Workbook
