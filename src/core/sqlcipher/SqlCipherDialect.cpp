/*
 * Implements the embedded engine's dialect: the upsert becomes INSERT OR REPLACE, the plain scan
 * forbids index use, and dialect() hands out one shared instance.
 */
#include "core/sqlcipher/SqlCipherDialect.h"

using namespace Qt::StringLiterals;

namespace conn::sqlcipher {

QString SqlCipherDialect::upsert(const QString& table, const QStringList&, const QStringList& columns,
                                 const QStringList& values) const
{
    // The key columns go unused, because INSERT OR REPLACE settles conflicts on the table's own
    // unique constraints.
    return u"INSERT OR REPLACE INTO %1 (%2) VALUES (%3)"_s.arg(table, columns.join(u", "_s), values.join(u", "_s));
}

QString SqlCipherDialect::plainScan(const QString& table) const
{
    return table + u" NOT INDEXED"_s;
}

const Dialect& dialect()
{
    static const SqlCipherDialect words;
    return words;
}

} // namespace conn::sqlcipher
