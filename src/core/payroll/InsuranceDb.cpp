/*
 * Keeps the social insurance and housing fund scheme, each employee's contribution bases and the
 * per-payment contribution shares, and builds reports from them. Scheme rows are read from 社保公积金方案
 * through readScheme and schemeRowFrom, checked, and written inside transactions; every add,
 * change or delete goes to the audit log as field texts from schemeTexts. Bases live in 缴费基数,
 * keyed by employee, kind and start month; the row in force for a month is the one with the latest
 * start month not after it, and a set 停缴 flag means no base. MonthContributions loads the scheme
 * and bases once for a month run, and ShareRecorder writes each payment's shares. The yearly
 * adjustment is planned from a year's average earnings by planAdjustment, then written by
 * applyAdjustment.
 */
#include "core/payroll/InsuranceDb.h"

#include "core/Connection.h"
#include "core/Schema.h"
#include "core/audit/AuditLog.h"
#include "core/payroll/MonthHistory.h"
#include "core/payroll/PayrollDb.h"

#include <QMap>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace Insurance;

namespace InsuranceDb {
namespace {

// Table names passed to Schema::hasTable before reading, so a database without these tables gives
// empty results instead of a query error.
const QString kScheme = u"社保公积金方案"_s;
const QString kBases = u"缴费基数"_s;
const QString kShares = u"社保公积金缴费"_s;
// The earnings expression summed both for the adjustment average and for labour cost, so the two
// figures stay consistent.
const QString kEarnings = u"(岗位工资 + 补贴 + 加班工资 + 效益工资 + 其它应发)"_s;
// schemeRowFrom reads these columns by position, so any change to this list must be matched by the
// indexes there.
const QString kSchemeColumns = u"faid, 项目, 起始月度, 个人比例, 单位比例, 个人固定额, 单位固定额, 基数下限, 基数上限, "
                               u"舍入单位, 舍入方式, 计入项目, 缴费基数"_s;

// Months are stored as text, e.g. 202607 becomes "202607".
QString monthText(int month)
{
    return QString::number(month);
}

// A stored month as a number; 0 for text that is no month (the restore proof keeps such text out).
int monthFrom(const QString& text)
{
    return PayrollDb::isMonth(text) ? text.toInt() : 0;
}

int monthBefore(int month)
{
    // January steps back to December of the year before: 202601 gives 202512, while 202607 gives
    // 202606.
    return MonthHistory::monthOfYear(month) == 1 ? (MonthHistory::yearOf(month) - 1) * 100 + 12 : month - 1;
}

template <typename Enum>
std::optional<Enum> fromName(const QStringList& names, const QString& name)
{
    // The enum value is the name's position in the list, so each name list must follow the enum's
    // declaration order; an unknown name gives nullopt.
    const qsizetype at = names.indexOf(name);
    return at < 0 ? std::nullopt : std::optional<Enum>(Enum(at));
}

SchemeRow schemeRowFrom(const conn::StreamRow& row)
{
    // Column indexes follow kSchemeColumns.
    SchemeRow r;
    r.rowId = row.integer(0);
    SchemeItem& s = r.item;
    s.item = row.text(1);
    s.fromMonth = monthFrom(row.text(2));
    s.personalRate = int(row.integer(3));
    s.employerRate = int(row.integer(4));
    s.personalFixed = Money::fromCents(row.integer(5));
    s.employerFixed = Money::fromCents(row.integer(6));
    s.baseFloor = Money::fromCents(row.integer(7));
    // A stored ceiling of 0 means no ceiling, matching what schemeValues writes when baseCeiling
    // is empty.
    if (const qint64 ceiling = row.integer(8); ceiling != 0)
        s.baseCeiling = Money::fromCents(ceiling);
    // Unrecognised stored texts fall back to these defaults instead of failing the read.
    s.roundTo = roundToFrom(row.text(9)).value_or(RoundTo::Cent);
    s.roundMode = roundModeFrom(row.text(10)).value_or(RoundMode::HalfUp);
    s.target = targetFrom(row.text(11)).value_or(Target::None);
    s.base = baseKindFrom(row.text(12)).value_or(BaseKind::Social);
    return r;
}

// In the order stored.
QList<SchemeRow> readScheme(conn::Connection& cn)
{
    QList<SchemeRow> rows;
    // No table yet means no scheme at all, not an error.
    if (!Schema::hasTable(cn, kScheme))
        return rows;
    cn.stream(u"SELECT "_s + kSchemeColumns + u" FROM 社保公积金方案 ORDER BY faid"_s, {},
              [&](const conn::StreamRow& row) { rows << schemeRowFrom(row); });
    return rows;
}

QList<SchemeItem> itemsOf(const QList<SchemeRow>& rows)
{
    QList<SchemeItem> items;
    for (const SchemeRow& row : rows)
        items << row.item;
    return items;
}

QVariantList schemeValues(const SchemeItem& s)
{
    // The value order matches the INSERT column list here and the UPDATE SET list in
    // saveSchemeRow, which appends the row id. The name is trimmed and Target::None is stored as
    // an empty string, which targetFrom reads back as None.
    return {s.item.trimmed(),
            monthText(s.fromMonth),
            s.personalRate,
            s.employerRate,
            s.personalFixed.cents(),
            s.employerFixed.cents(),
            s.baseFloor.cents(),
            s.baseCeiling ? s.baseCeiling->cents() : qint64(0),
            roundToName(s.roundTo),
            roundModeName(s.roundMode),
            s.target == Target::None ? QString(u""_s) : targetName(s.target),
            baseKindName(s.base)};
}

void insertSchemeItem(conn::Connection& cn, const SchemeItem& item)
{
    cn.execute(u"INSERT INTO 社保公积金方案 (项目, 起始月度, 个人比例, 单位比例, 个人固定额, 单位固定额, 基数下限, "
               u"基数上限, 舍入单位, 舍入方式, 计入项目, 缴费基数) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
               schemeValues(item));
}

EmployeeBases readBases(conn::Connection& cn, qint64 employeeId)
{
    EmployeeBases bases;
    if (!Schema::hasTable(cn, kBases))
        return bases;
    cn.stream(u"SELECT 基数类别, 起始月度, 基数, 停缴 FROM 缴费基数 WHERE zgid = ? ORDER BY 起始月度"_s, {employeeId},
              [&](const conn::StreamRow& row) {
                  // When 停缴 is non-zero the stored amount is ignored and the base is empty.
                  const BaseRow base{monthFrom(row.text(1)), row.integer(3) != 0
                                                                 ? std::nullopt
                                                                 : std::optional<Money>(Money::fromCents(row.integer(2)))};
                  (baseKindFrom(row.text(0)) == BaseKind::HousingFund ? bases.housingFund : bases.social) << base;
              });
    return bases;
}

using BasesInForce = QHash<qint64, std::pair<std::optional<Money>, std::optional<Money>>>;

// Every employee's two bases in force in `month`; only employees with at least one.
BasesInForce basesInForce(conn::Connection& cn, int month)
{
    BasesInForce result;
    if (!Schema::hasTable(cn, kBases))
        return result;
    // In month order, so the last row of an employee's kind is the one in force.
    cn.stream(u"SELECT zgid, 基数类别, 基数, 停缴 FROM 缴费基数 WHERE 起始月度 <= ? ORDER BY zgid, 基数类别, 起始月度"_s,
              {monthText(month)}, [&](const conn::StreamRow& row) {
                  // operator[] creates an empty pair for the employee on the first row seen.
                  auto& bases = result[row.integer(0)];
                  const std::optional<Money> base =
                      row.integer(3) != 0 ? std::nullopt : std::optional<Money>(Money::fromCents(row.integer(2)));
                  (baseKindFrom(row.text(1)) == BaseKind::HousingFund ? bases.second : bases.first) = base;
              });
    // Employees whose latest rows of both kinds are 停缴 are dropped. For example, social 5000 from
    // 202501 and 停缴 from 202607 with no housing fund row leaves the employee out for 202608.
    for (auto it = result.begin(); it != result.end();)
        it = (!it->first && !it->second) ? result.erase(it) : std::next(it);
    return result;
}

} // namespace

// ---- Names ----

const QStringList& roundToNames()
{
    // These texts are what the database stores, so changing one makes rows written with the old
    // text unreadable by roundToFrom and its siblings.
    static const QStringList names{u"分"_s, u"角"_s, u"元"_s};
    return names;
}

const QStringList& roundModeNames()
{
    static const QStringList names{u"四舍五入"_s, u"进位"_s};
    return names;
}

const QStringList& baseKindNames()
{
    static const QStringList names{u"社保基数"_s, u"公积金基数"_s};
    return names;
}

const QStringList& targetTexts()
{
    static const QStringList texts{u"养老金"_s, u"失业金"_s, u"医保金"_s, u"公积金"_s, u"不计入"_s};
    return texts;
}

QString roundToName(RoundTo roundTo)
{
    return roundToNames().at(int(roundTo));
}

QString roundModeName(RoundMode mode)
{
    return roundModeNames().at(int(mode));
}

QString baseKindName(BaseKind kind)
{
    return baseKindNames().at(int(kind));
}

QString targetText(Target target)
{
    return targetTexts().at(int(target));
}

std::optional<RoundTo> roundToFrom(const QString& name)
{
    return fromName<RoundTo>(roundToNames(), name);
}

std::optional<RoundMode> roundModeFrom(const QString& name)
{
    return fromName<RoundMode>(roundModeNames(), name);
}

std::optional<BaseKind> baseKindFrom(const QString& name)
{
    return fromName<BaseKind>(baseKindNames(), name);
}

std::optional<Target> targetFrom(const QString& text)
{
    // Stored: the salary item, or empty for none; shown: 不计入.
    return text.isEmpty() ? std::optional<Target>(Target::None) : fromName<Target>(targetTexts(), text);
}

const QList<KnownItem>& knownItems()
{
    // Each known item's default target and base kind.
    static const QList<KnownItem> items{
        {u"养老保险"_s, Target::Pension, BaseKind::Social},
        {u"医疗保险"_s, Target::Medical, BaseKind::Social},
        {u"失业保险"_s, Target::Unemployment, BaseKind::Social},
        {u"工伤保险"_s, Target::None, BaseKind::Social},
        {u"生育保险"_s, Target::None, BaseKind::Social},
        {u"住房公积金"_s, Target::HousingFund, BaseKind::HousingFund},
        {u"补充公积金"_s, Target::HousingFund, BaseKind::HousingFund},
        {u"大病医疗"_s, Target::Medical, BaseKind::Social},
    };
    return items;
}

std::optional<KnownItem> knownItem(const QString& name)
{
    // Only the looked-up name is trimmed; the stored names are compared as written.
    for (const KnownItem& item : knownItems())
        if (item.name == name.trimmed())
            return item;
    return std::nullopt;
}

// ---- The scheme ----

QList<SchemeRow> schemeRows()
{
    QList<SchemeRow> stored;
    {
        // The session is scoped to this block so the connection is released before sorting.
        conn::Session cn;
        stored = readScheme(*cn);
    }
    // Each item's first appearance in faid order decides its place.
    QStringList order;
    for (const SchemeRow& row : stored)
        if (!order.contains(row.item.item))
            order << row.item.item;
    // A stable sort groups rows of one item together and orders them by start month. Rows A
    // 202501, B 202501, A 202607 in faid order come out as A 202501, A 202607, B 202501.
    std::stable_sort(stored.begin(), stored.end(), [&order](const SchemeRow& a, const SchemeRow& b) {
        const qsizetype left = order.indexOf(a.item.item), right = order.indexOf(b.item.item);
        return left != right ? left < right : a.item.fromMonth < b.item.fromMonth;
    });
    return stored;
}

QList<SchemeItem> schemeHistory()
{
    conn::Session cn;
    // Rows in faid order, unsorted, as schemeInForce receives them elsewhere.
    return itemsOf(readScheme(*cn));
}

QStringList schemeRowProblems(const SchemeRow& row)
{
    // The row is first checked on its own, then against every stored row for a duplicate item and
    // start month.
    QStringList problems = schemeProblems({row.item});
    const QString name = row.item.item.trimmed();
    if (name.isEmpty())
        return problems;
    for (const SchemeRow& other : schemeRows())
        if (other.rowId != row.rowId && other.item.item == name && other.item.fromMonth == row.item.fromMonth)
            problems << u"“%1”从 %2 起已有一行：同一项目同一起始月度只能有一行。"_s.arg(name, monthText(row.item.fromMonth));
    return problems;
}

namespace {

// A scheme row's fields as the operator reads them: rates in percent, amounts in yuan.
QList<std::pair<QString, QString>> schemeTexts(const SchemeItem& s)
{
    // Rates are held in hundredths of a percent: 800 becomes "8.00%".
    auto percent = [](int hundredths) -> QString { return QString::number(hundredths / 100.0, 'f', 2) + u'%'; };
    return {{u"项目"_s, s.item.trimmed()},
            {u"起始月度"_s, monthText(s.fromMonth)},
            {u"个人比例"_s, percent(s.personalRate)},
            {u"单位比例"_s, percent(s.employerRate)},
            {u"个人固定额"_s, s.personalFixed.toString()},
            {u"单位固定额"_s, s.employerFixed.toString()},
            {u"基数下限"_s, s.baseFloor.toString()},
            {u"基数上限"_s, s.baseCeiling ? s.baseCeiling->toString() : QString()},
            {u"舍入单位"_s, roundToName(s.roundTo)},
            {u"舍入方式"_s, roundModeName(s.roundMode)},
            {u"计入项目"_s, s.target == Target::None ? QString() : targetName(s.target)},
            {u"缴费基数"_s, baseKindName(s.base)}};
}

// One value entry per field, used for add and delete audit entries.
AuditLog::Details schemeDetails(const SchemeItem& item)
{
    AuditLog::Details details;
    for (const auto& [column, text] : schemeTexts(item))
        details.value(column, text);
    return details;
}

std::optional<SchemeRow> schemeRow(conn::Connection& cn, qint64 rowId)
{
    // Empty when the table is missing or no row has this faid.
    std::optional<SchemeRow> found;
    if (Schema::hasTable(cn, kScheme))
        cn.stream(u"SELECT "_s + kSchemeColumns + u" FROM 社保公积金方案 WHERE faid = ?"_s, {rowId},
                  [&](const conn::StreamRow& row) { found = schemeRowFrom(row); });
    return found;
}

void recordScheme(conn::Connection& cn, qint64 rowId, AuditLog::Action action, const AuditLog::Details& details)
{
    // Scheme entries are keyed by table and faid, with employee id 0 and no name because they
    // concern no single employee.
    AuditLog::record(cn, {kScheme, QString::number(rowId), action, 0, {}, details.text()});
}

} // namespace

qint64 saveSchemeRow(const SchemeRow& row)
{
    // Problems are checked before any session is opened, so invalid input never touches the
    // database.
    if (const QStringList problems = schemeRowProblems(row); !problems.isEmpty())
        throw AppError(problems.join(u'\n'));
    conn::Session cn;
    qint64 rowId = row.rowId;
    cn->inTransaction([&] {
        // A row id of 0 marks a new row.
        if (row.rowId == 0) {
            addSchemeItem(*cn, row.item);
            // Read right after the insert on the same connection, so it is this row's faid.
            rowId = cn->lastInsertId();
            recordScheme(*cn, rowId, AuditLog::Action::Add, schemeDetails(row.item));
            return;
        }
        const std::optional<SchemeRow> before = schemeRow(*cn, row.rowId);
        // A row missing before the update, or an update affecting no rows, throws DbError telling
        // the user the row may have been deleted.
        if (!before ||
            cn->execute(u"UPDATE 社保公积金方案 SET 项目 = ?, 起始月度 = ?, 个人比例 = ?, 单位比例 = ?, 个人固定额 = ?, "
                        u"单位固定额 = ?, 基数下限 = ?, 基数上限 = ?, 舍入单位 = ?, 舍入方式 = ?, 计入项目 = ?, 缴费基数 = ? "
                        u"WHERE faid = ?"_s,
                        schemeValues(row.item) + QVariantList{row.rowId}) == 0)
            throw conn::DbError(u"该方案行已不存在，可能已被删除。"_s);
        AuditLog::Details details;
        const auto old = schemeTexts(before->item);
        const auto now = schemeTexts(row.item);
        // schemeTexts yields fields in a fixed order for both items, so index i pairs the same
        // field before and after.
        for (qsizetype i = 0; i < old.size(); ++i)
            details.change(old.at(i).first, old.at(i).second, now.at(i).second);
        // An audit entry is written only when details is non-empty.
        if (!details.isEmpty())
            recordScheme(*cn, row.rowId, AuditLog::Action::Change, details);
    });
    return rowId;
}

void deleteSchemeRow(qint64 rowId)
{
    conn::Session cn;
    cn->inTransaction([&] {
        const std::optional<SchemeRow> before = schemeRow(*cn, rowId);
        // Deleting a row that no longer exists does nothing and writes no audit entry.
        if (!before)
            return;
        cn->execute(u"DELETE FROM 社保公积金方案 WHERE faid = ?"_s, {rowId});
        recordScheme(*cn, rowId, AuditLog::Action::Delete, schemeDetails(before->item));
    });
}

int startSchemeFrom(int month)
{
    // Returns how many items were copied. Each item in force in the month before is copied to
    // start at `month` with the same settings, unless that item already has a row for exactly that
    // month. For month 202607, a pension item in force since 202501 gets a new row from 202607.
    if (!MonthHistory::isMonth(month))
        throw AppError(u"起始月度“%1”不是有效的月度（应如 202607）。"_s.arg(monthText(month)));
    int added = 0;
    conn::Session cn;
    cn->inTransaction([&] {
        const QList<SchemeItem> history = itemsOf(readScheme(*cn));
        // `item` is a copy, so changing fromMonth below leaves history untouched for the presence
        // checks.
        for (SchemeItem item : schemeInForce(history, monthBefore(month))) {
            const bool present = std::any_of(history.cbegin(), history.cend(), [&](const SchemeItem& other) {
                return other.item == item.item && other.fromMonth == month;
            });
            if (present)
                continue;
            item.fromMonth = month;
            insertSchemeItem(*cn, item);
            // Each copied row gets its own Add audit entry.
            recordScheme(*cn, cn->lastInsertId(), AuditLog::Action::Add, schemeDetails(item));
            ++added;
        }
    });
    return added;
}

// ---- Each employee's bases ----

EmployeeBases basesOf(qint64 employeeId)
{
    conn::Session cn;
    return readBases(*cn, employeeId);
}

namespace {

// "社保基数 202607": which of the employee's bases an entry is about.
QString baseColumn(BaseKind kind, int fromMonth)
{
    return baseKindName(kind) + u' ' + monthText(fromMonth);
}

QString baseText(const std::optional<Money>& base)
{
    // An empty base is shown as 停缴, and the audit compares these texts.
    return base ? base->toString() : u"停缴"_s;
}

// The employee's stored base of `kind` from exactly `fromMonth`; nothing when there is no such row.
std::optional<BaseRow> storedBase(conn::Connection& cn, qint64 employeeId, BaseKind kind, int fromMonth)
{
    std::optional<BaseRow> found;
    if (Schema::hasTable(cn, kBases))
        cn.stream(u"SELECT 基数, 停缴 FROM 缴费基数 WHERE zgid = ? AND 基数类别 = ? AND 起始月度 = ?"_s,
                  {employeeId, baseKindName(kind), monthText(fromMonth)}, [&](const conn::StreamRow& row) {
                      found = BaseRow{fromMonth, row.integer(1) != 0 ? std::nullopt
                                                                     : std::optional(Money::fromCents(row.integer(0)))};
                  });
    return found;
}

void recordBase(conn::Connection& cn, qint64 employeeId, AuditLog::Action action, const AuditLog::Details& details)
{
    // The employee's name is looked up so the audit entry can show it.
    const QString name = cn.text(u"SELECT 姓名 FROM 基础档案表 WHERE zgid = ?"_s, {employeeId});
    AuditLog::record(cn, {kBases, QString::number(employeeId), action, employeeId, name, details.text()});
}

} // namespace

namespace {
const QList<BaseRow>& rowsOf(const EmployeeBases& bases, BaseKind kind)
{
    return kind == BaseKind::HousingFund ? bases.housingFund : bases.social;
}

void refuseUnlessShown(const QList<BaseRow>& stored, const QList<BaseRow>& shown)
{
    // The whole list is compared, months and amounts in order; any difference refuses the save.
    if (stored != shown)
        throw conn::DbError(u"该记录已被其他操作员修改，请刷新后再试"_s);
}
} // namespace

void refuseChangedBases(qint64 employeeId, const EmployeeBases& shown)
{
    // Reads in its own session and checks both kinds.
    const EmployeeBases stored = basesOf(employeeId);
    for (const BaseKind kind : {BaseKind::Social, BaseKind::HousingFund})
        refuseUnlessShown(rowsOf(stored, kind), rowsOf(shown, kind));
}

void setBase(qint64 employeeId, BaseKind kind, const BaseRow& row, const QList<BaseRow>* shown)
{
    // Validation happens before the session is opened.
    if (const QStringList problems = baseProblems({row}, baseKindName(kind)); !problems.isEmpty())
        throw AppError(problems.join(u'\n'));
    conn::Session cn;
    cn->inTransaction([&] {
        // The bases are compared as the clerk saw them: no other clerk's change is overwritten.
        if (shown)
            refuseUnlessShown(rowsOf(readBases(*cn, employeeId), kind), *shown);
        // Read before the write, so an Add entry can be told apart from a Change entry.
        const std::optional<BaseRow> before = storedBase(*cn, employeeId, kind, row.fromMonth);
        // An upsert on employee, kind and start month, so an existing row from that month is
        // replaced.
        BaseWriter(*cn).write(employeeId, kind, row);
        const QString column = baseColumn(kind, row.fromMonth);
        // Writing the same value again adds no audit entry.
        if (!before)
            recordBase(*cn, employeeId, AuditLog::Action::Add, AuditLog::Details().value(column, baseText(row.base)));
        else if (baseText(before->base) != baseText(row.base))
            recordBase(*cn, employeeId, AuditLog::Action::Change,
                       AuditLog::Details().change(column, baseText(before->base), baseText(row.base)));
    });
}

void deleteBase(qint64 employeeId, BaseKind kind, int fromMonth)
{
    conn::Session cn;
    cn->inTransaction([&] {
        const std::optional<BaseRow> before = storedBase(*cn, employeeId, kind, fromMonth);
        // Deleting a missing base does nothing and records nothing.
        if (!before)
            return;
        cn->execute(u"DELETE FROM 缴费基数 WHERE zgid = ? AND 基数类别 = ? AND 起始月度 = ?"_s,
                    {employeeId, baseKindName(kind), monthText(fromMonth)});
        recordBase(*cn, employeeId, AuditLog::Action::Delete,
                   AuditLog::Details().value(baseColumn(kind, fromMonth), baseText(before->base)));
    });
}

Contributions contributionsOf(qint64 employeeId, int month)
{
    conn::Session cn;
    // Uses the full scheme history and all of this employee's bases, leaving the choice of month
    // to compute.
    return compute(itemsOf(readScheme(*cn)), readBases(*cn, employeeId), month);
}

// ---- The month run ----

MonthContributions::MonthContributions(conn::Connection& cn, int month)
    : m_scheme(schemeInForce(itemsOf(readScheme(cn)), month))
{
    // With no scheme in force the bases are not loaded at all, so of() returns empty contributions
    // for every employee.
    if (!m_scheme.isEmpty())
        m_bases = basesInForce(cn, month);
}

Contributions MonthContributions::of(qint64 employeeId) const
{
    const auto found = m_bases.constFind(employeeId);
    // An employee with no base in force in the month pays nothing.
    if (found == m_bases.constEnd())
        return {};
    return contributions(m_scheme, found->first, found->second);
}

ShareRecorder::ShareRecorder(conn::Connection& cn)
{
    // The table is created first if needed, so recording never fails on a missing table.
    Schema::createLaterTables(cn);
    m_insert = std::make_unique<conn::Inserter>(
        cn, u"社保公积金缴费"_s,
        QStringList{u"ffid"_s, u"项目"_s, u"缴费基数"_s, u"基数"_s, u"个人缴纳"_s, u"单位缴纳"_s, u"计入项目"_s});
}

ShareRecorder::~ShareRecorder() = default;

void ShareRecorder::record(qint64 paymentId, const Contributions& contributions)
{
    // One row per item share; the column order matches the inserter's list, and Target::None is
    // stored as an empty string.
    for (const ItemShare& s : contributions.items)
        m_insert->add({paymentId, s.item, baseKindName(s.baseKind), s.base.cents(), s.personal.cents(),
                       s.employer.cents(), s.target == Target::None ? QString(u""_s) : targetName(s.target)});
}

void ShareRecorder::finish()
{
    // Calls the inserter's finish; call it after the last record.
    m_insert->finish();
}

void addSchemeItem(conn::Connection& cn, const SchemeItem& item)
{
    // Ensures the scheme table exists before inserting, since readScheme only reads when the table
    // is there.
    Schema::createLaterTables(cn);
    insertSchemeItem(cn, item);
}

BaseWriter::BaseWriter(conn::Connection& cn)
{
    Schema::createLaterTables(cn);
    // The upsert key is zgid, 基数类别 and 起始月度, so each employee has at most one row per kind and
    // start month.
    m_insert = std::make_unique<conn::Prepared>(
        cn, cn.dialect().upsert(kBases, {u"zgid"_s, u"基数类别"_s, u"起始月度"_s},
                                {u"zgid"_s, u"基数类别"_s, u"起始月度"_s, u"基数"_s, u"停缴"_s},
                                {u"?"_s, u"?"_s, u"?"_s, u"?"_s, u"?"_s}));
}

BaseWriter::~BaseWriter() = default;

void BaseWriter::write(qint64 employeeId, BaseKind kind, const BaseRow& row)
{
    // A stopped base is stored as amount 0 with the 停缴 flag set to 1.
    m_insert->run({employeeId, baseKindName(kind), monthText(row.fromMonth), row.base ? row.base->cents() : qint64(0),
                   row.base ? 0 : 1});
}

void forgetPayment(conn::Connection& cn, qint64 paymentId)
{
    // Removes one payment's shares; does nothing when the table does not exist yet.
    if (Schema::hasTable(cn, kShares))
        cn.execute(u"DELETE FROM 社保公积金缴费 WHERE ffid = ?"_s, {paymentId});
}

void forgetMonth(conn::Connection& cn, const QString& month)
{
    // Removes the shares of every payment in the month, found through 工资发放表.
    if (Schema::hasTable(cn, kShares))
        cn.execute(u"DELETE FROM 社保公积金缴费 WHERE ffid IN (SELECT ffid FROM 工资发放表 WHERE 月度 = ?)"_s, {month});
}

// ---- The July adjustment ----

namespace {

// `used` stays false until an item of this kind is seen; an empty ceiling means no upper bound.
struct Bounds {
    bool used = false;
    Money floor;
    std::optional<Money> ceiling;
};

// The narrowest bounds of the items taking one kind of base.
Bounds boundsOf(const QList<SchemeItem>& scheme, BaseKind kind)
{
    // Takes the highest floor and the lowest ceiling. Floors 4000 and 4500 with ceilings 30000 and
    // none give floor 4500 and ceiling 30000.
    Bounds b;
    for (const SchemeItem& item : scheme) {
        if (item.base != kind)
            continue;
        b.floor = b.used ? std::max(b.floor, item.baseFloor) : item.baseFloor;
        if (item.baseCeiling)
            b.ceiling = b.ceiling ? std::min(*b.ceiling, *item.baseCeiling) : *item.baseCeiling;
        b.used = true;
    }
    return b;
}

std::optional<BaseChange> changeOf(const std::optional<Money>& before, const Bounds& bounds, int monthsPaid,
                                   Money average, AdjustmentPlan::Counts& counts)
{
    // No change is planned when the employee has no base in force (stopped or never set) or no
    // item of the kind is in force.
    if (!before || !bounds.used)
        return std::nullopt;
    BaseChange change{*before, *before, Clip::None};
    // With no payments in the year the base stays as it was; planAdjustment counts these employees
    // in withoutPayments.
    if (monthsPaid == 0)
        return change;
    change.after = average;
    // The average is clipped into the bounds. With floor 4500 and an average of 3800, the new base
    // is 4500, marked Floor and counted below the floor.
    if (average < bounds.floor) {
        change.after = bounds.floor;
        change.clip = Clip::Floor;
        ++counts.belowFloor;
    } else if (bounds.ceiling && average > *bounds.ceiling) {
        change.after = *bounds.ceiling;
        change.clip = Clip::Ceiling;
        ++counts.aboveCeiling;
    }
    // Counted as changed only when the new base differs from the old one.
    if (change.after != change.before)
        ++counts.changed;
    return change;
}

// The average of `total` cents over `months`, half up to the yuan; nothing below zero.
Money averageToYuan(qint64 total, int months)
{
    // Zero or negative totals and zero months give a zero amount.
    if (total <= 0 || months <= 0)
        return Money();
    const qint64 divisor = qint64(months) * 100;
    // For 1,234,567 cents over 12 months the divisor is 1200, the quotient 1028 and the remainder
    // 967; twice 967 is at least 1200, so the result is 1029 yuan, i.e. 102900 cents.
    return Money::fromCents((total / divisor + ((total % divisor) * 2 >= divisor ? 1 : 0)) * 100);
}

} // namespace

AdjustmentPlan planAdjustment(int fromMonth, int year)
{
    // Bad input throws AdjustmentRefused before any session is opened.
    if (!MonthHistory::isMonth(fromMonth))
        throw AdjustmentRefused(u"起始月度“%1”不是有效的月度（应如 202607）。"_s.arg(monthText(fromMonth)));
    if (year < PayrollDb::kFirstYear || year > PayrollDb::kLastYear)
        throw AdjustmentRefused(u"年度“%1”不是有效的年度（应如 2025）。"_s.arg(year));
    AdjustmentPlan plan;
    plan.fromMonth = fromMonth;
    plan.year = year;
    conn::Session cn;
    // Only the scheme in force at the start month sets the bounds; with none in force the plan is
    // refused.
    const QList<SchemeItem> scheme = schemeInForce(itemsOf(readScheme(*cn)), fromMonth);
    if (scheme.isEmpty())
        throw AdjustmentRefused(u"%1 月没有执行中的社保公积金方案，请先在社保公积金方案中设置。"_s.arg(fromMonth));
    const Bounds social = boundsOf(scheme, BaseKind::Social);
    const Bounds housing = boundsOf(scheme, BaseKind::HousingFund);
    // The floor is set only when the kind is used; adjustmentSummary reports a kind only when its
    // floor is set.
    plan.social.floor = social.used ? std::optional<Money>(social.floor) : std::nullopt;
    plan.social.ceiling = social.ceiling;
    plan.housingFund.floor = housing.used ? std::optional<Money>(housing.floor) : std::nullopt;
    plan.housingFund.ceiling = housing.ceiling;

    // Only employees with a base in force at the start month take part.
    const BasesInForce bases = basesInForce(*cn, fromMonth);
    QHash<qint64, std::pair<qint64, int>> paid; // employee → total 应发合计, months paid
    const QString y = QString::number(year);
    // Sums each employee's earnings over the year and counts distinct paid months; months are
    // compared as text from "YYYY01" to "YYYY12".
    cn->stream(u"SELECT fzgid, SUM("_s + kEarnings + u"), COUNT(DISTINCT 月度) FROM 工资发放表 WHERE 月度 >= ? AND 月度 <= ? "
                                                   u"GROUP BY fzgid"_s,
               {QString(y + u"01"_s), QString(y + u"12"_s)}, [&](const conn::StreamRow& row) {
                   if (bases.contains(row.integer(0)))
                       paid.insert(row.integer(0), {row.integer(1), int(row.integer(2))});
               });
    // Plan rows follow employee number order; employees without bases in force are skipped.
    cn->stream(u"SELECT zgid, 编号, 姓名, 单位 FROM 基础档案表 ORDER BY 编号, zgid"_s, {}, [&](const conn::StreamRow& row) {
        const auto found = bases.constFind(row.integer(0));
        if (found == bases.constEnd())
            return;
        Adjustment a;
        a.employeeId = row.integer(0);
        a.number = row.text(1);
        a.name = row.text(2);
        a.unit = row.text(3);
        // An employee with no payments in the year gets 0 total and 0 months.
        const auto [total, months] = paid.value(a.employeeId, {0, 0});
        a.monthsPaid = months;
        a.average = averageToYuan(total, months);
        a.social = changeOf(found->first, social, months, a.average, plan.social);
        a.housingFund = changeOf(found->second, housing, months, a.average, plan.housingFund);
        // An employee with no change possible for either kind is left out of the plan.
        if (!a.social && !a.housingFund)
            return;
        if (months == 0)
            ++plan.withoutPayments;
        plan.rows.push_back(std::move(a));
    });
    return plan;
}

int applyAdjustment(const AdjustmentPlan& plan)
{
    int changed = 0;
    conn::Session cn;
    cn->inTransaction([&] {
        // Takes the exclusive bulk lock for the whole write.
        cn->lockForTransaction(conn::Connection::Exclusive::BulkWork);
        BaseWriter writer(*cn);
        // The plan is written as it was computed, without re-reading bases, and each new base
        // starts at plan.fromMonth.
        for (const Adjustment& a : plan.rows) {
            bool any = false;
            const std::pair<BaseKind, const std::optional<BaseChange>*> kinds[] = {{BaseKind::Social, &a.social},
                                                                                 {BaseKind::HousingFund, &a.housingFund}};
            for (const auto& [kind, change] : kinds) {
                // Kinds with no planned change, or an unchanged base, are not written.
                if (!*change || (*change)->after == (*change)->before)
                    continue;
                writer.write(a.employeeId, kind,
                             {plan.fromMonth, Money::checkedItem((*change)->after.cents(), baseKindName(kind))});
                any = true;
            }
            // Each employee with at least one write counts once.
            changed += any ? 1 : 0;
        }
        // A single audit entry covers the whole adjustment, keyed by start month, with the summary
        // text.
        AuditLog::record(*cn, {kBases, monthText(plan.fromMonth), AuditLog::Action::Change, 0, {},
                               u"调整缴费基数：自 %1 起 %2 人；%3"_s.arg(monthText(plan.fromMonth)).arg(changed).arg(
                                   adjustmentSummary(plan))});
    });
    return changed;
}

QString adjustmentSummary(const AdjustmentPlan& plan)
{
    QStringList parts;
    // A kind without a floor was not used by the scheme and is left out of the summary.
    auto counts = [&](const QString& what, const AdjustmentPlan::Counts& c) {
        if (c.floor)
            parts << u"%1调整 %2 人（低于下限 %3 人，高于上限 %4 人）"_s.arg(what).arg(c.changed).arg(c.belowFloor).arg(
                         c.aboveCeiling);
    };
    counts(u"社保基数"_s, plan.social);
    counts(u"公积金基数"_s, plan.housingFund);
    if (plan.withoutPayments > 0)
        parts << u"%1 年无发放记录、基数不变 %2 人"_s.arg(plan.year).arg(plan.withoutPayments);
    if (plan.rows.empty())
        parts << u"没有设置缴费基数的职工"_s;
    return parts.join(u"；"_s);
}

// ---- Reports ----

MonthDetail monthDetail(const QString& month)
{
    MonthDetail detail;
    detail.totals.name = u"合计"_s;
    struct Paid {
        QString name, unit, department;
        QList<ItemShare> shares;
    };
    std::vector<Paid> paid;
    QStringList recorded;
    QStringList schemeOrder;
    {
        conn::Session cn;
        // With no shares table the empty detail is returned and the session closes with the block.
        if (!Schema::hasTable(*cn, kShares))
            return detail;
        for (const SchemeRow& row : readScheme(*cn))
            if (!schemeOrder.contains(row.item.item))
                schemeOrder << row.item.item;
        qint64 previous = 0;
        // Rows are ordered by payment, so a change of ffid starts the next person's entry.
        cn->stream(u"SELECT p.ffid, p.姓名, p.单位, p.部门, c.项目, c.缴费基数, c.基数, c.个人缴纳, c.单位缴纳 "
                   u"FROM 工资发放表 p JOIN 社保公积金缴费 c ON c.ffid = p.ffid WHERE p.月度 = ? ORDER BY p.ffid, c.rowid"_s,
                   {month}, [&](const conn::StreamRow& row) {
                       if (paid.empty() || row.integer(0) != previous) {
                           paid.push_back({row.text(1), row.text(2), row.text(3), {}});
                           previous = row.integer(0);
                       }
                       ItemShare s;
                       s.item = row.text(4);
                       s.baseKind = baseKindFrom(row.text(5)).value_or(BaseKind::Social);
                       s.base = Money::fromCents(row.integer(6));
                       s.personal = Money::fromCents(row.integer(7));
                       s.employer = Money::fromCents(row.integer(8));
                       if (!recorded.contains(s.item))
                           recorded << s.item;
                       paid.back().shares << s;
                   });
    }
    // Item columns follow scheme order first, then items recorded but absent from the scheme, in
    // the order first seen.
    for (const QString& item : schemeOrder)
        if (recorded.contains(item))
            detail.items << item;
    for (const QString& item : recorded)
        if (!detail.items.contains(item))
            detail.items << item;
    const std::size_t columns = std::size_t(detail.items.size());
    MonthDetail::Row& totals = detail.totals;
    totals.personal.assign(columns, Money());
    totals.employer.assign(columns, Money());
    // An empty optional means no share for that item, so such cells stay blank instead of showing
    // zero.
    auto add = [](std::optional<Money>& sum, Money amount) { sum = sum.value_or(Money()) + amount; };
    detail.rows.reserve(paid.size());
    for (const Paid& p : paid) {
        MonthDetail::Row row{p.name, p.unit, p.department, {}, {}, {}, {}, {}, {}};
        row.personal.resize(columns);
        row.employer.resize(columns);
        for (const ItemShare& s : p.shares) {
            // The first share of each kind sets the person's base for that kind.
            std::optional<Money>& base = s.baseKind == BaseKind::HousingFund ? row.housingFundBase : row.socialBase;
            if (!base)
                base = s.base;
            // Every recorded item is in detail.items, so this index is always found.
            const std::size_t c = std::size_t(detail.items.indexOf(s.item));
            add(row.personal[c], s.personal);
            add(row.employer[c], s.employer);
            add(totals.personal[c], s.personal);
            add(totals.employer[c], s.employer);
            row.personalTotal += s.personal;
            row.employerTotal += s.employer;
        }
        // Totals only add bases that were actually present.
        if (row.socialBase)
            add(totals.socialBase, *row.socialBase);
        if (row.housingFundBase)
            add(totals.housingFundBase, *row.housingFundBase);
        totals.personalTotal += row.personalTotal;
        totals.employerTotal += row.employerTotal;
        detail.rows.push_back(std::move(row));
    }
    return detail;
}

CostCell& CostCell::operator+=(const CostCell& other)
{
    earnings += other.earnings;
    employer += other.employer;
    return *this;
}

LabourCost labourCost(const QString& year)
{
    LabourCost cost;
    // QMap keeps units sorted, which sets the report's row order.
    QMap<QString, QMap<QString, CostCell>> cells; // unit → month → cell
    QSet<QString> months;
    {
        conn::Session cn;
        const QVariantList range{QString(year + u"01"_s), QString(year + u"12"_s)};
        cn->stream(u"SELECT 单位, 月度, SUM("_s + kEarnings + u") FROM 工资发放表 WHERE 月度 >= ? AND 月度 <= ? "
                                                         u"GROUP BY 单位, 月度"_s,
                   range, [&](const conn::StreamRow& row) {
                       // Earnings and employer shares come from separate queries, and either can
                       // fill a cell first.
                       cells[row.text(0)][row.text(1)].earnings = Money::fromCents(row.integer(2));
                       months.insert(row.text(1));
                   });
        if (Schema::hasTable(*cn, kShares))
            cn->stream(u"SELECT p.单位, p.月度, SUM(c.单位缴纳) FROM 社保公积金缴费 c JOIN 工资发放表 p ON p.ffid = c.ffid "
                       u"WHERE p.月度 >= ? AND p.月度 <= ? GROUP BY p.单位, p.月度"_s,
                       range, [&](const conn::StreamRow& row) {
                           // Employer shares are summed only when the shares table exists;
                           // otherwise employer cells stay at their defaults.
                           cells[row.text(0)][row.text(1)].employer = Money::fromCents(row.integer(2));
                           months.insert(row.text(1));
                       });
    }
    // The months that hold any data, sorted as text, which for six-digit months is calendar order.
    cost.months = QStringList(months.cbegin(), months.cend());
    cost.months.sort();
    cost.monthTotals.assign(std::size_t(cost.months.size()), CostCell());
    for (auto unit = cells.cbegin(); unit != cells.cend(); ++unit) {
        // A unit's cells stay empty for months in which it had no data.
        LabourCost::Row row{unit.key(), std::vector<std::optional<CostCell>>(std::size_t(cost.months.size())), {}};
        for (auto cell = unit->cbegin(); cell != unit->cend(); ++cell) {
            // Every key was added to `months` above, so the index is always found.
            const std::size_t m = std::size_t(cost.months.indexOf(cell.key()));
            row.cells[m] = *cell;
            row.year += *cell;
            cost.monthTotals[m] += *cell;
        }
        cost.total += row.year;
        cost.rows.push_back(std::move(row));
    }
    return cost;
}

} // namespace InsuranceDb
