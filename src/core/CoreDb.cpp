/*
 * Answers the start-up and login queries: the operator names, the company name, an operator's
 * rights and stored password, each function holding its own Session for one read. checkPassword
 * builds on storedPassword and leaves the comparison itself to ZH::VerifyPassword.
 */
#include "CoreDb.h"

#include "ZH.h"
#include "conn.h"
#include "gPublic.h"

using namespace Qt::StringLiterals;

QString AppTitle()
{
    return u"企业人事工资管理系统"_s;
}

QString AppVersion()
{
    return QString::fromLatin1(HRPAY_VERSION);
}

namespace CoreDb {

QStringList operatorNames()
{
    conn::Session cn;
    conn::Recordset rs = cn->read(u"SELECT czy FROM 系统用户表"_s);
    QStringList names;
    for (; !rs.eof(); rs.moveNext())
        names << rs.text(u"czy"_s);
    return names;
}

QString companyName()
{
    conn::Session cn;
    conn::Recordset rs = cn->read(u"SELECT 公司名称 FROM 公司信息"_s);
    // No company row gives the fixed fallback name instead of an empty one.
    if (rs.recordCount() <= 0)
        return u"公司信息未知"_s;
    return rs.text(u"公司名称"_s);
}

QString operatorRights(const QString& czy)
{
    conn::Session cn;
    conn::Recordset rs = cn->read(u"SELECT czyqx FROM 系统用户表 WHERE czy = ?"_s, {czy});
    // With several rows for one operator, only the first is read.
    return rs.eof() ? QString() : rs.text(u"czyqx"_s);
}

std::optional<QString> storedPassword(const QString& czy)
{
    conn::Session cn;
    conn::Recordset rs = cn->read(u"SELECT pass FROM 系统用户表 WHERE czy = ?"_s, {czy});
    if (rs.eof())
        return std::nullopt;
    return rs.text(u"pass"_s);
}

bool checkPassword(const QString& czy, const QString& typed)
{
    const std::optional<QString> stored = storedPassword(czy);
    // An unknown operator fails without VerifyPassword being called at all.
    return stored && ZH::VerifyPassword(typed, *stored);
}

} // namespace CoreDb
