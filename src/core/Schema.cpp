/*
 * Defines the database layout as DDL text and builds databases from it. The eleven core tables and
 * their indexes come with every new database; the later tables are created together on first need,
 * guarded by a check for the last of them. Both DDL lists, run once on a connection from
 * Connection::inMemory, give the reference catalogue that foreignParts compares against. The same
 * DDL, parsed, gives the column lists that missingParts checks. A new file is built under a
 * temporary name and hard-linked into place, while a server database is filled in one locked
 * transaction that refuses a schema that already holds tables.
 */
#include "core/Schema.h"

#include "core/Connection.h"
#include "core/DataLock.h"
#include "core/DatabaseSettings.h"
#include "core/FileCopy.h"
#include "core/Passwords.h"
#include "core/ProgramHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Schema {
namespace {

// Amounts are whole cents in INTEGER columns; every text column defaults to the empty text so
// nothing the program reads is ever Null.
const char* const kTables[] = {
    R"(CREATE TABLE "系统用户表" (
        "czy" TEXT NOT NULL DEFAULT '',
        "pass" TEXT NOT NULL DEFAULT '',
        "czyqx" TEXT NOT NULL DEFAULT '000000'))",
    R"(CREATE TABLE "公司信息" (
        "公司名称" TEXT NOT NULL DEFAULT '',
        "公司地址" TEXT NOT NULL DEFAULT '',
        "邮政编码" TEXT NOT NULL DEFAULT '',
        "负责人" TEXT NOT NULL DEFAULT '',
        "联系电话" TEXT NOT NULL DEFAULT '',
        "移动电话" TEXT NOT NULL DEFAULT ''))",
    R"(CREATE TABLE "单位设置" (
        "dwid" INTEGER PRIMARY KEY AUTOINCREMENT,
        "单位名称" TEXT NOT NULL DEFAULT '',
        "部门名称" TEXT NOT NULL DEFAULT '',
        "Root" INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE "参数设置表" (
        "项目" TEXT NOT NULL DEFAULT '',
        "值" TEXT NOT NULL DEFAULT ''))",
    R"(CREATE TABLE "银行设置" (
        "银行名称" TEXT NOT NULL DEFAULT ''))",
    R"(CREATE TABLE "基础档案表" (
        "zgid" INTEGER PRIMARY KEY AUTOINCREMENT,
        "编号" TEXT NOT NULL DEFAULT '', "姓名" TEXT NOT NULL DEFAULT '',
        "籍贯" TEXT NOT NULL DEFAULT '', "住址" TEXT NOT NULL DEFAULT '',
        "邮编" TEXT NOT NULL DEFAULT '', "性别" TEXT NOT NULL DEFAULT '',
        "婚否" TEXT NOT NULL DEFAULT '', "健康状况" TEXT NOT NULL DEFAULT '',
        "民族" TEXT NOT NULL DEFAULT '', "政治面貌" TEXT NOT NULL DEFAULT '',
        "身份证号" TEXT NOT NULL DEFAULT '', "出生日期" TEXT NOT NULL DEFAULT '',
        "职工类型" TEXT NOT NULL DEFAULT '', "单位" TEXT NOT NULL DEFAULT '',
        "部门" TEXT NOT NULL DEFAULT '', "联系电话" TEXT NOT NULL DEFAULT '',
        "移动电话" TEXT NOT NULL DEFAULT '', "参加工作" TEXT NOT NULL DEFAULT '',
        "入本单位" TEXT NOT NULL DEFAULT '', "曾经学历" TEXT NOT NULL DEFAULT '',
        "最高学历" TEXT NOT NULL DEFAULT '', "毕业院校" TEXT NOT NULL DEFAULT '',
        "岗位" TEXT NOT NULL DEFAULT '', "岗别" TEXT NOT NULL DEFAULT '',
        "档次" TEXT NOT NULL DEFAULT '', "职务" TEXT NOT NULL DEFAULT '',
        "职称" TEXT NOT NULL DEFAULT '', "来源" TEXT NOT NULL DEFAULT '',
        "用工形式" TEXT NOT NULL DEFAULT '', "合同开始日" TEXT NOT NULL DEFAULT '',
        "合同终止日" TEXT NOT NULL DEFAULT '', "备注" TEXT NOT NULL DEFAULT '',
        "建档人" TEXT NOT NULL DEFAULT '', "像片" TEXT NOT NULL DEFAULT ''))",
    R"(CREATE TABLE "家庭成员表" (
        "cyid" INTEGER PRIMARY KEY AUTOINCREMENT,
        "czgid" INTEGER NOT NULL DEFAULT 0,
        "职工姓名" TEXT NOT NULL DEFAULT '', "成员姓名" TEXT NOT NULL DEFAULT '',
        "关系" TEXT NOT NULL DEFAULT '', "所在单位" TEXT NOT NULL DEFAULT ''))",
    R"(CREATE TABLE "个人简历表" (
        "jlid" INTEGER PRIMARY KEY AUTOINCREMENT,
        "jzgid" INTEGER NOT NULL DEFAULT 0,
        "职工姓名" TEXT NOT NULL DEFAULT '', "开始时间" TEXT NOT NULL DEFAULT '',
        "结束时间" TEXT NOT NULL DEFAULT '', "所在单位" TEXT NOT NULL DEFAULT '',
        "职务" TEXT NOT NULL DEFAULT '', "证明人" TEXT NOT NULL DEFAULT ''))",
    R"(CREATE TABLE "个人荣誉表" (
        "ryid" INTEGER PRIMARY KEY AUTOINCREMENT,
        "rzgid" INTEGER NOT NULL DEFAULT 0,
        "职工姓名" TEXT NOT NULL DEFAULT '', "获得时间" TEXT NOT NULL DEFAULT '',
        "所获称号" TEXT NOT NULL DEFAULT '', "颁发单位" TEXT NOT NULL DEFAULT ''))",
    R"(CREATE TABLE "工资管理表" (
        "gzid" INTEGER PRIMARY KEY AUTOINCREMENT,
        "gzgid" INTEGER NOT NULL DEFAULT 0,
        "姓名" TEXT NOT NULL DEFAULT '', "职务" TEXT NOT NULL DEFAULT '',
        "单位" TEXT NOT NULL DEFAULT '', "部门" TEXT NOT NULL DEFAULT '',
        "开户银行" TEXT NOT NULL DEFAULT '', "银行帐号" TEXT NOT NULL DEFAULT '',
        "岗位工资" INTEGER NOT NULL DEFAULT 0, "补贴" INTEGER NOT NULL DEFAULT 0,
        "加班工资" INTEGER NOT NULL DEFAULT 0, "效益工资" INTEGER NOT NULL DEFAULT 0,
        "其它应发" INTEGER NOT NULL DEFAULT 0, "养老金" INTEGER NOT NULL DEFAULT 0,
        "失业金" INTEGER NOT NULL DEFAULT 0, "医保金" INTEGER NOT NULL DEFAULT 0,
        "公积金" INTEGER NOT NULL DEFAULT 0, "房水电" INTEGER NOT NULL DEFAULT 0,
        "其它应扣" INTEGER NOT NULL DEFAULT 0, "代扣税" INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE "工资发放表" (
        "ffid" INTEGER PRIMARY KEY AUTOINCREMENT,
        "fzgid" INTEGER NOT NULL DEFAULT 0,
        "月度" TEXT NOT NULL DEFAULT '', "姓名" TEXT NOT NULL DEFAULT '',
        "职务" TEXT NOT NULL DEFAULT '', "单位" TEXT NOT NULL DEFAULT '',
        "部门" TEXT NOT NULL DEFAULT '', "开户银行" TEXT NOT NULL DEFAULT '',
        "银行帐号" TEXT NOT NULL DEFAULT '',
        "岗位工资" INTEGER NOT NULL DEFAULT 0, "补贴" INTEGER NOT NULL DEFAULT 0,
        "加班工资" INTEGER NOT NULL DEFAULT 0, "效益工资" INTEGER NOT NULL DEFAULT 0,
        "其它应发" INTEGER NOT NULL DEFAULT 0, "养老金" INTEGER NOT NULL DEFAULT 0,
        "失业金" INTEGER NOT NULL DEFAULT 0, "医保金" INTEGER NOT NULL DEFAULT 0,
        "公积金" INTEGER NOT NULL DEFAULT 0, "房水电" INTEGER NOT NULL DEFAULT 0,
        "其它应扣" INTEGER NOT NULL DEFAULT 0, "代扣税" INTEGER NOT NULL DEFAULT 0,
        "记录人" TEXT NOT NULL DEFAULT '', "备注" TEXT NOT NULL DEFAULT ''))",
    // Lookups the lists and filters run often.
    R"(CREATE INDEX "工资发放表_月度" ON "工资发放表" ("月度"))",
    R"(CREATE INDEX "参数设置表_项目" ON "参数设置表" ("项目"))",
    // The archive's lists and export are in 编号 order: read in that order, not sorted.
    R"(CREATE INDEX "基础档案表_编号" ON "基础档案表" ("编号", "zgid"))",
};

