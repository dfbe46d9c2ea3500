/*
 * Reads one part of the zip as a stream of XML tokens. next returns start tags, end tags, text and
 * the document's end, with names, attributes and text as views into m_buffer. more fills m_buffer
 * in 64 KiB reads, compacting and growing it, so these views last only until the scanner reads
 * again. Open element names are stored end to end in m_open, with each one's start in
 * m_openStarts. Malformed input, a DTD or a non-UTF-8 encoding throws ReadError, and nextChild,
 * skipElement, text and richText read whole elements on top of next.
 */
#include "export/XmlScanner.h"

#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace Workbook {
namespace {

// Size of each read, and the least free room kept in the buffer.
constexpr qsizetype kChunk = 64 * 1024;

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool isNameStart(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

// The part of a name after its last colon, or the whole name when it has none.
QByteArrayView localName(QByteArrayView name)
{
    for (qsizetype i = name.size(); i-- > 0;)
        if (name[i] == ':')
            return name.sliced(i + 1);
    return name;
}

// The characters XML allows, as a reference may name them.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Encodes one code point as UTF-8; for example, U+00E9 gives 0xC3 0xA9.
void appendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

QString shown(QByteArrayView bytes)
{
    // At most the first 40 bytes, which keeps error messages short.
    return QString::fromUtf8(bytes.first(std::min<qsizetype>(bytes.size(), 40)));
}

} // namespace

// With cellChars of 32767, m_maxToken is 32767 * 3 + 1024 = 99325 bytes; any smaller result is
// raised to kChunk.
XmlScanner::XmlScanner(const ZipReader& zip, const QString& part)
    : m_zip(zip), m_part(zip.open(part)),
      // A text as long as a cell may hold, each of its characters written with up to three bytes.
      m_maxToken(qsizetype(std::max<qint64>(zip.limits().cellChars * 3 + 1024, kChunk)))
{
    m_buffer.resize(2 * kChunk);
}

XmlScanner::~XmlScanner() = default;

// Throws, so no caller continues after a call.
void XmlScanner::damaged(const QString& detail) const
{
    throw ReadError(u"工作簿“%1”已损坏：%2 无法读取（%3）。"_s.arg(m_zip.fileName(), m_part->name(), detail));
}

void XmlScanner::refuseDtd() const
{
    throw ReadError(u"工作簿“%1”的 %2 含有 DTD 声明（DOCTYPE 或实体定义），电子表格程序不会写出这样的内容，"
                    u"可能是恶意构造的文件，已拒绝读取。"_s.arg(m_zip.fileName(), m_part->name()));
}

bool XmlScanner::more()
{
    if (m_partEnded)
        return false;
    // Moves unconsumed bytes to the front. This invalidates views and offsets taken before the
    // call, so callers that hold a position re-derive it from m_pos.
    if (m_pos > 0) {
        std::memmove(m_buffer.data(), m_buffer.constData() + m_pos, size_t(m_end - m_pos));
        m_end -= m_pos;
        m_pos = 0;
    }
    // More unconsumed bytes than m_maxToken means one tag or text is too long. Before the first
    // element, this is taken to mean the input is not XML.
    if (m_end > m_maxToken)
        damaged(m_started ? u"一个标记或一段文本超过 %1 字节"_s.arg(m_maxToken) : u"不是 XML 文件"_s);
    // Doubling when less than a chunk is free keeps at least kChunk bytes of room for each read.
    if (m_buffer.size() - m_end < kChunk)
        m_buffer.resize(m_buffer.size() * 2);
    const qint64 got = m_part->read(m_buffer.data() + m_end, m_buffer.size() - m_end);
    if (got == 0) {
        m_partEnded = true;
        return false;
    }
    // A UTF-16 byte order mark at the part's start is refused; a UTF-8 one is skipped by starting
    // at offset 3.
    if (!m_begun && got >= 2) {
        const auto first = static_cast<unsigned char>(m_buffer.at(0));
        const auto second = static_cast<unsigned char>(m_buffer.at(1));
        if ((first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF))
            damaged(u"只能读取 UTF-8 编码的内容"_s);
    }
    m_end += got;
    if (!m_begun && QByteArrayView(m_buffer).first(m_end).startsWith("\xEF\xBB\xBF"))
        m_pos = 3; // a byte order mark
    m_begun = true;
    return true;
}

void XmlScanner::want(qsizetype count)
{
    while (m_end - m_pos < count && more()) {
    }
}

XmlScanner::Token XmlScanner::next()
{
    // A self-closing element's end is returned on the call after its start, so the start's name
    // and attributes stay readable in between.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_open.resize(std::size_t(m_openStarts.back()));
        m_openStarts.pop_back();
        if (m_openStarts.empty())
            m_done = true;
        return Token::EndElement;
    }
    m_textTooLong = false;
    // Comments, instructions and whitespace outside the root yield no token and the loop goes on.
    // After the root closes, EndDocument is returned with no further reading.
    while (!m_done) {
        if (m_pos == m_end && !more())
            damaged(u"内容不完整"_s);
        if (m_buffer.constData()[m_pos] == '<') {
            const std::optional<Token> token = scanMarkup();
            if (token)
                return *token;
        } else {
            const bool outside = m_openStarts.empty();
            const Token token = scanText();
            if (!outside)
                return token;
        }
    }
    return Token::EndDocument;
}

