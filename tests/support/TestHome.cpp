#include "support/TestHome.h"

#include "core/Connection.h"
#include "core/Passwords.h"
#include "core/ProgramHome.h"
#include "core/Schema.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

TestHome::TestHome(Kind kind)
{
    Q_ASSERT(m_dir.isValid());
    ProgramHome::setPath(m_dir.path());
    if (kind == WithDatabase) {
        QString problem;
        ProgramHome::ensureFolders(&problem);
        Schema::createDatabase(ProgramHome::dataFile(), ProgramHome::databasePassword(),
                               {u"测试公司"_s, u"admin"_s, u"secret1"_s});
    }
}

TestHome::~TestHome() = default;

void TestHome::addOperator(const QString& name, const QString& password, const QString& rights) const
{
    conn::Session cn;
    cn->execute(u"INSERT INTO 系统用户表 (czy, pass, czyqx) VALUES (?, ?, ?)"_s,
                {name, password.isEmpty() ? QString() : Passwords::hash(password), rights});
}

bool ownerOnly(const QString& path)
{
    const QFile::Permissions permissions = QFile::permissions(path);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    return (permissions & QFile::ReadOwner) && (permissions & QFile::WriteOwner) && !(permissions & others);
}

QStringList halfMadeFiles()
{
    QStringList found;
    for (const QString& dir : {ProgramHome::dataDir(), ProgramHome::backupDir()})
        for (const QString& name : QDir(dir).entryList({u".*"_s}, QDir::Files | QDir::Hidden))
            found << name;
    return found;
}

QByteArray TestHome::databaseBytes() const
{
    QFile f(ProgramHome::dataFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

qint64 TestHome::addEmployee(const QString& number, const QString& name, const QString& type, const QString& unit,
                             const QString& department, const QString& sex) const
{
    conn::Session cn;
    cn->execute(u"INSERT INTO 基础档案表 (编号, 姓名, 职工类型, 单位, 部门, 性别, 建档人) VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                {number, name, type, unit, department, sex, u"录入员"_s});
    return cn->lastInsertId();
}

TableRows rowsOf(conn::Connection& cn, const QString& sql, const QVariantList& params)
{
    TableRows result;
    cn.stream(sql, params, [&](const conn::StreamRow& row) {
        if (result.columns.isEmpty())
            for (int c = 0; c < row.columnCount(); ++c)
                result.columns << row.columnName(c);
        QVariantList values;
        for (int c = 0; c < row.columnCount(); ++c)
            values << row.value(c);
        result.rows << values;
    });
    return result;
}