// Tables made the first time they are needed, not with the database: a database may lack them.
// Their text stays as first written, since files keep it (a restore compares it).
const char* const kLaterTables[] = {
    "CREATE TABLE IF NOT EXISTS 专项附加扣除 (zgid INTEGER PRIMARY KEY, 每月金额 INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS 程序设置 (名称 TEXT PRIMARY KEY, 值 TEXT NOT NULL DEFAULT '')",
    // Social insurance and housing fund: the scheme's items from a month on (rates in hundredths of
    // a percent, amounts in cents, 基数上限 0: none), each employee's bases from a month on (停缴 1:
    // none from then), and each item's base and shares recorded with a payment.
    "CREATE TABLE IF NOT EXISTS 社保公积金方案 (faid INTEGER PRIMARY KEY AUTOINCREMENT, 项目 TEXT NOT NULL DEFAULT '', "
    "起始月度 TEXT NOT NULL DEFAULT '', 个人比例 INTEGER NOT NULL DEFAULT 0, 单位比例 INTEGER NOT NULL DEFAULT 0, "
    "个人固定额 INTEGER NOT NULL DEFAULT 0, 单位固定额 INTEGER NOT NULL DEFAULT 0, 基数下限 INTEGER NOT NULL DEFAULT 0, "
    "基数上限 INTEGER NOT NULL DEFAULT 0, 舍入单位 TEXT NOT NULL DEFAULT '分', 舍入方式 TEXT NOT NULL DEFAULT '四舍五入', "
    "计入项目 TEXT NOT NULL DEFAULT '', 缴费基数 TEXT NOT NULL DEFAULT '社保基数', UNIQUE (项目, 起始月度))",
    "CREATE TABLE IF NOT EXISTS 缴费基数 (jsid INTEGER PRIMARY KEY AUTOINCREMENT, zgid INTEGER NOT NULL DEFAULT 0, "
    "基数类别 TEXT NOT NULL DEFAULT '', 起始月度 TEXT NOT NULL DEFAULT '', 基数 INTEGER NOT NULL DEFAULT 0, "
    "停缴 INTEGER NOT NULL DEFAULT 0, UNIQUE (zgid, 基数类别, 起始月度))",
    "CREATE TABLE IF NOT EXISTS 社保公积金缴费 (ffid INTEGER NOT NULL DEFAULT 0, 项目 TEXT NOT NULL DEFAULT '', "
    "缴费基数 TEXT NOT NULL DEFAULT '', 基数 INTEGER NOT NULL DEFAULT 0, 个人缴纳 INTEGER NOT NULL DEFAULT 0, "
    "单位缴纳 INTEGER NOT NULL DEFAULT 0, 计入项目 TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX IF NOT EXISTS 社保公积金缴费_ffid ON 社保公积金缴费 (ffid)",
    // Wage tax: special additional deductions by category from a month on; the figures withheld
    // elsewhere before the program took over a year; the yearly allowance of the 60,000 rule; the
    // year-end bonuses (全年一次性奖金) with the way each was taxed.
    "CREATE TABLE IF NOT EXISTS 专项附加扣除明细 (zxid INTEGER PRIMARY KEY AUTOINCREMENT, zgid INTEGER NOT NULL DEFAULT 0, "
    "类别 TEXT NOT NULL DEFAULT '', 起始月度 TEXT NOT NULL DEFAULT '', 每月金额 INTEGER NOT NULL DEFAULT 0, "
    "备注 TEXT NOT NULL DEFAULT '', UNIQUE (zgid, 类别, 起始月度))",
    "CREATE TABLE IF NOT EXISTS 期初累计 (zgid INTEGER NOT NULL DEFAULT 0, 年度 TEXT NOT NULL DEFAULT '', "
    "截至月度 TEXT NOT NULL DEFAULT '', 已计月数 INTEGER NOT NULL DEFAULT 0, 累计收入 INTEGER NOT NULL DEFAULT 0, "
    "累计养老金 INTEGER NOT NULL DEFAULT 0, 累计失业金 INTEGER NOT NULL DEFAULT 0, 累计医保金 INTEGER NOT NULL DEFAULT 0, "
    "累计公积金 INTEGER NOT NULL DEFAULT 0, 累计子女教育 INTEGER NOT NULL DEFAULT 0, 累计继续教育 INTEGER NOT NULL DEFAULT 0, "
    "累计住房贷款利息 INTEGER NOT NULL DEFAULT 0, 累计住房租金 INTEGER NOT NULL DEFAULT 0, 累计赡养老人 INTEGER NOT NULL DEFAULT 0, "
    "累计3岁以下婴幼儿照护 INTEGER NOT NULL DEFAULT 0, 累计个人养老金 INTEGER NOT NULL DEFAULT 0, "
    "累计已扣税 INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (zgid, 年度))",
    "CREATE TABLE IF NOT EXISTS 六万元减除 (zgid INTEGER NOT NULL DEFAULT 0, 年度 TEXT NOT NULL DEFAULT '', "
    "确认人 TEXT NOT NULL DEFAULT '', PRIMARY KEY (zgid, 年度))",
    "CREATE TABLE IF NOT EXISTS 全年一次性奖金 (jjid INTEGER PRIMARY KEY AUTOINCREMENT, zgid INTEGER NOT NULL DEFAULT 0, "
    "月度 TEXT NOT NULL DEFAULT '', 发放日期 TEXT NOT NULL DEFAULT '', 姓名 TEXT NOT NULL DEFAULT '', "
    "单位 TEXT NOT NULL DEFAULT '', 部门 TEXT NOT NULL DEFAULT '', 开户银行 TEXT NOT NULL DEFAULT '', "
    "银行帐号 TEXT NOT NULL DEFAULT '', 金额 INTEGER NOT NULL DEFAULT 0, 计税方式 TEXT NOT NULL DEFAULT '', "
    "代扣税 INTEGER NOT NULL DEFAULT 0, 记录人 TEXT NOT NULL DEFAULT '', 备注 TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX IF NOT EXISTS 全年一次性奖金_月度 ON 全年一次性奖金 (月度)",
    // Who changed what (core/audit/AuditLog): entries are only ever added.
    "CREATE TABLE IF NOT EXISTS 审计日志 (rzid INTEGER PRIMARY KEY AUTOINCREMENT, 时间 TEXT NOT NULL DEFAULT '', "
    "操作员 TEXT NOT NULL DEFAULT '', 机器 TEXT NOT NULL DEFAULT '', 表名 TEXT NOT NULL DEFAULT '', "
    "键 TEXT NOT NULL DEFAULT '', zgid INTEGER NOT NULL DEFAULT 0, 职工 TEXT NOT NULL DEFAULT '', "
    "动作 TEXT NOT NULL DEFAULT '', 内容 TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX IF NOT EXISTS 审计日志_时间 ON 审计日志 (时间)",
};

