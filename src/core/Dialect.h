#pragma once

#include <QString>
#include <QStringList>

namespace conn {

// What the engines write differently, in one place per engine. Everything else is written once
// for both: quoted identifiers, bound values (`?`), LIKE … ESCAPE '\', whole cents in integers.
class Dialect {
public:
    // A table or index definition written in the embedded engine's words (INTEGER PRIMARY KEY
    // AUTOINCREMENT, INTEGER, TEXT), in this engine's.
    virtual QString definition(const QString& ddl) const = 0;
    // Adds a row to `table`, or gives the row with the same `keyColumns` the new values. `values`
    // lists the value of each column (a `?` or a constant), in the order of `columns`.
    virtual QString upsert(const QString& table, const QStringList& keyColumns, const QStringList& columns,
                           const QStringList& values) const = 0;
    // An expression of a row's version, which every change of the row changes: read with the row
    // and compared in its UPDATE, so a clerk's save never overwrites another's change made since
    // the row was shown. The embedded engine, which one program uses at a time, gives a constant.
    virtual QString rowVersion() const = 0;
    // A statement whose one value changes whenever anyone adds, changes or deletes a row of the
    // table named by its one bound value, so a list can tell whether another clerk changed what it
    // shows; empty for the embedded engine, which one program uses at a time.
    virtual QString changeCheck() const = 0;
    // The statements that make the database count those changes, run once after its tables are made.
    virtual QStringList changeCounting() const = 0;
    // The table, for a FROM that reads it in one plain scan, never through an index.
    virtual QString plainScan(const QString& table) const = 0;
    // The time now as text "yyyy-MM-dd HH:mm:ss" in the operator's time zone, whose offset from UTC
    // in seconds is the one bound value. A server reads its own clock, so that every clerk's audit
    // entries are timed alike; the embedded engine this computer's.
    virtual QString localTimeNow() const = 0;

protected:
    ~Dialect() = default;
};

} // namespace conn
