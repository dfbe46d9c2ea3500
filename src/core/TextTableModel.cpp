#include "core/TextTableModel.h"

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