// One catalogue row of the reference schema: the object's type as the engine names it, the table
// it belongs to, and its SQL text.
struct SchemaObject {
    QString type;
    QString table;
    QString sql; // as the engine keeps it, blanks run together
};

// What the program's own statements leave in the engine's catalogue, by object name.
const QHash<QString, SchemaObject>& ownSchema()
{
    // Built on the first call and kept: both DDL lists run on a fresh connection and sqlite_master
    // is read back, so the reference is what the engine actually stores for this DDL. Objects the
    // engine makes by itself, such as sqlite_sequence for AUTOINCREMENT tables and automatic
    // indexes for UNIQUE constraints, land in it too, so a file holding them is not reported.
    static const QHash<QString, SchemaObject> objects = [] {
        QHash<QString, SchemaObject> result;
        auto cn = conn::Connection::inMemory();
        createTables(*cn);
        createLaterTables(*cn);
        cn->stream(u"SELECT type, name, tbl_name, sql FROM sqlite_master"_s, {}, [&](const conn::StreamRow& row) {
            // Keyed by object name. simplified() collapses runs of whitespace, so the DDL's line
            // breaks and indentation cannot make two equal statements differ.
            result.insert(row.text(1), {row.text(0), row.text(2), row.text(3).simplified()});
        });
        return result;
    }();
    return objects;
}

