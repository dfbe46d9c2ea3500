/*
 * Checks XML well-formedness in pieces. feed passes each piece to process, joined with any
 * unchecked tail of the previous piece kept in m_carry. process walks text and markup in order and
 * returns how far it got, so only an incomplete tail is kept. Text goes to text and references.
 * Each complete tag, comment, instruction or CDATA section goes to markup, which keeps the stack
 * of open element names in m_open and counts roots. The first failure is recorded and stops all
 * later checking, and finish checks the last tail, an empty stack and exactly one root.
 */
#include "export/XmlCheck.h"

#include <cstring>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Any byte from 0x80 up passes as a name character here; markup then checks element names as UTF-8
// with validCharacters.
bool nameStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool nameChar(unsigned char c)
{
    return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// UTF-8 of characters XML 1.0 allows: no control characters but tab and line ends, no U+FFFE or U+FFFF.
bool validCharacters(const char* begin, const char* end)
{
    // A run of printable ASCII needs no UTF-8 check, so the whole-range validation at the end runs
    // only when some other byte appeared.
    bool ascii = true;
    for (const char* p = begin; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x80)
            continue;
        ascii = false;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF in UTF-8; masking the third byte with 0xFE
        // matches both at once.
        if (c == 0xEF && end - p >= 3 && static_cast<unsigned char>(p[1]) == 0xBF &&
            (static_cast<unsigned char>(p[2]) & 0xFE) == 0xBE)
            return false;
    }
    return ascii || QByteArrayView(begin, end - begin).isValidUtf8();
}

const char* find(const char* begin, const char* end, std::string_view what)
{
    const std::string_view in(begin, std::size_t(end - begin));
    const std::size_t at = in.find(what);
    return at == std::string_view::npos ? nullptr : begin + at;
}

} // namespace

// Keeps only the first reason. Returning false lets callers write return fail(...).
bool XmlCheck::fail(const QString& why)
{
    if (!m_failed) {
        m_failed = true;
        m_error = why;
    }
    return false;
}

void XmlCheck::feed(QByteArrayView piece)
{
    if (m_failed)
        return;
    // With nothing carried over, the piece is checked in place and only its unchecked tail is
    // copied.
    if (m_carry.isEmpty()) {
        const qsizetype used = process(piece.data(), piece.size(), false);
        m_carry = piece.sliced(used).toByteArray();
        return;
    }
    // Otherwise the piece is joined to the carried tail, so a tag or character split between
    // pieces is checked whole.
    m_carry += piece;
    const qsizetype used = process(m_carry.constData(), m_carry.size(), false);
    m_carry.remove(0, used);
}

bool XmlCheck::finish()
{
    if (!m_failed) {
        // With last true, process holds nothing back, so any bytes it leaves unused mean the
        // document stops inside markup.
        const qsizetype used = process(m_carry.constData(), m_carry.size(), true);
        if (!m_failed && used < m_carry.size())
            fail(u"文档意外结束"_s);
        m_carry.clear();
    }
    if (!m_failed && !m_open.empty())
        fail(u"元素 %1 没有结束"_s.arg(QString::fromStdString(m_open.back())));
    if (!m_failed && m_roots != 1)
        fail(m_roots == 0 ? u"没有根元素"_s : u"有多个根元素"_s);
    return !m_failed;
}

bool XmlCheck::references(const char* begin, const char* end)
{
    // Each '&' in the range must be closed by a ';' into one of the five predefined entities or a
    // character reference.
    for (const char* amp = static_cast<const char*>(std::memchr(begin, '&', std::size_t(end - begin))); amp;
         amp = static_cast<const char*>(std::memchr(amp + 1, '&', std::size_t(end - amp - 1)))) {
        const char* semicolon = static_cast<const char*>(std::memchr(amp, ';', std::size_t(end - amp)));
        if (!semicolon)
            return fail(u"“&”后没有完整的引用"_s);
        const std::string_view name(amp + 1, std::size_t(semicolon - amp - 1));
        if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos")
            continue;
        // A character reference is '#' then decimal digits, or "#x" then hex digits. For example,
        // "#x41" gives 0x41 and "#65" gives 65.
        bool ok = name.size() >= 2 && name[0] == '#';
        uint code = 0;
        if (ok) {
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            // At most eight digits keeps code within a uint: 0xFFFFFFFF and 99999999 both fit.
            ok = !digits.empty() && digits.size() <= 8;
            for (const char d : digits) {
                const int v = (d >= '0' && d <= '9') ? d - '0'
                              : hex && (d >= 'a' && d <= 'f') ? d - 'a' + 10
                              : hex && (d >= 'A' && d <= 'F') ? d - 'A' + 10
                                                              : -1;
                // A bad digit adds zero but leaves ok false, so the loop simply finishes and the
                // reference is refused below.
                ok = ok && v >= 0;
                code = code * (hex ? 16 : 10) + uint(std::max(v, 0));
            }
            // The code must name a character XML 1.0 allows, so "#0" or "#xFFFE" fail even though
            // their digits are fine.
            ok = ok && (code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                        (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF));
        }
        if (!ok)
            return fail(u"无效的引用“&%1;”"_s.arg(QString::fromUtf8(name.data(), qsizetype(name.size()))));
    }
    return true;
}

