/*
 * Packs table rows into large byte blocks as length-prefixed UTF-8 and decodes single cells only
 * when a view asks for them. read streams a query through a Session and passes each row to
 * Rows::append, which sizes the row, reserves it in the current block through reserveRow and
 * writes each length and its bytes; squeeze then trims the storage. setRows swaps the finished
 * rows into the model inside a reset. data asks the optional role provider first and falls back to
 * the stored text.
 */
#include "core/TextTableModel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace {

// Each text is stored after its length in bytes, seven bits to a byte, low bits first.
qsizetype lengthBytes(qsizetype length)
{
    // Counts 7-bit groups: 127 needs 1 byte, 200 needs 2 (200 ≥ 128, and 200 >> 7 = 1 ends the
    // loop).
    qsizetype bytes = 1;
    while (length >= 0x80) {
        length >>= 7;
        ++bytes;
    }
    return bytes;
}

char* writeLength(char* out, qsizetype length)
{
    while (length >= 0x80) {
        *out++ = char(0x80 | (length & 0x7f));
        length >>= 7;
    }
    *out++ = char(length);
    return out;
}

const char* readLength(const char* in, qsizetype* length)
{
    qsizetype value = 0;
    int shift = 0;
    uchar byte;
    do {
        // Bytes are read until one has its high bit clear, each 7-bit group going above the
        // earlier ones: 0xC8 0x01 gives 0x48 | (1 << 7) = 200.
        byte = uchar(*in++);
        value |= qsizetype(byte & 0x7f) << shift;
        shift += 7;
    } while (byte & 0x80);
    *length = value;
    return in;
}

} // namespace

char* TextTableModel::Rows::reserveRow(qsizetype bytes)
{
    constexpr qsizetype kBlockSize = 1 << 20;
    // A row never spans two blocks: when the last block lacks room, it is cut to its used size and
    // a new block is made, one mebibyte or the row's size if that is larger.
    if (m_blocks.empty() || m_blocks.back().size() - m_used < bytes) {
        closeBlock();
        m_blocks.emplace_back(std::max(kBlockSize, bytes), Qt::Uninitialized);
        m_used = 0;
    }
    m_places.push_back({quint32(m_blocks.size() - 1), quint32(m_used), quint32(bytes)});
    char* row = m_blocks.back().data() + m_used; // the block never moves
    m_used += bytes;
    return row;
}

void TextTableModel::Rows::closeBlock()
{
    if (!m_blocks.empty())
        m_blocks.back().resize(m_used); // full: a later row starts a block of its own
}

void TextTableModel::Rows::append(qint64 key, const QStringList& texts)
{
    std::vector<QByteArray> encoded;
    std::vector<QByteArrayView> views;
    for (const QString& text : texts)
        views.push_back(encoded.emplace_back(text.toUtf8()));
    append(key, views);
}

void TextTableModel::Rows::append(qint64 key, const std::vector<QByteArrayView>& utf8Texts)
{
    // The first pass adds up each text's bytes plus its length prefix, so the row is reserved in
    // one piece before the second pass writes it.
    qsizetype bytes = 0;
    for (const QByteArrayView text : utf8Texts)
        bytes += text.size() + lengthBytes(text.size());
    char* out = reserveRow(bytes);
    for (const QByteArrayView text : utf8Texts) {
        out = writeLength(out, text.size());
        if (!text.isEmpty())
            std::memcpy(out, text.data(), std::size_t(text.size()));
        out += text.size();
    }
    // The key goes into m_keys at the same index as the row's Place, so size(), key() and text()
    // all use one row numbering.
    m_keys.push_back(key);
}

void TextTableModel::Rows::squeeze()
{
    closeBlock();
    // closeBlock cuts the last block to its used length first, so that squeeze can release the
    // spare capacity.
    if (!m_blocks.empty())
        m_blocks.back().squeeze();
    m_keys.shrink_to_fit();
    m_places.shrink_to_fit();
}

QString TextTableModel::Rows::text(std::size_t row, int column) const
{
    const Place place = m_places.at(row);
    const char* cursor = m_blocks[place.block].constData() + place.offset;
    const char* const rowEnd = cursor + place.length;
    // The walk goes through the row's texts from the start, skipping each one by its length, until
    // it reaches the wanted column; a column past the row's last text gives an empty string.
    for (int c = 0; cursor < rowEnd; ++c) {
        qsizetype length = 0;
        cursor = readLength(cursor, &length);
        if (c == column)
            return QString::fromUtf8(cursor, length);
        cursor += length;
    }
    return {};
}

TextTableModel::Rows TextTableModel::read(const conn::Query& query,
                                          const std::function<qint64(const conn::StreamRow&, QStringList&)>& fill)
{
    Rows rows;
    QStringList texts;
    conn::Session cn;
    // texts is cleared and reused for each row, keeping its storage; fill appends this row's cells
    // and returns its key.
    cn->stream(query.sql, query.params, [&](const conn::StreamRow& row) {
        texts.clear();
        const qint64 key = fill(row, texts);
        rows.append(key, texts);
    });
    rows.squeeze();
    return rows;
}

TextTableModel::Rows TextTableModel::read(const conn::Query& query, const QList<int>& columns, int keyColumn,
                                          const QList<int>& integerColumns)
{
    Rows rows;
    std::vector<QByteArrayView> texts(std::size_t(columns.size()));
    // Integers (the key among them) are written here from the integer, which spares the engine a
    // conversion to text through its printf on every row.
    std::vector<std::array<char, 24>> digits(std::size_t(columns.size()));
    // A column is written as digits when it is the key column or is listed in integerColumns;
    // every other column is copied as the engine's UTF-8.
    std::vector<bool> integer(std::size_t(columns.size()));
    for (qsizetype c = 0; c < columns.size(); ++c)
        integer[std::size_t(c)] = columns.at(c) == keyColumn || integerColumns.contains(columns.at(c));
    auto written = [&digits](std::size_t c, qint64 value) {
        char* const begin = digits[c].data();
        // Each column has its own 24-char buffer, more than the 20 characters any qint64 needs in
        // decimal, so the views of several integer columns in one row stay distinct until append
        // copies them.
        return QByteArrayView(begin, std::to_chars(begin, begin + digits[c].size(), value).ptr - begin);
    };
    conn::Session cn;
    qint64 number = 0;
    cn->stream(query.sql, query.params, [&](const conn::StreamRow& row) {
        ++number;
        const qint64 key = row.integer(keyColumn);
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const int column = columns.at(c);
            const auto i = std::size_t(c);
            texts[i] = column == kRowNumber   ? written(i, number)
                       : column == keyColumn ? written(i, key)
                       : integer[i]          ? written(i, row.integer(column))
                                             : row.utf8(column);
        }
        rows.append(key, texts);
    });
    rows.squeeze();
    return rows;
}

TextTableModel::TextTableModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), m_headers(std::move(headers))
{
}

void TextTableModel::setRows(Rows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int TextTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TextTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant TextTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // A valid value from the role provider takes precedence over the stored text, for any role,
    // including the display role.
    if (m_roles) {
        const QVariant provided = m_roles(*this, index.row(), index.column(), role);
        if (provided.isValid())
            return provided;
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return textAt(index.row(), index.column());
    return {};
}

QVariant TextTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