// Gives the word the operator's message uses for an engine object type; an unknown type is shown
// as it is.
QString kindOf(const QString& type)
{
    if (type == u"table"_s)
        return u"表"_s;
    if (type == u"index"_s)
        return u"索引"_s;
    if (type == u"view"_s)
        return u"视图"_s;
    if (type == u"trigger"_s)
        return u"触发器"_s;
    return type;
}

// One lookup list name with its entries separated by single spaces; they are split apart when the
// lists are filled.
struct LookupSeed {
    const char16_t* list;
    const char16_t* entries;
};

// The same eleven names, in the same order, as lookupListNames, which is kept separately: a list
// added here must be added there too. Entries are inserted in the order written.
const LookupSeed kLookups[] = {
    {u"民族", u"汉族 蒙古族 回族 藏族 维吾尔族 苗族 彝族 壮族 布依族 朝鲜族 满族 侗族 瑶族 白族 土家族 哈尼族 "
              u"哈萨克族 傣族 黎族 傈僳族 佤族 畲族 高山族 拉祜族 水族 东乡族 纳西族 景颇族 柯尔克孜族 土族 "
              u"达斡尔族 仫佬族 羌族 布朗族 撒拉族 毛南族 仡佬族 锡伯族 阿昌族 普米族 塔吉克族 怒族 "
              u"乌孜别克族 俄罗斯族 鄂温克族 德昂族 保安族 裕固族 京族 塔塔尔族 独龙族 鄂伦春族 赫哲族 "
              u"门巴族 珞巴族 基诺族"},
    {u"政治面貌", u"中共党员 中共预备党员 共青团员 民革会员 民盟盟员 民建会员 民进会员 农工党党员 致公党党员 "
                 u"九三学社社员 台盟盟员 无党派人士 群众"},
    {u"职工类型", u"正式职工 合同制职工 临时工 退休返聘 实习生"},
    {u"学历", u"博士研究生 硕士研究生 大学本科 大学专科 中等专科 技工学校 高中 初中 小学"},
    {u"岗位", u"管理岗位 专业技术岗位 工勤技能岗位"},
    {u"岗别", u"一级岗 二级岗 三级岗 四级岗 五级岗 六级岗"},
    {u"档次", u"一档 二档 三档 四档 五档 六档 七档 八档"},
    {u"职务", u"总经理 副总经理 总会计师 部门经理 部门副经理 主管 班组长 职员"},
    {u"职称", u"正高级工程师 高级工程师 工程师 助理工程师 技术员 高级会计师 会计师 助理会计师 高级经济师 "
              u"经济师 助理经济师 高级技师 技师 无"},
    {u"来源", u"应届毕业生 社会招聘 部队转业 内部调动 劳务派遣"},
    {u"用工形式", u"固定期限劳动合同 无固定期限劳动合同 以完成一定工作任务为期限 劳务派遣 非全日制用工 退休返聘"},
};