bool XmlCheck::text(const char* begin, const char* end)
{
    if (begin == end)
        return true;
    // Outside the root, only whitespace may appear.
    if (m_open.empty()) {
        for (const char* p = begin; p < end; ++p)
            if (!isSpace(*p))
                return fail(u"根元素之外有文字"_s);
        return true;
    }
    if (!validCharacters(begin, end))
        return fail(u"文字中有无效的 UTF-8 或 XML 不允许的字符"_s);
    return references(begin, end);
}

bool XmlCheck::markup(const char* begin, const char* end)
{
    const char* p = begin + 1;
    // Instructions and comments are checked only for allowed characters; their contents are not
    // parsed.
    if (*p == '?' || (end - begin >= 4 && std::memcmp(begin, "<!--", 4) == 0))
        return validCharacters(begin, end) || fail(u"处理指令或注释中有无效字符"_s);
    if (end - begin >= 9 && std::memcmp(begin, "<![CDATA[", 9) == 0)
        return (!m_open.empty() && validCharacters(begin, end)) || fail(u"CDATA 段无效"_s);
    // Any other "<!" form, such as a document type declaration, is refused.
    if (*p == '!')
        return fail(u"不允许文档类型声明"_s);
    const bool closing = *p == '/';
    if (closing)
        ++p;
    const char* nameBegin = p;
    if (p >= end || !nameStart(static_cast<unsigned char>(*p)))
        return fail(u"标记中缺少元素名"_s);
    while (p < end && nameChar(static_cast<unsigned char>(*p)))
        ++p;
    const std::string_view name(nameBegin, std::size_t(p - nameBegin));
    if (!validCharacters(nameBegin, p))
        return fail(u"元素名不是有效的 UTF-8"_s);
    const auto shown = [&name] { return QString::fromUtf8(name.data(), qsizetype(name.size())); };
    const char* last = end - 1; // '>'
    // An end tag may have whitespace before '>' but nothing else, and must equal the innermost
    // open name byte for byte.
    if (closing) {
        while (p < last && isSpace(*p))
            ++p;
        if (p != last)
            return fail(u"结束标记 %1 有多余内容"_s.arg(shown()));
        if (m_open.empty() || m_open.back() != name)
            return fail(u"结束标记 %1 与开始标记不配"_s.arg(shown()));
        m_open.pop_back();
        return true;
    }
    // A tag ending in "/>" opens and closes at once, so its name is never pushed on m_open.
    const bool empty = *(last - 1) == '/' && last - 1 >= p;
    const char* attributesEnd = empty ? last - 1 : last;
    // Names are kept in 64 fixed slots; each new name is compared with every earlier one, and a
    // 65th attribute fails.
    std::string_view attributes[64];
    int attributeCount = 0;
    while (true) {
        const char* gap = p;
        while (p < attributesEnd && isSpace(*p))
            ++p;
        if (p == attributesEnd)
            break;
        // p == gap means no whitespace separated this attribute from the element name or the
        // previous value.
        if (p == gap || !nameStart(static_cast<unsigned char>(*p)))
            return fail(u"元素 %1 的属性无效"_s.arg(shown()));
        const char* attributeBegin = p;
        while (p < attributesEnd && nameChar(static_cast<unsigned char>(*p)))
            ++p;
        const std::string_view attribute(attributeBegin, std::size_t(p - attributeBegin));
        for (int i = 0; i < attributeCount; ++i)
            if (attributes[i] == attribute)
                return fail(u"元素 %1 的属性重复"_s.arg(shown()));
        if (attributeCount == 64)
            return fail(u"元素 %1 的属性过多"_s.arg(shown()));
        attributes[attributeCount++] = attribute;
        while (p < attributesEnd && isSpace(*p))
            ++p;
        if (p == attributesEnd || *p != '=')
            return fail(u"元素 %1 的属性缺少值"_s.arg(shown()));
        ++p;
        while (p < attributesEnd && isSpace(*p))
            ++p;
        if (p == attributesEnd || (*p != '"' && *p != '\''))
            return fail(u"元素 %1 的属性值没有引号"_s.arg(shown()));
        const char quote = *p++;
        const char* valueEnd = static_cast<const char*>(std::memchr(p, quote, std::size_t(attributesEnd - p)));
        if (!valueEnd || std::memchr(p, '<', std::size_t(valueEnd - p)))
            return fail(u"元素 %1 的属性值无效"_s.arg(shown()));
        if (!validCharacters(p, valueEnd) || !references(p, valueEnd))
            return fail(u"元素 %1 的属性值无效"_s.arg(shown()));
        p = valueEnd + 1;
    }
    // A start tag at depth zero is a root. It is counted even when empty, so a second root fails.
    if (m_open.empty() && ++m_roots > 1)
        return fail(u"有多个根元素"_s);
    if (!empty)
        m_open.emplace_back(name);
    return true;
}

