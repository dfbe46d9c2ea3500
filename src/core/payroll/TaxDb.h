#pragma once

#include "core/AppError.h"
#include "core/Money.h"
#include "core/payroll/BonusTax.h"
#include "core/payroll/SpecialDeductions.h"
#include "core/payroll/WageTax.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace conn {
class Connection;
}

// The wage tax's own records beyond the payments: each employee's special additional deductions by
// category from a month on (专项附加扣除明细), the figures withheld elsewhere before the program took
// over a year (期初累计), the yearly allowance of the 60,000 rule per employee and year (六万元减除),
// and the year-end bonuses (全年一次性奖金). Every table lies beyond the eleven and is made when first
// written; reading never makes one. The cumulative withholding of a month (Withholding) reads them
// all once for a whole run. Months are whole numbers yyyymm; amounts whole cents.
namespace TaxDb {

// Refused input, with a message naming the row or field; nothing was written.
class TaxInputRefused : public AppError {
public:
    using AppError::AppError;
};

// The single monthly figure kept before categories existed (专项附加扣除) counts, for an employee
// without rows by category, as this category from January of every year: the figures it gave stay.
// It does not say which category it was, so the screens show it with a remark asking to check it;
// saving the employee's rows replaces it.
SpecialDeductions::Category carriedOverCategory();
QString carriedOverRemark();

// ---- Special additional deductions by category and month ----
struct DeclarationRow {
    qint64 rowId = 0; // 0: the carried-over single figure, not stored as a row yet
    SpecialDeductions::Declaration declaration;
    QString remark;
};
// The employee's rows by category in the filing order, then by month; without rows, the single
// figure carried over from January of the year of the first payment (`thisYear` when none).
QList<DeclarationRow> declarationRows(qint64 employeeId, int thisYear);
// Replaces the employee's rows (and the single figure) with `rows` in one transaction. Refused
// (TaxInputRefused, every problem named, nothing written) for a month that is no month, an amount
// negative or beyond the ceiling, or two rows of one category from one month.
void saveDeclarations(qint64 employeeId, const QList<DeclarationRow>& rows);
// Whether the employee has rows by category (the single figure no longer counts then).
bool hasDeclarationRows(qint64 employeeId);

// ---- Opening figures of a year (期初累计) ----
std::optional<WageTax::Opening> opening(qint64 employeeId, int year);
// Refused (TaxInputRefused with WageTax::openingProblems) for figures that are wrong.
void setOpening(qint64 employeeId, const WageTax::Opening& opening);
void deleteOpening(qint64 employeeId, int year);
// Several employees' figures in one transaction, each replacing the employee's figures of its year;
// all refused when one is wrong (the message names the employee's position, from 1).
void setOpenings(const QList<std::pair<qint64, WageTax::Opening>>& openings);

// Opening figures of many employees keyed by 编号, each for the year of its 截至月度, all or nothing:
// refused rows (from 1) with why (an unknown 编号, one given twice, wrong figures); nothing written then.
struct OpeningRow {
    QString number;
    WageTax::Opening opening;
};
QList<std::pair<int, QString>> importOpenings(const QList<OpeningRow>& rows);

// ---- The 60,000 rule ----
bool yearlyAllowance(qint64 employeeId, int year);
void setYearlyAllowance(qint64 employeeId, int year, bool on, const QString& recorder);

// Last year at this company as the rule reads it: the months with payments (opening figures of
// last year count for the months they cover), 应发合计 of them and of the opening, and last
// year's bonuses.
struct Proposal {
    qint64 employeeId = 0;
    QString number, name, unit;
    WageTax::LastYear lastYear;
    WageTax::Eligibility eligibility;
    bool flagged = false; // the flag stored for the year
};
// Every employee with a standing salary record, by 编号, with whether last year makes them eligible
// in `year`.
QList<Proposal> proposals(int year);
// Stores the clerk's decision for the year: exactly `employees` hold the flag afterwards.
void confirmYearlyAllowance(int year, const QList<qint64>& employees, const QString& recorder);

// ---- The year-end bonus ----
// Separate taxation is allowed for bonuses paid up to this day (BonusTax::defaultCutOff() until set).
QDate separateCutOff();
void setSeparateCutOff(const QDate& day);

QString methodName(BonusTax::Method method); // 单独计税, 并入综合所得
std::optional<BonusTax::Method> methodFromName(const QString& name);

struct Bonus {
    qint64 rowId = 0;
    qint64 employeeId = 0;
    int month = 0; // yyyymm it is paid with
    QDate paid;    // the day it is paid; separate taxation depends on it
    Money amount;
    BonusTax::Method method = BonusTax::Method::Merged;
    Money tax; // computed when added
    QString name, unit, department, bank, account, recorder, remark; // copied from the records
};
// What the entry screen shows: the year's tax both ways for the employee, with the rest of the year
// expected as the standing record stands, and the dead range the amount lies in.
struct BonusPlan {
    BonusTax::Comparison comparison;
    bool separateAllowed = true;
    bool separateUsed = false; // a separately taxed bonus is already stored for the year
    std::optional<BonusTax::DeadRangeHit> deadRange;
};
BonusPlan planBonus(qint64 employeeId, int month, const QDate& paid, Money amount);
// Adds the bonus with its tax: separately on the monthly table, or merged through the cumulative
// computation of its month. The texts are copied from the employee's standing record (else the
// archive). Refused (TaxInputRefused) for an amount not above 0 or beyond the ceiling, a month that
// is no month, an unknown employee, separate taxation after the cut-off or a second time in a year.
qint64 addBonus(Bonus bonus);
// Several bonuses in one transaction, the cheaper method chosen for each; all refused when one is
// wrong: the problems by row (from 1), nothing written.
struct BonusRow {
    QString number; // 编号
    Money amount;
};
struct BonusImport {
    int added = 0;
    Money total;
    QList<std::pair<int, QString>> refused; // row, why
};
BonusImport importBonuses(const QList<BonusRow>& rows, int month, const QDate& paid, const QString& recorder);
void deleteBonus(qint64 rowId);
QList<Bonus> bonusesOfMonth(int month);

// ---- The filing of a month (个税申报) ----
// One row per employee paid in the month (payments and merged bonuses summed), in 编号 order: what
// the withholding client's import of 正常工资薪金所得 takes, and what the archive says to check the
// identity number against.
struct FilingRow {
    qint64 employeeId = 0;
    QString number, name, idNumber, birthDate, sex; // from the archive (姓名 of the payment if none)
    Money income;                     // 本期收入: 应发合计 and merged bonuses
    std::array<Money, 4> insurance{}; // 养老金, 失业金, 医保金, 公积金 as the salary items
    SpecialDeductions::ByCategory cumulativeSpecial{}; // the year's, opening figures included
};
std::vector<FilingRow> filingRows(int month);
// The month's separately taxed bonuses (全年一次性奖金收入), one row each, in 编号 order; `income`
// is the bonus.
std::vector<FilingRow> bonusFilingRows(int month);

// ---- The cumulative withholding of one month ----
// What a month's tax starts from, read once: each employee's payments and merged year-end bonuses
// of the year so far (after any opening figures), declarations, opening figures and the yearly
// allowance. Then taxOn() gives an employee's tax for income added in the month.
class Withholding final {
public:
    struct Scope {
        qint64 employeeId = 0;             // 0: every employee
        qint64 excludedPayment = 0;        // a saved payment being recomputed (ffid)
        bool monthPaymentsLeftOut = false; // the month's own payments are not counted (a recomputation)
    };
    Withholding(conn::Connection& cn, int month, const Scope& scope);
    Withholding(conn::Connection& cn, int month) : Withholding(cn, month, Scope{}) {}