// Each name becomes one row of 银行设置 in a new database.
const char16_t* const kBanks[] = {u"中国工商银行", u"中国农业银行", u"中国银行", u"中国建设银行",
                                  u"交通银行",     u"招商银行",     u"中国邮政储蓄银行"};

} // namespace

// The eleven tables of kTables, in a different order. missingParts walks this list, so a table
// listed in kTables but not here would never be checked.
const QStringList& tableNames()
{
    static const QStringList names{u"基础档案表"_s, u"家庭成员表"_s, u"个人简历表"_s, u"个人荣誉表"_s,
                                   u"工资管理表"_s, u"工资发放表"_s, u"单位设置"_s,   u"参数设置表"_s,
                                   u"公司信息"_s,   u"系统用户表"_s, u"银行设置"_s};
    return names;
}

const QStringList& lookupListNames()
{
    static const QStringList names{u"民族"_s, u"政治面貌"_s, u"职工类型"_s, u"学历"_s, u"岗位"_s,    u"岗别"_s,
                                   u"档次"_s, u"职务"_s,     u"职称"_s,     u"来源"_s, u"用工形式"_s};
    return names;
}

// Runs each kTables statement in array order, after the dialect's definition() adapts it; an index
// must stay after its table. None of these statements has IF NOT EXISTS, so this is for a database
// that lacks every table.
void createTables(conn::Connection& cn)
{
    for (const char* ddl : kTables)
        cn.execute(cn.dialect().definition(QString::fromUtf8(ddl)));
}

