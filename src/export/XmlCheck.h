#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

// Checks that a UTF-8 document is well-formed XML, as a spreadsheet program's parser demands:
// valid UTF-8 of characters XML allows, one root element, tags that close in order, quoted and
// unique attributes, no bare '<' or '&', known references. Fed in pieces of any size, so a long
// worksheet can be checked as it is written. Documents type declarations are refused, as
// spreadsheet parts have none.
class XmlCheck final {
public:
    void feed(QByteArrayView piece);
    // True when the whole document was fed and is well-formed.
    bool finish();
    QString error() const { return m_error; }

private:
    // Checks what is complete in [data, data + size); returns how much it used.
    qsizetype process(const char* data, qsizetype size, bool last);
    bool text(const char* begin, const char* end);
    bool markup(const char* begin, const char* end); // from '<' to '>' inclusive
    bool references(const char* begin, const char* end);
    bool fail(const QString& why);

    QByteArray m_carry;
    std::vector<std::string> m_open; // the elements open, innermost last
    int m_roots = 0;
    bool m_failed = false;
    QString m_error;
};
