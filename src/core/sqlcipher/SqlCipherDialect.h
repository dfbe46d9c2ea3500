/*
 * Declares the SQLCipher dialect, whose hooks mostly return their input or nothing because the
 * program's statements already use this engine's syntax; dialect() returns the single shared
 * instance.
 */
#pragma once

#include "core/Dialect.h"

namespace conn::sqlcipher {

// The embedded engine's words: the program's statements are written in them already.
class SqlCipherDialect final : public Dialect {
public:
    QString definition(const QString& ddl) const override { return ddl; }
    QString upsert(const QString& table, const QStringList& keyColumns, const QStringList& columns,
                   const QStringList& values) const override;
    QString plainScan(const QString& table) const override;
    // An empty SQL string, so every row reads back the same version.
    QString rowVersion() const override { return QStringLiteral("''"); }
    QString changeCheck() const override { return {}; }
    QStringList changeCounting() const override { return {}; }
    QString localTimeNow() const override
    {
        // The bound parameter is an offset in seconds added to 'now'.
        return QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', 'now', ? || ' seconds')");
    }
};

const Dialect& dialect();

} // namespace conn::sqlcipher