void createLaterTables(conn::Connection& cn)
{
    // They are made together, in this order: where the last is, every one is. So a server role
    // without the right to create tables (which even CREATE … IF NOT EXISTS needs) is never asked
    // for it once the tables are there.
    static const QString last = [] {
        // Captures the text after IF NOT EXISTS up to the first blank. Index statements do not
        // match, so the last CREATE TABLE wins, 审计日志, even though an index statement follows it.
        static const QRegularExpression table(uR"(^CREATE TABLE IF NOT EXISTS (\S+))"_s);
        QString name;
        for (const char* ddl : kLaterTables)
            if (const QRegularExpressionMatch m = table.match(QString::fromUtf8(ddl)); m.hasMatch())
                name = m.captured(1);
        return name;
    }();
    // Only the last table is checked. A database holding some of the earlier tables but not the
    // last gets every statement run again, which IF NOT EXISTS makes harmless.
    if (cn.hasTable(last))
        return;
    for (const char* ddl : kLaterTables)
        cn.execute(cn.dialect().definition(QString::fromUtf8(ddl)));
}

bool hasTable(conn::Connection& cn, const QString& name)
{
    return cn.hasTable(name);
}

std::optional<QString> foreignParts(conn::Connection& cn)
{
    QStringList foreign;
    // rowid order lists objects as they were made, so the first five named are the earliest. Only
    // objects present are compared, so a file that lacks the later tables is not reported here.
    cn.stream(u"SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid"_s, {}, [&](const conn::StreamRow& row) {
        const QString type = row.text(0);
        const QString name = row.text(1);
        const auto own = ownSchema().constFind(name);
        // A name absent from the reference is foreign; a known name whose type, owning table or
        // simplified SQL differs is reported as made differently.
        if (own == ownSchema().constEnd())
            foreign << u"%1“%2”"_s.arg(kindOf(type), name);
        else if (own->type != type || own->table != row.text(2) || own->sql != row.text(3).simplified())
            foreign << u"与本程序不同的%1“%2”"_s.arg(kindOf(type), name);
    });
    if (foreign.isEmpty())
        return std::nullopt;
    // At most five names are shown, joined by "、", with "等" added when there are more: seven found
    // gives the first five, then "等".
    return foreign.mid(0, 5).join(u"、"_s) + (foreign.size() > 5 ? u"等"_s : QString());
}