    int month() const { return m_month; }
    // The year so far with `income` (taxed: earnings less the four insurances) added in the month.
    WageTax::Cumulative cumulative(qint64 employeeId, Money income) const;
    // The tax withheld on `income` added in the month.
    Money taxOn(qint64 employeeId, Money income) const;
    // Counts income withheld in the month from now on (the next payment of the month sees it).
    void record(qint64 employeeId, Money income, Money tax);

    // The figures the computation uses, for the screens and the filing workbook.
    QList<SpecialDeductions::Declaration> declarations(qint64 employeeId) const;
    WageTax::Opening openingOf(qint64 employeeId) const; // none (throughMonth 0) unless it counts
    bool yearlyAllowance(qint64 employeeId) const { return m_yearly.contains(employeeId); }
    // The first month the program counts for the employee (after the opening figures, or the first
    // month paid); the month itself when nothing was paid yet.
    int firstCountedMonth(qint64 employeeId) const;

private:
    struct SoFar {
        Money income;
        Money tax;
        int firstMonth = 0;
    };
    int m_month;
    QHash<qint64, SoFar> m_soFar;
    QHash<qint64, QList<SpecialDeductions::Declaration>> m_declarations;
    QHash<qint64, WageTax::Opening> m_openings;
    QSet<qint64> m_yearly;
};

} // namespace TaxDb
