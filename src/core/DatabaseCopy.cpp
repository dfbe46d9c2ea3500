#include "core/DatabaseCopy.h"

#include "core/Connection.h"
#include "core/Schema.h"

#include <QList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace DatabaseCopy {
namespace {

// How one of the program's tables is copied, as the embedded engine defines it.
struct Layout {
    QString table;
    QStringList columns; // every column, the embedded engine's hidden rowid first where it counts
    QString key;         // what orders the rows: the table's integer key, else the rowid
    bool identity;       // the server gives the key's next value from a sequence
    QStringList integers, texts;
};

const QList<Layout>& layouts()
{
    static const QList<Layout> all = [] {
        auto cn = conn::Connection::inMemory();
        Schema::createTables(*cn);
        Schema::createLaterTables(*cn);
        QList<Layout> result;
        cn->stream(u"SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' "
                   u"ORDER BY rowid"_s,
                   {}, [&](const conn::StreamRow& row) {
                       Layout layout{row.text(0), {}, {}, row.text(1).contains(u"AUTOINCREMENT"_s), {}, {}};
                       result << layout;
                   });
        for (Layout& layout : result) {
            QStringList keys;
            QString quoted = layout.table;
            quoted.replace(u'"', u"\"\""_s);
            cn->stream(u"PRAGMA table_info(\"%1\")"_s.arg(quoted), {}, [&](const conn::StreamRow& row) {
                const QString name = row.text(1);
                layout.columns << name;
                (row.text(2) == u"INTEGER"_s ? layout.integers : layout.texts) << name;
                if (row.integer(5) > 0)
                    keys << name;
            });
            // A single INTEGER PRIMARY KEY is the row's own key; every other table keeps the
            // hidden rowid (the server has a column of that name in its place).
            if (keys.size() == 1 && layout.integers.contains(keys.first())) {
                layout.key = keys.first();
            } else {
                layout.key = u"rowid"_s;
                layout.columns.prepend(layout.key);
                layout.integers.prepend(layout.key);
                layout.identity = true;
            }
        }
        return result;
    }();
    return all;
}

} // namespace

QStringList tables()
{
    QStringList names;
    for (const Layout& layout : layouts())
        names << layout.table;
    return names;
}

void copyRows(conn::Connection& from, conn::Connection& to, const QStringList& except)
{
    bool missing = false;
    for (const Layout& layout : layouts())
        missing = missing || !to.hasTable(layout.table);
    if (missing)
        Schema::createLaterTables(to);
    for (const Layout& layout : layouts()) {
        if (except.contains(layout.table) || !from.hasTable(layout.table))
            continue; // a table made on first use that the original never needed
        const QString columns = layout.columns.join(u", "_s);
        conn::Inserter insert(to, layout.table, layout.columns); // in bulk: a server takes thousands a statement
        QVariantList values;
        qint64 lastKey = 0; // rows come in the order of their keys
        const int keyPosition = int(layout.columns.indexOf(layout.key));
        from.stream(u"SELECT %1 FROM %2 ORDER BY %3"_s.arg(columns, layout.table, layout.key), {},
                    [&](const conn::StreamRow& row) {
                        values.clear();
                        for (int i = 0; i < row.columnCount(); ++i)
                            values << row.value(i);
                        insert.add(values);
                        lastKey = row.integer(keyPosition);
                    });
        insert.finish();
        // A key once given is not given again, also after the rows that had it were deleted.
        if (layout.identity)
            to.continueKeysAfter(layout.table, layout.key,
                                 std::max(lastKey, from.lastKeyGiven(layout.table, layout.key)));
    }
}

void deleteRows(conn::Connection& cn, const QStringList& except)
{
    for (const Layout& layout : layouts())
        if (!except.contains(layout.table) && cn.hasTable(layout.table))
            cn.execute(u"DELETE FROM %1"_s.arg(layout.table));
}

std::optional<QString> differences(conn::Connection& original, conn::Connection& copy, const QStringList& except)
{
    for (const Layout& layout : layouts()) {
        if (except.contains(layout.table))
            continue;
        QStringList figures{u"count(*)"_s};
        for (const QString& column : layout.integers)
            figures << u"sum(%1)"_s.arg(column);
        for (const QString& column : layout.texts)
            figures << u"sum(length(%1))"_s.arg(column);
        const QString sql = u"SELECT %1 FROM %2"_s.arg(figures.join(u", "_s), layout.table);
        auto tally = [&](conn::Connection& cn) {
            QStringList values;
            if (!cn.hasTable(layout.table))
                return values;
            cn.stream(sql, {}, [&](const conn::StreamRow& row) {
                for (int i = 0; i < row.columnCount(); ++i)
                    values << row.text(i);
            });
            // A table without rows is the same as no table.
            return values.value(0) == u"0"_s ? QStringList() : values;
        };
        if (tally(original) != tally(copy))
            return u"表“%1”的行数或合计与原数据不同"_s.arg(layout.table);
    }
    return std::nullopt;
}

} // namespace DatabaseCopy
