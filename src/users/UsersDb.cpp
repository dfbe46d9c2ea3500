/*
 * Runs one parameterised statement per call on 系统用户表 through its own conn::Session, keyed by the
 * operator name in czy. The rights string goes into czyqx as given, and a password is stored as
 * the value ZH::HashPassword returns for it.
 */
#include "UsersDb.h"

#include "ZH.h"
#include "conn.h"

using namespace Qt::StringLiterals;

namespace UsersDb {

void addOperator(const QString& name, const QString& password, const QString& rights)
{
    const QString hashed = ZH::HashPassword(password);
    conn::Session cn;
    cn->execute(u"INSERT INTO 系统用户表 (czy, pass, czyqx) VALUES (?, ?, ?)"_s, {name, hashed, rights});
}

void saveRights(const QString& name, const QString& rights)
{
    conn::Session cn;
    cn->execute(u"UPDATE 系统用户表 SET czyqx = ? WHERE czy = ?"_s, {rights, name});
}

void deleteOperator(const QString& name)
{
    conn::Session cn;
    cn->execute(u"DELETE FROM 系统用户表 WHERE czy = ?"_s, {name});
}

bool setPassword(const QString& name, const QString& password)
{
    const QString hashed = ZH::HashPassword(password);
    conn::Session cn;
    // True only when execute reports more than zero, so a czy that matches no row gives false.
    return cn->execute(u"UPDATE 系统用户表 SET pass = ? WHERE czy = ?"_s, {hashed, name}) > 0;
}

} // namespace UsersDb
