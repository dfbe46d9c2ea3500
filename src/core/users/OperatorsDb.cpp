/*
 * Runs the statements on the operator table, each function opening its own conn::Session. It reads
 * names, rights and stored hashes, and checks passwords at the same cost whether or not a name
 * exists. Every write runs in a transaction together with its audit record. The rights save can
 * take a row version for an optimistic check, and hasDataManager scans a given connection for a
 * loginable operator who holds the data management right.
 */
#include "core/users/OperatorsDb.h"

#include "core/Connection.h"
#include "core/Operator.h"
#include "core/Passwords.h"
#include "core/audit/AuditLog.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace OperatorsDb {

QStringList operatorNames()
{
    conn::Session cn;
    QStringList names;
    cn->stream(u"SELECT czy FROM 系统用户表"_s, {}, [&](const conn::StreamRow& row) { names << row.text(0); });
    return names;
}

QString operatorRights(const QString& name, QString* version)
{
    conn::Session cn;
    QString rights;
    // rowVersion() is spliced into the select; with the embedded dialect it yields '' so version
    // receives an empty string.
    cn->stream(u"SELECT czyqx, "_s + cn->dialect().rowVersion() + u" FROM 系统用户表 WHERE czy = ? LIMIT 1"_s, {name},
               [&](const conn::StreamRow& row) {
                   rights = row.text(0);
                   if (version)
                       *version = row.text(1);
               });
    return rights;
}

std::optional<QString> storedPassword(const QString& name)
{
    conn::Session cn;
    std::optional<QString> stored;
    cn->stream(u"SELECT pass FROM 系统用户表 WHERE czy = ? LIMIT 1"_s, {name},
               [&](const conn::StreamRow& row) { stored = row.text(0); });
    return stored;
}

bool checkPassword(const QString& name, const QString& typed)
{
    // Every answer costs one verification, so timing tells neither whether a name exists nor
    // whether its password is empty.
    const std::optional<QString> stored = storedPassword(name);
    if (!stored) {
        Passwords::verifyNothing(typed);
        return false;
    }
    // A stored value that is not an argon2 hash adds one dummy verification before the real one.
    if (!stored->trimmed().startsWith(u"$argon2"_s))
        Passwords::verifyNothing(typed);
    return Passwords::verify(typed, *stored);
}

namespace {
const QString kTable = u"系统用户表"_s;
const QString kRights = u"权限"_s;

void recordOperator(conn::Connection& cn, const QString& name, AuditLog::Action action, const AuditLog::Details& details)
{
    AuditLog::record(cn, {kTable, name, action, 0, {}, details.text()});
}
} // namespace

void addOperator(const QString& name, const QString& password, const QString& rights)
{
    // Hashing happens before the session opens, so the slow hash holds no connection or
    // transaction.
    const QString hashed = Passwords::hash(password);
    conn::Session cn;
    cn->inTransaction([&] {
        cn->execute(u"INSERT INTO 系统用户表 (czy, pass, czyqx) VALUES (?, ?, ?)"_s, {name, hashed, rights});
        recordOperator(*cn, name, AuditLog::Action::Add, AuditLog::Details().value(kRights, rights));
    });
}

namespace {
// With `version`: only the row as read then; nothing changed is then an error.
QString saveRightsAt(const QString& name, const QString& rights, const QString* version)
{
    conn::Session cn;
    QString saved;
    cn->inTransaction([&] {
        // The old rights are read inside the same transaction, so the audit record shows the
        // change from what was actually stored.
        const QString before = cn->text(u"SELECT czyqx FROM 系统用户表 WHERE czy = ?"_s, {name});
        if (version)
            saved = cn->updateShownRow(u"系统用户表"_s, u"czy"_s, u"czyqx = ?"_s, {rights}, name, *version,
                                       u"该操作员已不存在，可能已被删除。"_s);
        else if (cn->execute(u"UPDATE 系统用户表 SET czyqx = ? WHERE czy = ?"_s, {rights, name}) == 0)
            return;
        recordOperator(*cn, name, AuditLog::Action::Change, AuditLog::Details().change(kRights, before, rights));
    });
    return saved;
}
} // namespace

void saveRights(const QString& name, const QString& rights)
{
    saveRightsAt(name, rights, nullptr);
}

QString saveRights(const QString& name, const QString& rights, const QString& version)
{
    return saveRightsAt(name, rights, &version);
}

void deleteOperator(const QString& name)
{
    conn::Session cn;
    cn->inTransaction([&] {
        const QString rights = cn->text(u"SELECT czyqx FROM 系统用户表 WHERE czy = ?"_s, {name});
        // The audit record is written only when a row was actually deleted.
        if (cn->execute(u"DELETE FROM 系统用户表 WHERE czy = ?"_s, {name}) > 0)
            recordOperator(*cn, name, AuditLog::Action::Delete, AuditLog::Details().value(kRights, rights));
    });
}

bool setPassword(const QString& name, const QString& password)
{
    const QString hashed = Passwords::hash(password);
    conn::Session cn;
    bool changed = false;
    cn->inTransaction([&] {
        changed = cn->execute(u"UPDATE 系统用户表 SET pass = ? WHERE czy = ?"_s, {hashed, name}) > 0;
        // Never the password itself, nor its hash.
        if (changed)
            recordOperator(*cn, name, AuditLog::Action::Change, AuditLog::Details().note(u"密码已更改"_s));
    });
    return changed;
}

bool hasDataManager(conn::Connection& cn)
{
    // The login refuses an empty name and reads the first row of a name; a later row of the same
    // name never logs in.
    QSet<QString> seen;
    bool found = false;
    cn.stream(u"SELECT czy, pass, czyqx FROM 系统用户表 ORDER BY rowid"_s, {}, [&](const conn::StreamRow& row) {
        const QString name = row.text(0);
        // Only the first row of each name counts, in rowid order, and once a match is found the
        // remaining rows are skipped.
        if (found || seen.contains(name))
            return;
        seen.insert(name);
        const Operator who{name, row.text(2)};
        // A row qualifies when its name is non-empty, Passwords::canVerify accepts its hash and it
        // holds DataManagement. For example, rows (a, good hash, no right) then (a, good hash,
        // right) give false, since the second a is ignored.
        found = !name.isEmpty() && Passwords::canVerify(row.text(1)) && who.has(Operator::Right::DataManagement);
    });
    return found;
}

} // namespace OperatorsDb