qsizetype XmlCheck::process(const char* data, qsizetype size, bool last)
{
    const char* p = data;
    const char* const end = data + size;
    while (p < end && !m_failed) {
        const char* lt = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)));
        if (!lt) {
            if (!last) {
                // Text that goes on in the next piece: checked up to a whole character and reference.
                const char* cut = end;
                // Steps back over up to three UTF-8 continuation bytes and their lead byte, so a
                // character split at the piece's end is carried rather than judged.
                while (cut > p && (static_cast<unsigned char>(cut[-1]) & 0xC0) == 0x80 && end - cut < 3)
                    --cut;
                if (cut > p && static_cast<unsigned char>(cut[-1]) >= 0xC0)
                    --cut;
                // An '&' among the last twelve bytes with no ';' after it may start a reference
                // that goes on in the next piece. For a piece ending in "a&am", "&am" is carried.
                const char* amp = static_cast<const char*>(std::memchr(std::max(p, cut - 12), '&', std::size_t(cut - std::max(p, cut - 12))));
                if (amp && !std::memchr(amp, ';', std::size_t(cut - amp)))
                    cut = amp;
                text(p, cut);
                return cut - data;
            }
            text(p, end);
            return size;
        }
        if (!text(p, lt))
            break;
        // The markup's end: comments, character data and instructions have their own.
        const char* close = nullptr;
        const qsizetype rest = end - lt;
        // Comments, CDATA sections and instructions end at their own terminators and may contain
        // '>'. close is set to the terminator's final '>'.
        if (rest >= 4 && std::memcmp(lt, "<!--", 4) == 0) {
            if (const char* e = find(lt + 4, end, "-->"))
                close = e + 2;
        } else if (rest >= 9 && std::memcmp(lt, "<![CDATA[", 9) == 0) {
            if (const char* e = find(lt + 9, end, "]]>"))
                close = e + 2;
        } else if (rest >= 2 && lt[1] == '?') {
            if (const char* e = find(lt + 2, end, "?>"))
                close = e + 1;
        } else {
            // Tracks quotes so that a '>' inside an attribute value does not end the tag.
            char quote = 0;
            for (const char* q = lt + 1; q < end; ++q) {
                if (quote) {
                    if (*q == quote)
                        quote = 0;
                } else if (*q == '"' || *q == '\'') {
                    quote = *q;
                } else if (*q == '>') {
                    close = q;
                    break;
                } else if (*q == '<') {
                    fail(u"标记中出现“<”"_s);
                    return p - data;
                }
            }
        }
        if (!close) {
            // Returns the offset of '<', so the unfinished markup is carried whole and rescanned
            // with the next piece.
            if (!last)
                return lt - data; // the markup goes on in the next piece
            fail(u"标记没有结束"_s);
            return lt - data;
        }
        if (!markup(lt, close + 1))
            break;
        p = close + 1;
    }
    return p - data;
}
