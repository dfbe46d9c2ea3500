#pragma once

#include "export/ZipReader.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

// One XML part of a workbook, scanned straight from its inflated UTF-8 bytes as they are inflated,
// chunk by chunk: a 100,000-row worksheet never sits whole in memory, and its bytes are never
// decoded to UTF-16 except the texts a caller keeps. For the sheet reader only.
namespace Workbook {

// Whether `bytes` are these ASCII characters; inline, as names are compared millions of times.
template <std::size_t N>
inline bool equals(QByteArrayView bytes, const char (&text)[N])
{
    return bytes.size() == qsizetype(N - 1) && std::memcmp(bytes.data(), text, N - 1) == 0;
}

// Start tags (a self-closing one gives its end tag too), end tags and texts with their entities
// and character references decoded; names are compared without their namespace prefix, as the
// spreadsheet formats may be written with one (<x:row>) or without. The XML declaration, processing
// instructions and comments are passed over; CDATA is text. Markup that is not well formed is
// refused, and so is any DTD (DOCTYPE, entity declarations): spreadsheet programs never write one,
// and its entities are how "billion laughs" files blow up. Every refusal is a ReadError naming the
// workbook and the part.
class XmlScanner final {
    Q_DISABLE_COPY_MOVE(XmlScanner)
public:
    enum class Token { StartElement, EndElement, Text, EndDocument };

    // Throws ReadError when the part cannot be opened.
    XmlScanner(const ZipReader& zip, const QString& part);
    ~XmlScanner();

    // The next token; EndDocument once the root element has ended. Throws ReadError.
    Token next();
    // Inside an element: true on the start of its next child (which the caller reads or skips
    // whole), false on the element's own end.
    bool nextChild();
    // On a start element: passes over everything up to its end.
    void skipElement();
    // On a start element: the text inside it, at most `maxChars` UTF-16 units; the scanner then
    // stands on its end element. Nothing when the text is longer.
    std::optional<QString> text(qint64 maxChars);
    // The same as written in UTF-8, appended to `out`, at most `maxBytes` in all; false when it
    // is longer.
    bool appendText(std::string& out, qint64 maxBytes);
    // On an <si> or <is>: the texts of its runs (<t>, also inside <r>), without the phonetic
    // guides (<rPh>) that East Asian spreadsheet programs keep beside a text.
    std::optional<QString> richText(qint64 maxChars);

    // The current element's name without its prefix, on its start and its end.
    QByteArrayView name() const { return m_localName; }
    template <std::size_t N>
    bool isNamed(const char (&text)[N]) const
    {
        return equals(m_localName, text);
    }
    // On a start element: an attribute without prefix as written, entities not decoded ("" when
    // absent); valid until the next token.
    QByteArrayView rawAttribute(QByteArrayView name) const;
    // The same, decoded: into `scratch` when it holds references, valid until the next token.
    QByteArrayView attribute(QByteArrayView name, QByteArray& scratch) const;
    QString attribute(QByteArrayView name) const;
    // The attribute with a prefix (any) and this local name, decoded: r:id whatever the prefix.
    QString prefixedAttribute(QByteArrayView localName) const;

    [[noreturn]] void damaged(const QString& detail) const;

private:
    struct Attribute {
        QByteArrayView name;
        QByteArrayView value;
    };

    // Inflates more of the part behind what is not yet scanned; false at its end.
    bool more();
    // At least `count` bytes unscanned unless the part ends first.
    void want(qsizetype count);
    std::optional<Token> scanMarkup(); // nothing for what is passed over
    Token scanText();
    void scanStartTag(qsizetype end);
    void scanEndTag(qsizetype end);
    // Passes over markup ending with `terminator` (a comment, a processing instruction, CDATA);
    // where the markup now begins in the buffer.
    qsizetype skipUntil(QByteArrayView terminator, qsizetype from);
    void checkDeclaration(QByteArrayView declaration) const;
    // Raw text or attribute value with its references decoded; the raw view itself when it has none.
    QByteArrayView decode(QByteArrayView raw, QByteArray& decoded) const;
    [[noreturn]] void refuseDtd() const;

    const ZipReader& m_zip;
    std::unique_ptr<ZipReader::Part> m_part;
    qsizetype m_maxToken;          // longest tag or text, in bytes
    QByteArray m_buffer;
    qsizetype m_pos = 0;           // first byte not yet scanned
    qsizetype m_end = 0;           // end of what was inflated into the buffer
    bool m_begun = false;          // bytes have come
    bool m_partEnded = false;
    bool m_started = false;        // the root element has begun
    bool m_done = false;           // the root element has ended
    bool m_pendingEnd = false;     // the last start tag closed itself
    bool m_textTooLong = false;
    std::string m_open;            // names of the open elements, one after another
    std::vector<qsizetype> m_openStarts;
    QByteArrayView m_localName;
    std::vector<Attribute> m_attributes;
    QByteArrayView m_text;
    QByteArray m_decoded;
    std::string m_textBytes;
};

} // namespace Workbook
