#pragma once

#include "core/Connection.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>
#include <vector>

// A read-only list of text rows, each with a hidden key, kept compact so that a hundred thousand
// employees stay light and quick to load.
class TextTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // The rows' texts as UTF-8 in blocks of a mebibyte, each text after its length: a row costs no
    // allocation of its own, is copied from the engine's bytes without decoding or scanning and
    // never moves again; a cell is decoded when it is shown.
    class Rows {
    public:
        void append(qint64 key, const QStringList& texts);
        void append(qint64 key, const std::vector<QByteArrayView>& utf8Texts);
        void squeeze(); // no spare room once complete
        std::size_t size() const { return m_keys.size(); }
        bool empty() const { return m_keys.empty(); }
        qint64 key(std::size_t row) const { return m_keys.at(row); }
        QString text(std::size_t row, int column) const;

    private:
        struct Place {
            quint32 block;
            quint32 offset;
            quint32 length;
        };
        char* reserveRow(qsizetype bytes);
        void closeBlock(); // the last block ends where its rows end

        std::vector<qint64> m_keys;
        std::vector<Place> m_places;
        std::vector<QByteArray> m_blocks; // the last one filled up to m_used
        qsizetype m_used = 0;
    };
    // Reads the rows of a statement, each row the texts of `columns` (by position in the result,
    // or kRowNumber: the row's number from 1) and the key from `keyColumn` (an integer), copied
    // straight into the row: the quick way for long lists. `integerColumns`: further columns that
    // hold integers, shown as their digits.
    static constexpr int kRowNumber = -1;
    static Rows read(const conn::Query& query, const QList<int>& columns, int keyColumn,
                     const QList<int>& integerColumns = {});
    // Reads the rows of a statement: `fill` appends one result row's texts and returns its key.
    static Rows read(const conn::Query& query, const std::function<qint64(const conn::StreamRow&, QStringList&)>& fill);
    // Roles for a row (an icon, a display form of the stored text), given the row and the role; an
    // invalid value leaves the stored text.
    using RoleProvider = std::function<QVariant(const TextTableModel&, int row, int column, int role)>;

    explicit TextTableModel(QStringList headers, QObject* parent = nullptr);
    void setRoleProvider(RoleProvider provider) { m_roles = std::move(provider); }
    void setRows(Rows rows);
    void clear() { setRows({}); }

    qint64 keyAt(int row) const { return m_rows.key(std::size_t(row)); }
    QString textAt(int row, int column) const { return m_rows.text(std::size_t(row), column); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_headers;
    Rows m_rows;
    RoleProvider m_roles;
};