std::optional<XmlScanner::Token> XmlScanner::scanMarkup()
{
    if (m_end - m_pos < 2) {
        want(2);
        if (m_end - m_pos < 2)
            damaged(u"内容不完整"_s);
    }
    const char second = m_buffer.constData()[m_pos + 1];
    if (second == '?' || second == '!') {
        // Nine bytes cover the longest prefix tested below, "<![CDATA[".
        want(9);
        const QByteArrayView ahead(m_buffer.constData() + m_pos, m_end - m_pos);
        if (ahead.startsWith("<?")) {
            // Only "<?xml" followed by whitespace, before the first element, counts as the
            // declaration; other instructions are skipped unread.
            const bool declaration = !m_started && ahead.startsWith("<?xml") && ahead.size() > 5 && isSpace(ahead[5]);
            const qsizetype start = skipUntil("?>", 2);
            if (declaration)
                checkDeclaration(QByteArrayView(m_buffer.constData() + start, m_pos - start));
            return std::nullopt;
        }
        if (ahead.startsWith("<!--")) {
            skipUntil("-->", 4);
            return std::nullopt;
        }
        if (ahead.startsWith("<![CDATA[")) {
            if (m_openStarts.empty())
                damaged(u"根元素之外有文本"_s);
            // The text lies between the nine-byte opening and the three-byte "]]>" ending at
            // m_pos. It is not passed through decode.
            const qsizetype start = skipUntil("]]>", 9) + 9;
            m_text = QByteArrayView(m_buffer.constData() + start, m_pos - 3 - start);
            if (!m_text.isValidUtf8())
                damaged(u"含有不是 UTF-8 编码的字节"_s);
            return Token::Text;
        }
        if (ahead.startsWith("<!DOCTYPE") || ahead.startsWith("<!ENTITY"))
            refuseDtd();
        damaged(u"无法识别的标记“%1”"_s.arg(shown(ahead)));
    }

    // A tag ends at the first '>' outside quotes.
    qsizetype i = m_pos + 1;
    char quote = 0;
    for (const char* data = m_buffer.constData();; ++i) {
        // more may move the data, so i is rebuilt from the count already scanned and data is
        // reloaded.
        if (i == m_end) {
            const qsizetype scanned = i - m_pos;
            if (!more())
                damaged(u"内容不完整"_s);
            i = m_pos + scanned;
            data = m_buffer.constData();
        }
        const char c = data[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    if (second == '/') {
        scanEndTag(i);
        return Token::EndElement;
    }
    scanStartTag(i);
    return Token::StartElement;
}

qsizetype XmlScanner::skipUntil(QByteArrayView terminator, qsizetype from)
{
    // Starting at from keeps the opening itself out of the search, so "<!-->" does not end at its
    // own "--".
    qsizetype searched = from;
    for (;;) {
        const qsizetype found =
            QByteArrayView(m_buffer.constData() + m_pos, m_end - m_pos).indexOf(terminator, searched);
        if (found >= 0) {
            // Taken after the last read, so it is still a valid offset into the current buffer.
            const qsizetype start = m_pos;
            m_pos += found + terminator.size();
            return start;
        }
        // The search resumes terminator.size() - 1 bytes before the old end, so a terminator split
        // across two reads is still found.
        searched = std::max(from, m_end - m_pos - terminator.size() + 1);
        if (!more())
            damaged(u"内容不完整"_s);
    }
}

// A declaration without encoding passes; with one, the quoted value must be "utf-8" or "utf8" in
// any case.
void XmlScanner::checkDeclaration(QByteArrayView declaration) const
{
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return;
    qsizetype p = at + 8;
    while (p < declaration.size() && (isSpace(declaration[p]) || declaration[p] == '='))
        ++p;
    if (p == declaration.size() || (declaration[p] != '"' && declaration[p] != '\''))
        damaged(u"XML 声明无效"_s);
    const qsizetype close = declaration.indexOf(declaration[p], p + 1);
    const QByteArray encoding = declaration.sliced(p + 1, std::max<qsizetype>(close - p - 1, 0)).toByteArray();
    if (close < 0 || (encoding.toLower() != "utf-8" && encoding.toLower() != "utf8"))
        damaged(u"只能读取 UTF-8 编码的内容（此处为 %1）"_s.arg(shown(encoding)));
}

void XmlScanner::scanStartTag(qsizetype end)
{
    if (m_started && m_openStarts.empty())
        damaged(u"根元素之后还有元素"_s);
    const char* data = m_buffer.constData();
    qsizetype p = m_pos + 1;
    if (!isNameStart(data[p]))
        damaged(u"标记“%1”无效"_s.arg(shown(QByteArrayView(data + m_pos, end + 1 - m_pos))));
    const qsizetype nameStart = p;
    qsizetype colon = -1;
    // The name runs to whitespace, '/' or '>'; colon keeps the last ':' for the local name.
    for (; p < end && !isSpace(data[p]) && data[p] != '/'; ++p)
        if (data[p] == ':')
            colon = p;
    const QByteArrayView name(data + nameStart, p - nameStart);
    m_attributes.clear();
    bool selfClosing = false;
    for (;;) {
        const qsizetype before = p;
        while (p < end && isSpace(data[p]))
            ++p;
        if (p == end)
            break;
        // '/' counts as self-closing only directly before '>'.
        if (data[p] == '/' && p + 1 == end) {
            selfClosing = true;
            break;
        }
        if (p == before || !isNameStart(data[p]))
            damaged(u"元素“%1”的属性无效"_s.arg(shown(name)));
        const qsizetype attributeStart = p;
        while (p < end && data[p] != '=' && !isSpace(data[p]))
            ++p;
        const QByteArrayView attributeName(data + attributeStart, p - attributeStart);
        while (p < end && isSpace(data[p]))
            ++p;
        if (p == end || data[p] != '=')
            damaged(u"元素“%1”的属性“%2”没有值"_s.arg(shown(name), shown(attributeName)));
        ++p;
        while (p < end && isSpace(data[p]))
            ++p;
        if (p == end || (data[p] != '"' && data[p] != '\''))
            damaged(u"元素“%1”的属性“%2”的值没有引号"_s.arg(shown(name), shown(attributeName)));
        const char quote = data[p];
        const qsizetype valueStart = ++p;
        while (p < end && data[p] != quote)
            ++p;
        if (p == end)
            damaged(u"元素“%1”的属性“%2”的值没有引号"_s.arg(shown(name), shown(attributeName)));
        // Values are stored raw; attribute and prefixedAttribute decode their references on
        // request.
        const QByteArrayView value(data + valueStart, p - valueStart);
        if (value.contains('<'))
            damaged(u"元素“%1”的属性“%2”的值含有“<”"_s.arg(shown(name), shown(attributeName)));
        m_attributes.push_back({attributeName, value});
        ++p;
    }
    m_started = true;
    // The name is copied into m_open because a view into the buffer would not survive the next
    // read.
    m_openStarts.push_back(qsizetype(m_open.size()));
    m_open.append(name.data(), std::size_t(name.size()));
    m_localName = colon < 0 ? name : name.sliced(colon + 1 - nameStart);
    m_pendingEnd = selfClosing;
    m_pos = end + 1;
}

void XmlScanner::scanEndTag(qsizetype end)
{
    const char* data = m_buffer.constData();
    qsizetype last = end;
    // Whitespace before '>' is dropped; the rest must equal the innermost open name byte for byte.
    while (last > m_pos + 2 && isSpace(data[last - 1]))
        --last;
    const QByteArrayView name(data + m_pos + 2, last - m_pos - 2);
    if (m_openStarts.empty())
        damaged(u"结束标记“</%1>”没有对应的开始标记"_s.arg(shown(name)));
    const QByteArrayView open = QByteArrayView(m_open.data(), qsizetype(m_open.size())).sliced(m_openStarts.back());
    if (name.size() != open.size() || std::memcmp(name.data(), open.data(), size_t(name.size())) != 0)
        damaged(u"结束标记“</%1>”与开始标记“<%2>”不配对"_s.arg(shown(name), shown(open)));
    m_localName = localName(name);
    m_open.resize(std::size_t(m_openStarts.back()));
    m_openStarts.pop_back();
    m_done = m_openStarts.empty();
    m_pos = end + 1;
}

XmlScanner::Token XmlScanner::scanText()
{
    // Counts bytes already searched, so after each read only the new bytes are scanned for '<'.
    qsizetype searched = 0;
    for (;;) {
        const void* lt = std::memchr(m_buffer.constData() + m_pos + searched, '<', size_t(m_end - m_pos - searched));
        if (lt) {
            const qsizetype end = static_cast<const char*>(lt) - m_buffer.constData();
            const QByteArrayView raw(m_buffer.constData() + m_pos, end - m_pos);
            m_pos = end;
            // A dropped text ends at its '<' and is returned empty, with m_textTooLong set for the
            // caller.
            if (m_textTooLong) {
                m_text = {};
                return Token::Text;
            }
            if (m_openStarts.empty()) {
                for (const char c : raw)
                    if (!isSpace(c))
                        damaged(m_started ? u"根元素之后还有文本"_s : u"不是 XML 文件"_s);
            }
            m_text = decode(raw, m_decoded);
            if (!m_text.isValidUtf8())
                damaged(u"含有不是 UTF-8 编码的字节"_s);
            return Token::Text;
        }
        // Inside an element, text that reaches m_maxToken with no '<' is discarded and reading
        // goes on, rather than letting more refuse it.
        if (m_end - m_pos >= m_maxToken && m_started && !m_openStarts.empty()) {
            // Too long for any cell: passed over up to its end, and said so.
            m_textTooLong = true;
            m_pos = m_end;
        }
        searched = m_end - m_pos;
        if (!more())
            damaged(u"内容不完整"_s);
    }
}

// Text with no '&' or '\r' is returned as is. Otherwise it is rebuilt in decoded, and the returned
// view stays valid until that array changes.
QByteArrayView XmlScanner::decode(QByteArrayView raw, QByteArray& decoded) const
{
    qsizetype special = 0;
    while (special < raw.size() && raw[special] != '&' && raw[special] != '\r')
        ++special;
    if (special == raw.size())
        return raw;
    decoded.clear();
    decoded.append(raw.first(special));
    for (qsizetype i = special; i < raw.size(); ++i) {
        const char c = raw[i];
        // Both "\r\n" and a lone "\r" become "\n"; "a\r\nb" gives "a\nb".
        if (c == '\r') {
            // Line ends are read as line feeds, as XML says.
            decoded += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
            continue;
        }
        if (c != '&') {
            decoded += c;
            continue;
        }
        const qsizetype semicolon = raw.indexOf(';', i + 1);
        const QByteArrayView reference = semicolon < 0 ? raw.sliced(i) : raw.sliced(i + 1, semicolon - i - 1);
        // Names over ten bytes are refused; the longest valid one, "#x10FFFF", has eight.
        if (semicolon < 0 || reference.isEmpty() || reference.size() > 10)
            damaged(u"“&”后面没有实体：“%1”"_s.arg(shown(raw.sliced(i))));
        if (reference == "lt") {
            decoded += '<';
        } else if (reference == "gt") {
            decoded += '>';
        } else if (reference == "amp") {
            decoded += '&';
        } else if (reference == "quot") {
            decoded += '"';
        } else if (reference == "apos") {
            decoded += '\'';
        } else if (reference.startsWith('#')) {
            const bool hex = reference.size() > 1 && (reference[1] == 'x');
            const QByteArrayView digits = reference.sliced(hex ? 2 : 1);
            // A leading sign is refused. "&#x41;" gives code 0x41 and appends 'A'.
            bool ok = !digits.isEmpty() && digits[0] != '+' && digits[0] != '-';
            const uint code = ok ? digits.toUInt(&ok, hex ? 16 : 10) : 0;
            if (!ok || !isXmlChar(char32_t(code)))
                damaged(u"字符引用“&%1;”无效"_s.arg(shown(reference)));
            appendUtf8(decoded, char32_t(code));
        } else {
            damaged(u"未定义的实体“&%1;”"_s.arg(shown(reference)));
        }
        // Continues after the ';', which the loop's ++i steps past.
        i = semicolon;
    }
    return decoded;
}

bool XmlScanner::nextChild()
{
    for (;;) {
        switch (next()) {
        case Token::StartElement:
            return true;
        case Token::EndElement:
            return false;
        case Token::EndDocument:
            damaged(u"内容不完整"_s);
        case Token::Text:
            break;
        }
    }
}

void XmlScanner::skipElement()
{
    // depth includes the element just started, so the loop stops once that element's end pops it.
    const std::size_t depth = m_openStarts.size();
    while (m_openStarts.size() >= depth)
        if (next() == Token::EndDocument)
            damaged(u"内容不完整"_s);
}

bool XmlScanner::appendText(std::string& out, qint64 maxBytes)
{
    // Gathers the text of the current element and of every element inside it, until the current
    // one closes.
    const std::size_t depth = m_openStarts.size();
    for (;;) {
        switch (next()) {
        case Token::Text:
            // Returns false as soon as the text is too long, without reading on to the element's
            // end.
            if (m_textTooLong || qint64(out.size()) + m_text.size() > maxBytes)
                return false;
            out.append(m_text.data(), std::size_t(m_text.size()));
            break;
        case Token::EndElement:
            if (m_openStarts.size() < depth)
                return true;
            break;
        case Token::EndDocument:
            damaged(u"内容不完整"_s);
        case Token::StartElement:
            break;
        }
    }
}

namespace {
// A UTF-16 unit takes at least one byte and at most three.
qint64 bytesFor(qint64 chars)
{
    // Above a third of qint64's range, the product would overflow, so the count is used unchanged.
    return chars > std::numeric_limits<qint64>::max() / 3 ? chars : chars * 3;
}
} // namespace

std::optional<QString> XmlScanner::text(qint64 maxChars)
{
    m_textBytes.clear(); // keeps its capacity: one buffer serves every text
    // The byte limit is three bytes per unit, an upper bound. With maxChars 100, up to 300 bytes
    // are read, and the converted string must still be at most 100 units.
    if (!appendText(m_textBytes, bytesFor(maxChars)))
        return std::nullopt;
    QString text = QString::fromUtf8(m_textBytes.data(), qsizetype(m_textBytes.size()));
    if (text.size() > maxChars)
        return std::nullopt;
    return text;
}

std::optional<QString> XmlScanner::richText(qint64 maxChars)
{
    // The runs' bytes one after another, made into one string at the end.
    const std::size_t depth = m_openStarts.size();
    m_textBytes.clear();
    for (;;) {
        switch (next()) {
        case Token::StartElement:
            // Text of each t element is appended in order, and rPh elements are skipped with their
            // contents. Other elements are entered, so t elements nested in them are still read.
            if (isNamed("t")) {
                if (!appendText(m_textBytes, bytesFor(maxChars)))
                    return std::nullopt;
            } else if (isNamed("rPh")) {
                skipElement();
            }
            break;
        case Token::EndElement:
            if (m_openStarts.size() < depth) {
                QString text = QString::fromUtf8(m_textBytes.data(), qsizetype(m_textBytes.size()));
                if (text.size() > maxChars)
                    return std::nullopt;
                return text;
            }
            break;
        case Token::EndDocument:
            damaged(u"内容不完整"_s);
        case Token::Text:
            break;
        }
    }
}

// Compares the full name, prefix included, byte for byte. An absent attribute gives an empty view,
// the same as an empty value.
QByteArrayView XmlScanner::rawAttribute(QByteArrayView name) const
{
    for (const Attribute& attribute : m_attributes)
        if (attribute.name.size() == name.size() && std::memcmp(attribute.name.data(), name.data(), size_t(name.size())) == 0)
            return attribute.value;
    return {};
}

QByteArrayView XmlScanner::attribute(QByteArrayView name, QByteArray& scratch) const
{
    return decode(rawAttribute(name), scratch);
}

QString XmlScanner::attribute(QByteArrayView name) const
{
    QByteArray decoded;
    return QString::fromUtf8(decode(rawAttribute(name), decoded));
}

QString XmlScanner::prefixedAttribute(QByteArrayView localName) const
{
    // Takes the first attribute with any prefix whose local part is localName, leaving out
    // "xmlns:" declarations.
    for (const Attribute& attribute : m_attributes) {
        const qsizetype colon = attribute.name.indexOf(':');
        if (colon > 0 && attribute.name.sliced(colon + 1) == localName && !attribute.name.startsWith("xmlns:")) {
            QByteArray decoded;
            return QString::fromUtf8(decode(attribute.value, decoded));
        }
    }
    return {};
}

} // namespace Workbook
