#pragma once

#include "core/Connection.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>
#include <vector>

// A read-only list of text rows, each with a hidden key, kept compact so that a hundred thousand
// employees stay light: a row's texts live in one string.
class TextTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        qint64 key = 0;
        QString packed; // the texts, each followed by a unit separator
    };
    using Rows = std::vector<Row>;
    static Row makeRow(qint64 key, const QStringList& texts);
    // Reads the rows of a statement, each row the texts of `columns` (by position in the result)
    // and the key from `keyColumn`, decoded straight into the row: the quick way for long lists.
    static Rows read(const conn::Query& query, const QList<int>& columns, int keyColumn);
    // Reads the rows of a statement: `fill` appends one result row's texts and returns its key.
    static Rows read(const conn::Query& query, const std::function<qint64(const conn::StreamRow&, QStringList&)>& fill);
    // Roles for a row (an icon, a display form of the stored text), given the row and the role; an
    // invalid value leaves the stored text.
    using RoleProvider = std::function<QVariant(const TextTableModel&, int row, int column, int role)>;

    explicit TextTableModel(QStringList headers, QObject* parent = nullptr);
    void setRoleProvider(RoleProvider provider) { m_roles = std::move(provider); }
    void setRows(Rows rows);
    void clear() { setRows({}); }

    qint64 keyAt(int row) const { return m_rows.at(std::size_t(row)).key; }
    QString textAt(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_headers;
    Rows m_rows;
    RoleProvider m_roles;
};