QStringList columnsOf(const QString& table)
{
    // Parsed once, from kTables only: the table name comes from the CREATE TABLE header, and the
    // columns are every quoted name followed by TEXT or INTEGER, in DDL order. Index statements
    // fail the header match and are skipped.
    static const QHash<QString, QStringList> columns = [] {
        QHash<QString, QStringList> result;
        static const QRegularExpression create(uR"re(^CREATE TABLE "([^"]+)")re"_s);
        static const QRegularExpression column(uR"re("([^"]+)" (?:TEXT|INTEGER))re"_s);
        for (const char* ddl : kTables) {
            const QString text = QString::fromUtf8(ddl);
            const QRegularExpressionMatch name = create.match(text);
            if (!name.hasMatch())
                continue;
            QStringList names;
            for (const QRegularExpressionMatch& m : column.globalMatch(text))
                names << m.captured(1);
            result.insert(name.captured(1), names);
        }
        return result;
    }();
    // A later table or an unknown name has no entry and gives an empty list.
    return columns.value(table);
}

std::optional<QString> missingParts(conn::Connection& cn)
{
    QStringList missing;
    for (const QString& table : tableNames()) {
        // The names come from the program's own list, never from outside.
        const QStringList present = cn.columnNames(table);
        // A table that reports no columns is taken as absent, and its columns are not listed one
        // by one.
        if (present.isEmpty()) {
            missing << u"表“%1”"_s.arg(table);
            continue;
        }
        for (const QString& column : columnsOf(table))
            if (!present.contains(column, Qt::CaseInsensitive)) // a server keeps names folded
                missing << u"字段“%1.%2”"_s.arg(table, column);
    }
    if (!missing.isEmpty())
        return u"缺少%1"_s.arg(missing.mid(0, 5).join(u"、"_s)) + (missing.size() > 5 ? u"等"_s : QString());
    // Operators are counted only once every table and column is known to be present, so this query
    // never runs against a missing 系统用户表.
    if (cn.integer(u"SELECT count(*) FROM 系统用户表"_s) == 0)
        return u"其中没有任何操作员"_s;
    return std::nullopt;
}

// One INSERT per entry, with no transaction of its own. Both callers in this file run it inside
// the transaction of buildDatabase or initialiseServer. Nothing in these tables is unique, so a
// second run adds every entry again.
void fillStandardLookups(conn::Connection& cn)
{
    for (const LookupSeed& seed : kLookups) {
        const QString list = QString::fromUtf16(seed.list);
        const QStringList entries = QString::fromUtf16(seed.entries).split(u' ', Qt::SkipEmptyParts);
        for (const QString& entry : entries)
            cn.execute(u"INSERT INTO 参数设置表 (项目, 值) VALUES (?, ?)"_s, {list, entry});
    }
    for (const char16_t* bank : kBanks)
        cn.execute(u"INSERT INTO 银行设置 (银行名称) VALUES (?)"_s, {QString::fromUtf16(bank)});
}

void buildDatabase(const QString& file, const QString& databasePassword,
                   const std::function<void(conn::Connection&)>& fill)
{
    // This early check only gives a clear message; what actually keeps an existing file from being
    // replaced is the link below.
    if (QFileInfo::exists(file))
        throw conn::DbError(u"数据库文件已经存在：%1"_s.arg(QDir::toNativeSeparators(file)));
    // The half-made file is the creator's own while it holds the data lock (see Leftovers).
    std::unique_ptr<DataLock::Hold> held;
    try {
        // The shared data lock is held until the function returns and the pointer is destroyed.
        // Busy is turned into DbError, so callers have one error type to catch.
        held = std::make_unique<DataLock::Hold>(DataLock::Mode::Shared);
    } catch (const DataLock::Busy& e) {
        throw conn::DbError(e.message());
    }
    // The temporary file sits in the same folder as `file`, as a hard link cannot cross file
    // systems. The random UUID (Id128: 32 hex digits without braces) keeps two creators from
    // sharing one name.
    const QString building = QFileInfo(file).absolutePath() + u"/.creating-"_s +
                             QUuid::createUuid().toString(QUuid::Id128) + u".mdb"_s;
    // Removes the temporary file and its rollback journal; either may be missing.
    auto discard = [&building] {
        QFile::remove(building);
        QFile::remove(building + u"-journal"_s);
    };
    try {
        auto cn = conn::Connection::create(building, databasePassword);
        // Owner-only permissions are set right after creation, before any table or row is written.
        QFile::setPermissions(building, FileCopy::kOwnerOnly);
        // Tables and fill are in one transaction; any exception from here on removes the temporary
        // file and is rethrown unchanged.
        cn->inTransaction([&] {
            createTables(*cn);
            fill(*cn);
        });
    } catch (...) {
        discard();
        throw;
    }
    // A hard link takes the name only while it is free; the temporary name then goes.
    if (::link(QFile::encodeName(building).constData(), QFile::encodeName(file).constData()) != 0) {
        const int error = errno;
        discard();
        if (error == EEXIST)
            throw conn::DbError(u"数据库文件已经存在：%1"_s.arg(QDir::toNativeSeparators(file)));
        throw conn::DbError(u"无法建立数据库文件 %1：%2"_s.arg(QDir::toNativeSeparators(file),
                                                              QString::fromLocal8Bit(std::strerror(error))));
    }
    // After the link succeeds the data is reachable through `file`, so removing the temporary name
    // leaves the new database in place.
    discard();
}

namespace {
// Writes the lookup lists, a single company row holding only its name, and the first operator,
// whose password is stored hashed and whose rights string grants every right.
void fillNewDatabase(conn::Connection& cn, const FirstOperator& first)
{
    fillStandardLookups(cn);
    cn.execute(u"INSERT INTO 公司信息 (公司名称) VALUES (?)"_s, {first.companyName});
    cn.execute(u"INSERT INTO 系统用户表 (czy, pass, czyqx) VALUES (?, ?, ?)"_s,
               {first.operatorName, Passwords::hash(first.password), QString::fromLatin1(kAllRights)});
}
} // namespace

void createDatabase(const QString& file, const QString& databasePassword, const FirstOperator& first)
{
    buildDatabase(file, databasePassword, [&](conn::Connection& cn) { fillNewDatabase(cn, first); });
}

void initialiseServer(conn::Connection& cn, const std::function<void(conn::Connection&)>& fill)
{
    cn.inTransaction([&] {
        // A second set-up of the same database waits here, then finds the tables of the first.
        cn.lockForTransaction(conn::Connection::Exclusive::SettingUp);
        // Lists every table in the connection's current schema, ordered by name so the message is
        // stable; any table at all causes the refusal below.
        const QStringList present = cn.texts(u"SELECT table_name FROM information_schema.tables "
                                             u"WHERE table_schema = current_schema() ORDER BY table_name"_s);
        if (!present.isEmpty())
            throw NotEmpty(u"该数据库中已经有数据表（%1），只能在空数据库中建立本程序的数据表。"_s.arg(
                present.mid(0, 5).join(u"、"_s) + (present.size() > 5 ? u"等"_s : QString())));
        createTables(cn);
        // On a server the later tables are made with the rest, so a role without the right to
        // create tables never needs it once set-up is done.
        createLaterTables(cn);
        // The dialect's change-counting statements run only after every table exists, and before
        // fill adds any rows.
        for (const QString& statement : cn.dialect().changeCounting())
            cn.execute(statement);
        fill(cn);
    });
}

void initialiseServer(conn::Connection& cn, const FirstOperator& first)
{
    initialiseServer(cn, [&first](conn::Connection& db) { fillNewDatabase(db, first); });
}

// For the file engine only the file's existence is checked. On a server a new Session is opened
// and only 系统用户表 is looked for.
bool programDatabaseExists()
{
    if (DatabaseSettings::engine() == DatabaseSettings::Engine::SqlCipher)
        return QFileInfo::exists(ProgramHome::dataFile());
    conn::Session cn;
    return cn->hasTable(u"系统用户表"_s);
}

// The file engine gets data/data.mdb in the program home and conn::programPassword(); a server
// gets its tables through a Session opened from the settings.
void createProgramDatabase(const FirstOperator& first)
{
    if (DatabaseSettings::engine() == DatabaseSettings::Engine::SqlCipher) {
        createDatabase(ProgramHome::dataFile(), conn::programPassword(), first);
        return;
    }
    conn::Session cn;
    initialiseServer(*cn, first);
}

} // namespace Schema
