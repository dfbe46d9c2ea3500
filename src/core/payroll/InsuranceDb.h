#pragma once

#include "core/AppError.h"
#include "core/Money.h"
#include "core/payroll/Insurance.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace conn {
class Connection;
class Inserter;
class Prepared;
} // namespace conn

// The statements of social insurance and housing fund (五险一金): the company's scheme
// (社保公积金方案), each employee's two contribution bases (缴费基数) from a month on, the shares
// recorded with every payment of a month run (社保公积金缴费), the July adjustment of the bases
// and the two reports. The three tables lie beyond the eleven and are made when first written, so
// an older database (or backup) simply has none. Months are whole numbers yyyymm; rates whole
// hundredths of a percent; amounts whole cents.
namespace InsuranceDb {

// ---- Names as the screens show them and the tables keep them ----
QString roundToName(Insurance::RoundTo roundTo);     // 分, 角, 元
QString roundModeName(Insurance::RoundMode mode);    // 四舍五入, 进位
QString baseKindName(Insurance::BaseKind kind);      // 社保基数, 公积金基数
QString targetText(Insurance::Target target);        // 养老金 … 公积金, or 不计入
const QStringList& roundToNames();
const QStringList& roundModeNames();
const QStringList& baseKindNames();
const QStringList& targetTexts(); // the four salary items, then 不计入
std::optional<Insurance::RoundTo> roundToFrom(const QString& name);
std::optional<Insurance::RoundMode> roundModeFrom(const QString& name);
std::optional<Insurance::BaseKind> baseKindFrom(const QString& name);
std::optional<Insurance::Target> targetFrom(const QString& text);

// The items every scheme knows, in their usual order, with the salary item each feeds and the
// base it takes; a name not listed is the clerk's own item (大病医疗 is listed as the usual one).
struct KnownItem {
    QString name;
    Insurance::Target target;
    Insurance::BaseKind base;
};
const QList<KnownItem>& knownItems();
std::optional<KnownItem> knownItem(const QString& name);

// ---- The scheme ----
struct SchemeRow {
    qint64 rowId = 0; // 0: not stored yet
    Insurance::SchemeItem item;
};
// Every row, grouped by item in the order the items first appear, each item's rows by month.
QList<SchemeRow> schemeRows();
// Every row as the rule takes it (in the order stored).
QList<Insurance::SchemeItem> schemeHistory();
// What is wrong with `row` among the stored ones: each message names the item and the field
// (a rate outside 0–100 %, a floor above the ceiling …, a second row of the item from its month).
QStringList schemeRowProblems(const SchemeRow& row);
// Adds (rowId 0) or changes the row; refused (AppError with the problems) and nothing saved when
// schemeRowProblems finds any. Returns its rowId.
qint64 saveSchemeRow(const SchemeRow& row);
void deleteSchemeRow(qint64 rowId);
// Starts a new year's scheme: every item in force in the month before `month` is copied as a row
// from `month`, unless the item has one from that month already. Returns how many were added.
int startSchemeFrom(int month);

// ---- Each employee's bases ----
Insurance::EmployeeBases basesOf(qint64 employeeId);
// The base of `kind` from `row.fromMonth` on (none: the employee stops contributing from then),
// replacing a row of the same month. Refused (AppError naming the field) when the month is no month
// or the base negative or beyond the ceiling of one amount. With `shown`, the rows of `kind` the
// clerk saw: refused (conn::DbError) when another clerk has changed them since.
void setBase(qint64 employeeId, Insurance::BaseKind kind, const Insurance::BaseRow& row,
             const QList<Insurance::BaseRow>* shown = nullptr);
// Throws conn::DbError when the employee's stored bases are no longer `shown`.
void refuseChangedBases(qint64 employeeId, const Insurance::EmployeeBases& shown);
void deleteBase(qint64 employeeId, Insurance::BaseKind kind, int fromMonth);
// The employee's contributions in `month`: the scheme and the bases in force then.
Insurance::Contributions contributionsOf(qint64 employeeId, int month);

// ---- The month run ----
// The scheme and every employee's bases in force in one month, read once for a whole run on the
// run's own connection.
class MonthContributions final {
public:
    MonthContributions(conn::Connection& cn, int month);
    // Not computed() for an employee with neither base in force (or when no scheme is in force).
    Insurance::Contributions of(qint64 employeeId) const;

private:
    QList<Insurance::SchemeItem> m_scheme;
    QHash<qint64, std::pair<std::optional<Money>, std::optional<Money>>> m_bases; // social, housing fund
};

// Records each item's base and both shares with a payment, on the run's connection, in bulk: all
// are written by finish(). The table is made when the first writer is.
class ShareRecorder final {
    Q_DISABLE_COPY_MOVE(ShareRecorder)
public:
    explicit ShareRecorder(conn::Connection& cn);
    ~ShareRecorder();
    void record(qint64 paymentId, const Insurance::Contributions& contributions);
    void finish();

private:
    std::unique_ptr<conn::Inserter> m_insert;
};

// For bulk loads on an open connection (the demo company, the benchmark): a scheme row and an
// employee's base written as they are, the tables made when missing; the callers check the values.
void addSchemeItem(conn::Connection& cn, const Insurance::SchemeItem& item);
class BaseWriter final {
    Q_DISABLE_COPY_MOVE(BaseWriter)
public:
    explicit BaseWriter(conn::Connection& cn);
    ~BaseWriter();
    void write(qint64 employeeId, Insurance::BaseKind kind, const Insurance::BaseRow& row);

private:
    std::unique_ptr<conn::Prepared> m_insert;
};

// Forgets the shares recorded with payments about to be deleted: one payment, or a month's.
void forgetPayment(conn::Connection& cn, qint64 paymentId);
void forgetMonth(conn::Connection& cn, const QString& month);

// ---- The July adjustment (调整缴费基数) ----
// An adjustment that cannot be made as asked (no month, no year, no scheme in force); nothing changed.
class AdjustmentRefused : public AppError {
public:
    using AppError::AppError;
};
enum class Clip { None, Floor, Ceiling };
struct BaseChange {
    Money before;
    Money after;
    Clip clip = Clip::None;
};
struct Adjustment {
    qint64 employeeId = 0;
    QString number, name, unit;
    int monthsPaid = 0; // months of the year with payments; 0: the bases stay
    Money average;      // average monthly 应发合计 over those months, to the yuan
    std::optional<BaseChange> social, housingFund; // none: no such base in force, left alone
};
struct AdjustmentPlan {
    int fromMonth = 0;
    int year = 0;
    std::vector<Adjustment> rows; // every employee with a base in force, by 编号
    struct Counts {
        int changed = 0;
        int belowFloor = 0;
        int aboveCeiling = 0;
        std::optional<Money> floor, ceiling;
    };
    Counts social, housingFund;
    int withoutPayments = 0; // employees with bases but no payment in the year: left as they are
};
// The new bases from `fromMonth` on: each employee's base of each kind in force that month becomes
// the average monthly 应发合计 of `year`'s payments (over the months paid), rounded half up to the
// yuan and held between the floor and the ceiling of the scheme in force in `fromMonth` (the
// narrowest, where the items of a base differ). Refused (AdjustmentRefused) when that month has no
// scheme or the month or year is none.
AdjustmentPlan planAdjustment(int fromMonth, int year);
// Writes the plan's new bases in one transaction, replacing rows of the same month; returns how
// many employees it changed.
int applyAdjustment(const AdjustmentPlan& plan);
// "社保基数 12 人调整，低于下限 2 人、高于上限 1 人；…", for the preview and the command.
QString adjustmentSummary(const AdjustmentPlan& plan);

// ---- Reports ----
// 社保公积金明细: one row per payment of the month that carries recorded shares, in the order paid.
struct MonthDetail {
    QStringList items; // in the scheme's order, then any other item recorded
    struct Row {
        QString name, unit, department;
        std::optional<Money> socialBase, housingFundBase; // the base the items of each kind took
        std::vector<std::optional<Money>> personal, employer; // one per item; none: not paid
        Money personalTotal, employerTotal;
    };
    std::vector<Row> rows;
    Row totals; // 合计: every column summed
};
MonthDetail monthDetail(const QString& month);

// 人工成本: 应发合计 of the payments plus the employer's recorded shares, per unit and month.
struct CostCell {
    Money earnings;
    Money employer;
    Money cost() const { return earnings + employer; }
    CostCell& operator+=(const CostCell& other);
};
struct LabourCost {
    QStringList months; // of the year with payments, ascending
    struct Row {
        QString unit;
        std::vector<std::optional<CostCell>> cells; // one per month; none: nothing paid
        CostCell year;
    };
    std::vector<Row> rows; // ascending by unit
    std::vector<CostCell> monthTotals;
    CostCell total;
};
LabourCost labourCost(const QString& year);

} // namespace InsuranceDb
