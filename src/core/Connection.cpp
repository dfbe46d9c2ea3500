/*
 * Builds the engine-independent parts of Connection on the virtual stream, readFew, execute and
 * prepare that each engine supplies: single-value and list reads, the version-checked update, a
 * bulk inserter that runs one prepared INSERT a row, the remembered tables and a count of live
 * connections, plus escaping of LIKE patterns.
 */
#include "core/Connection.h"

using namespace Qt::StringLiterals;

namespace conn {
namespace {
// Connection objects alive in this process, changed only by the constructor and destructor,
// without a lock.
int g_openCount = 0;
} // namespace

Connection::Connection()
{
    ++g_openCount;
}

Connection::~Connection()
{
    --g_openCount;
}

bool Connection::hasTable(const QString& name)
{
    // Only found tables are remembered; a missing one is asked of the catalogue again each time,
    // since it may be made later.
    if (m_knownTables.contains(name))
        return true;
    const bool found = lookUpTable(name);
    if (found)
        m_knownTables.insert(name);
    return found;
}

int Connection::openCount()
{
    return g_openCount;
}

namespace {
// The first column of the first row, read by `read`; `none` when there is no row.
template <typename T, typename Read>
T firstValue(Connection& cn, const QString& sql, const QVariantList& params, T none, Read read)
{
    bool first = true;
    cn.readFew(sql, params, [&](const StreamRow& row) {
        // std::exchange is true only for the first row, so later rows are read through but
        // ignored; with no row `none` comes back unchanged, so integer() gives 0 and text() the
        // empty text.
        if (std::exchange(first, false))
            none = read(row);
    });
    return none;
}
} // namespace

qint64 Connection::integer(const QString& sql, const QVariantList& params)
{
    return firstValue<qint64>(*this, sql, params, 0, [](const StreamRow& row) { return row.integer(0); });
}

QString Connection::text(const QString& sql, const QVariantList& params)
{
    return firstValue<QString>(*this, sql, params, {}, [](const StreamRow& row) { return row.text(0); });
}

bool Connection::exists(const QString& sql, const QVariantList& params)
{
    bool found = false;
    stream(sql, params, [&](const StreamRow&) { found = true; });
    return found;
}

QString Connection::updateShownRow(const QString& table, const QString& keyColumn, const QString& assignments,
                                   QVariantList values, const QVariant& key, const QString& shownVersion,
                                   const QString& goneMessage)
{
    const QString version = dialect().rowVersion();
    // Key and shown version go after the caller's values because their two placeholders come after
    // those of the SET list.
    values << key << shownVersion;
    // Zero rows changed means the version moved or the row is gone; the existence check tells
    // which, to choose the message.
    if (execute(u"UPDATE %1 SET %2 WHERE %3 = ? AND %4 = ?"_s.arg(table, assignments, keyColumn, version), values) == 0)
        throw DbError(exists(u"SELECT 1 FROM %1 WHERE %2 = ?"_s.arg(table, keyColumn), {key})
                          ? u"该记录已被其他操作员修改，请刷新后再试"_s
                          : goneMessage);
    // Read inside the caller's transaction, so the version returned is the one this update wrote.
    return text(u"SELECT %1 FROM %2 WHERE %3 = ?"_s.arg(version, table, keyColumn), {key});
}

QStringList Connection::texts(const QString& sql, const QVariantList& params)
{
    QStringList values;
    readFew(sql, params, [&](const StreamRow& row) { values << row.text(0); });
    return values;
}

namespace {
class PreparedInserter final : public RowInserter {
public:
    PreparedInserter(Connection& cn, const QString& table, const QStringList& columns)
        : m_insert(cn.prepare(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(
              table, columns.join(u", "_s), QStringList(columns.size(), u"?"_s).join(u", "_s))))
    {
    }
    // Each add runs its own INSERT at once, so a row's failure throws here and finish has nothing
    // left to send.
    void add(const QVariantList& values) override { m_insert->run(values); }
    void finish() override {}

private:
    std::unique_ptr<PreparedStatement> m_insert;
};
} // namespace

std::unique_ptr<RowInserter> Connection::insertMany(const QString& table, const QStringList& columns)
{
    return std::make_unique<PreparedInserter>(*this, table, columns);
}

namespace {
// For example 5%_a becomes 5\%\_a; the four extra reserved characters cover a few escapes and the
// wildcards added by the callers.
QString likeEscaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == u'%' || c == u'_' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}
} // namespace

QString likeContains(const QString& text)
{
    return u'%' + likeEscaped(text) + u'%';
}

QString likeStartsWith(const QString& text)
{
    return likeEscaped(text) + u'%';
}

} // namespace conn
