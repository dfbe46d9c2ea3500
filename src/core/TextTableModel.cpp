#include "core/TextTableModel.h"

#include <QStringDecoder>

namespace {
constexpr QChar kSeparator(0x1f);
}

TextTableModel::Row TextTableModel::makeRow(qint64 key, const QStringList& texts)
{
    Row row{key, {}};
    qsizetype length = 0;
    for (const QString& t : texts)
        length += t.size() + 1;
    row.packed.reserve(length);
    for (const QString& t : texts) {
        if (t.contains(kSeparator))
            row.packed += QString(t).replace(kSeparator, u' ');
        else
            row.packed += t;
        row.packed += kSeparator;
    }
    return row;
}

TextTableModel::Rows TextTableModel::read(const conn::Query& query,
                                          const std::function<qint64(const conn::StreamRow&, QStringList&)>& fill)
{
    Rows rows;
    QStringList texts;
    conn::Session cn;
    cn->stream(query.sql, query.params, [&](const conn::StreamRow& row) {
        texts.clear();
        const qint64 key = fill(row, texts);
        rows.push_back(makeRow(key, texts));
    });
    return rows;
}

TextTableModel::Rows TextTableModel::read(const conn::Query& query, const QList<int>& columns, int keyColumn)
{
    Rows rows;
    QStringDecoder utf8(QStringDecoder::Utf8);
    std::vector<QByteArrayView> texts(std::size_t(columns.size()));
    conn::Session cn;
    cn->stream(query.sql, query.params, [&](const conn::StreamRow& row) {
        qsizetype bytes = 0;
        bool separatorInside = false;
        for (qsizetype c = 0; c < columns.size(); ++c) {
            texts[std::size_t(c)] = row.utf8(columns.at(c));
            bytes += texts[std::size_t(c)].size() + 1;
            separatorInside = separatorInside || texts[std::size_t(c)].contains('\x1f');
        }
        if (separatorInside) { // rare: the careful way
            QStringList list;
            for (const QByteArrayView text : texts)
                list << QString::fromUtf8(text);
            rows.push_back(makeRow(row.integer(keyColumn), list));
            return;
        }
        // UTF-16 never needs more units than UTF-8 has bytes.
        Row packed{row.integer(keyColumn), QString(bytes, Qt::Uninitialized)};
        QChar* out = packed.packed.data();
        for (const QByteArrayView text : texts) {
            out = utf8.appendToBuffer(out, text);
            *out++ = kSeparator;
        }
        packed.packed.truncate(out - packed.packed.constData());
        packed.packed.squeeze(); // a hundred thousand rows: no spare room in each
        rows.push_back(std::move(packed));
    });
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

QString TextTableModel::textAt(int row, int column) const
{
    const QString& packed = m_rows.at(std::size_t(row)).packed;
    qsizetype start = 0;
    for (int c = 0; c < column; ++c) {
        start = packed.indexOf(kSeparator, start);
        if (start < 0)
            return {};
        ++start;
    }
    const qsizetype end = packed.indexOf(kSeparator, start);
    return end < 0 ? QString() : packed.mid(start, end - start);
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
