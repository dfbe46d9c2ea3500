/*
 * Reads a CSV file as rows of text cells, decoding it 1 MiB at a time. The constructor picks the
 * decoder and rewinds the file, then decodes the first chunk and picks the separator from it.
 * nextRow walks the characters through nextChar and peekIs. These call fill whenever the buffered
 * text runs out, and fill keeps only the unread tail, so m_position always indexes the current
 * buffer.
 */
#include "export/CsvSource.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Workbook {
namespace {
constexpr qint64 kChunk = 1 << 20;

// Whether the whole file is valid UTF-8; reads it once, a chunk at a time.
bool isUtf8(QFile& file)
{
    QStringDecoder decoder(QStringConverter::Utf8);
    while (!decoder.hasError()) {
        const QByteArray chunk = file.read(kChunk);
        if (chunk.isEmpty())
            break;
        const QString decoded = decoder(chunk);
        // A decoded NUL counts as not UTF-8, so the file falls through to GB18030, where fill()
        // rejects it.
        if (decoded.contains(QChar(u'\0')))
            return false;
    }
    return !decoder.hasError();
}
} // namespace

CsvSource::CsvSource(const QString& path, const QString& fileName, const ReadLimits& limits)
    : m_fileName(fileName), m_sheetName(QFileInfo(path).completeBaseName()), m_maxChars(limits.cellChars),
      m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw ReadError(u"无法打开文件“%1”（%2）。"_s.arg(fileName, m_file.errorString()));
    // peek leaves the position at 0, but isUtf8 reads the whole file, hence the seek(0) below.
    const QByteArray head = m_file.peek(2);
    if (head == "\xFF\xFE")
        m_decoder = QStringDecoder(QStringConverter::Utf16LE);
    else if (head == "\xFE\xFF")
        m_decoder = QStringDecoder(QStringConverter::Utf16BE);
    else if (isUtf8(m_file))
        m_decoder = QStringDecoder(QStringConverter::Utf8);
    else
        m_decoder = QStringDecoder("GB18030");
    if (!m_decoder.isValid() || !m_file.seek(0))
        unreadable();
    fill();
    // Commas, unless tabs or semicolons separate the fields of more of the first lines.
    const QList<QStringView> lines = QStringView(m_text).left(64 * 1024).split(u'\n').mid(0, 20);
    int mostLines = 0;
    for (const QChar separator : {QChar(u','), QChar(u'\t'), QChar(u';')}) {
        const auto count = std::count_if(lines.begin(), lines.end(), [&](QStringView l) { return l.contains(separator); });
        if (count > mostLines) {
            mostLines = int(count);
            m_separator = separator;
        }
    }
}

void CsvSource::unreadable() const
{
    throw ReadError(u"“%1”不是 UTF-8 或 GB18030 编码的文本文件，无法读取。"_s.arg(m_fileName));
}

void CsvSource::fill()
{
    const QByteArray chunk = m_file.read(kChunk);
    if (chunk.isEmpty()) {
        m_fileEnded = true;
        return;
    }
    // Drops what nextChar has already consumed and appends the new chunk. The stateful decoder
    // carries a multi-byte character split across chunks over to the next call.
    m_text = m_text.mid(m_position) + QString(m_decoder(chunk));
    m_position = 0;
    // The GB18030 decoder marks bytes it cannot read with U+FFFD rather than an error.
    if (m_decoder.hasError() || m_text.contains(QChar(u'\0')) || m_text.contains(QChar(QChar::ReplacementCharacter)))
        unreadable();
}

bool CsvSource::nextChar(QChar& c)
{
    while (m_position >= m_text.size()) {
        if (m_fileEnded)
            return false;
        fill();
    }
    c = m_text.at(m_position++);
    return true;
}

bool CsvSource::peekIs(QChar c)
{
    while (m_position >= m_text.size()) {
        if (m_fileEnded)
            return false;
        fill();
    }
    return m_text.at(m_position) == c;
}

bool CsvSource::nextRow(SheetRow& row)
{
    row.number = 0;
    row.cells.clear();
    QChar c;
    if (!nextChar(c))
        return false;
    // A record is one row of the sheet, however many lines its quoted fields span.
    row.number = ++m_record;
    QString field;
    int column = 1;
    enum { FieldStart, Plain, Quoted, QuoteInQuoted } state = FieldStart;
    auto finishField = [&] {
        if (keeps(column)) {
            SheetCell& cell = cellAt(row, column);
            cell.kind = field.isEmpty() ? CellKind::Empty : CellKind::Text;
            cell.raw = field;
        }
        ++column;
        field.clear();
    };
    for (bool more = true; more; more = nextChar(c)) {
        // Checked on every character, so an unpaired quote that holds a field open towards the end
        // of the file is caught once the field passes m_maxChars.
        if (field.size() > m_maxChars)
            refuseCell(row.number, column, u"单元格的文本超过 %1 个字符（可能有引号没有配对）。"_s.arg(m_maxChars));
        if (state == Quoted) {
            if (c == u'"')
                state = QuoteInQuoted;
            else
                field += c;
            continue;
        }
        // A quote inside a quoted field closes it unless a second quote follows. After that,
        // characters are handled as in an unquoted field, so "ab"c, gives the field abc.
        if (state == QuoteInQuoted) {
            if (c == u'"') { // a doubled quote stands for one
                field += c;
                state = Quoted;
                continue;
            }
            state = Plain;
        }
        if (c == m_separator) {
            finishField();
            state = FieldStart;
        } else if (c == u'\r' || c == u'\n') {
            // CRLF counts as one line end, so a Windows file yields no empty row between records.
            if (c == u'\r' && peekIs(u'\n'))
                nextChar(c);
            finishField();
            return true;
        } else if (c == u'"' && state == FieldStart) {
            state = Quoted;
        } else {
            field += c;
            state = Plain;
        }
    }
    if (state == Quoted)
        refuseCell(row.number, column, u"引号没有配对，文件不完整。"_s);
    // A last line without a line break still yields its final field.
    finishField();
    return true;
}

} // namespace Workbook
