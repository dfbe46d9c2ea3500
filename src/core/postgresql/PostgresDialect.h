#pragma once

#include "core/Dialect.h"

namespace conn::postgresql {

// PostgreSQL's words for what the engines write differently.
class PostgresDialect final : public Dialect {
public:
    // Keys become bigint identities, integers (whole cents) bigint; quoted names are folded to
    // lower case, so statements that leave them unquoted (Root) find them.
    QString definition(const QString& ddl) const override;
    QString upsert(const QString& table, const QStringList& keyColumns, const QStringList& columns,
                   const QStringList& values) const override;
    // The server's planner chooses a scan by itself.
    QString plainScan(const QString& table) const override { return table; }
    // A counter a table, moved on by the first statement of each transaction that writes to the
    // table (a trigger), so that a list reads one small row instead of the table.
    QString changeCheck() const override { return QStringLiteral("SELECT 版本 FROM 数据变更 WHERE 表名 = ?"); }
    QStringList changeCounting() const override;
    // The id of the transaction that wrote the row's current version.
    QString rowVersion() const override { return QStringLiteral("xmin::text"); }
    // When the transaction began: one time for every entry of one change.
    QString localTimeNow() const override
    {
        return QStringLiteral("to_char(now() AT TIME ZONE make_interval(secs => ?), 'YYYY-MM-DD HH24:MI:SS')");
    }
};

const Dialect& dialect();

// The statement with each `?` outside quotes and comments numbered as the server wants it ($1,
// $2 …); `count` receives how many there are.
QString numberedPlaceholders(const QString& sql, int* count);

} // namespace conn::postgresql
