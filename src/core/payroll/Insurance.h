#pragma once

#include "core/Money.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Social insurance and housing fund (五险一金): each item of the company's scheme takes the
// employee's contribution base, held between the item's floor and ceiling, times the personal and
// the employer's rate, rounded as the item says, plus a fixed monthly amount. Whole cents and
// whole hundredths of a percent throughout; nothing passes through floating point.
namespace Insurance {

// Rates are whole hundredths of a percent: 8 % is 800, 9.5 % is 950, 0.25 % is 25, 100 % is 10000.
constexpr int kFullRate = 10000;

enum class RoundTo { Cent, Jiao, Yuan };
enum class RoundMode { HalfUp, Up }; // 四舍五入, or 进位: any remainder goes up

// The salary item that receives an item's personal share. The first four are the salary items
// 养老金, 失业金, 医保金, 公积金 in their fixed order: PayrollDb::kInsuredDeductions[int(target)].
enum class Target { Pension, Unemployment, Medical, HousingFund, None };
constexpr int kTargets = 4;
// 养老金, 失业金, 医保金, 公积金, or empty for None.
QString targetName(Target target);

// Which of the employee's two bases an item uses: 社保基数 or 公积金基数.
enum class BaseKind { Social, HousingFund };

// One row of the scheme (社保公积金方案): an item as it holds from `fromMonth` on.
struct SchemeItem {
    QString item;                     // 项目: 养老保险, 医疗保险, 大病医疗 …
    int fromMonth = 0;                // yyyymm
    int personalRate = 0;             // 个人比例, hundredths of a percent
    int employerRate = 0;             // 单位比例
    Money personalFixed;              // 个人固定额, a month
    Money employerFixed;              // 单位固定额
    Money baseFloor;                  // 基数下限
    std::optional<Money> baseCeiling; // 基数上限; none: no ceiling
    RoundTo roundTo = RoundTo::Cent;
    RoundMode roundMode = RoundMode::HalfUp;
    Target target = Target::None;
    BaseKind base = BaseKind::Social;
};

// One row of an employee's base history: the base from `fromMonth` on; none ends the base from
// that month (the employee stops contributing).
struct BaseRow {
    int fromMonth = 0;
    std::optional<Money> base;
    bool operator==(const BaseRow&) const = default;
};

struct EmployeeBases {
    QList<BaseRow> social;      // 社保基数
    QList<BaseRow> housingFund; // 公积金基数
};

// One item's figures for a month: the base after floor and ceiling, and both shares.
struct ItemShare {
    QString item;
    Target target = Target::None;
    BaseKind baseKind = BaseKind::Social;
    Money base;
    Money personal;
    Money employer;
};

struct Contributions {
    // The items computed, in the scheme's order: those whose base the employee has in the month.
    QList<ItemShare> items;
    // The personal shares summed by salary item (养老金, 失业金, 医保金, 公积金). None where no item
    // feeding that salary item was computed: the standing record's typed amount stays.
    std::array<std::optional<Money>, kTargets> deductions{};

    // False for an employee with neither base in force: every typed amount stays.
    bool computed() const { return !items.isEmpty(); }
    Money personalTotal() const;
    Money employerTotal() const;
};

// The scheme in force in `month`: for each item the row with the latest start not after it, in the
// order the items first appear in `history`. Items whose rows all start later are left out.
QList<SchemeItem> schemeInForce(const QList<SchemeItem>& history, int month);

// The base in force in `month`, none when the history has no row yet or its row ends the base.
std::optional<Money> baseInForce(const QList<BaseRow>& history, int month);

// The base held between the item's floor and ceiling.
Money heldBase(Money base, const SchemeItem& item);

// base × rate, rounded to the cent, jiao or yuan (half up or up), plus the fixed amount. Throws
// AmountOutOfRange naming `what` when the share is beyond Money's ceiling, AppError when the rate is
// outside 0–100 % or the base negative.
Money share(Money base, int rate, Money fixed, RoundTo roundTo, RoundMode mode, const QString& what);

// The month's contributions: the scheme in force applied to the bases in force. Throws as share()
// does; the sums by salary item are checked against the ceiling of one amount.
Contributions compute(const QList<SchemeItem>& schemeHistory, const EmployeeBases& bases, int month);
// The same for a scheme already taken in force (a month run takes it once for every employee) and
// the employee's two bases of that month (none: no base).
Contributions contributions(const QList<SchemeItem>& schemeInForce, std::optional<Money> socialBase,
                            std::optional<Money> housingFundBase);

// A rate typed in percent with at most two decimals ("8", "9.5", "0.25", "100", "7%") as
// hundredths of a percent; none outside 0–100 or for anything else.
std::optional<int> parseRate(const QString& text);
// A rate as the scheme shows it: 800 → "8", 950 → "9.5", 25 → "0.25".
QString rateText(int rate);

// What is wrong with a scheme's rows, each message naming the item and the field: an empty 项目, a
// month that is not a month, a rate outside 0–100 %, a fixed amount, floor or ceiling negative or
// beyond the ceiling of one amount, a floor above the ceiling, two rows of one item from one month.
QStringList schemeProblems(const QList<SchemeItem>& history);
// What is wrong with one base history (`what` is 社保基数 or 公积金基数): a month that is not a month,
// a base negative or beyond the ceiling of one amount, two rows from one month.
QStringList baseProblems(const QList<BaseRow>& history, const QString& what);

} // namespace Insurance
