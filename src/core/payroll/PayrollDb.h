#pragma once

#include "core/AppError.h"
#include "core/Connection.h"
#include "core/Money.h"
#include "core/TextTableModel.h"
#include "core/organisation/OrgFilter.h"

#include <QDate>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

// The statements of the payroll: standing salary records (工资管理表), monthly payments (工资发放表),
// the banks and the yearly summary. Amounts are whole cents.
namespace PayrollDb {

// A payment's or a standing record's twelve amounts: five earnings (应发), then seven deductions (应扣).
struct Amounts {
    Money postPay;         // 岗位工资
    Money allowance;       // 补贴
    Money overtime;        // 加班工资
    Money bonus;           // 效益工资
    Money otherEarnings;   // 其它应发
    Money pension;         // 养老金
    Money unemployment;    // 失业金
    Money medical;         // 医保金
    Money housingFund;     // 公积金
    Money utilities;       // 房水电
    Money otherDeductions; // 其它应扣
    Money tax;             // 代扣税

    Money earnings() const;   // 应发合计
    Money deductions() const; // 应扣合计
    Money net() const { return earnings() - deductions(); } // 实发工资
};

// One of the twelve: its name as the operator reads it, and where it is kept.
struct Item {
    QString name;
    Money Amounts::*amount;
    bool earning;
};
constexpr int kItems = 12;
// In the fixed order of the lists, the workbooks and the payslips.
const std::array<Item, kItems>& items();
const QStringList& itemNames();
// 养老金, 失业金, 医保金 and 公积金: they lower the taxed income, and the social insurance scheme may
// compute them.
inline constexpr std::array<Money Amounts::*, 4> kInsuredDeductions{&Amounts::pension, &Amounts::unemployment,
                                                                    &Amounts::medical, &Amounts::housingFund};

// ---- Payments ----
// The browser's list: 月度, the hidden payment key, 姓名 … 银行帐号, 实发工资 (whole cents as text).
const QStringList& paymentHeaders();
constexpr int kPaymentKeyColumn = 1;
constexpr int kPaymentNetColumn = 8;

// "yyyymm" of a day.
QString monthOf(const QDate& day);
// Years a payroll may name.
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2100;
// Exactly four digits, kFirstYear to kLastYear: nothing before or after, no blank or line break.
bool isYear(const QString& text);
// Exactly six digits: a year of isYear and a real month, 01 to 12. Every month from the command line,
// a window or a restored file is checked by this.
bool isMonth(const QString& text);
// The current month first, then every month that holds payments, newest first.
QStringList months(const QDate& today);

conn::Query paymentsOfMonth(const QString& month);
conn::Query paymentsByName(const QString& text); // part of the name, taken literally, over all months
conn::Query paymentsByNode(const OrgFilter& node, const QString& month);
TextTableModel::Rows loadPayments(const conn::Query& query);
QStringList paymentListTables(); // the tables whose rows the list of payments shows

struct Payment {
    qint64 paymentId = 0;  // 0: not stored yet
    qint64 employeeId = 0;
    QString month, name, duty, unit, department, bank, account, recorder, remark;
    Amounts amounts;
    QString version; // the row's version as payment() read it (conn::Dialect::rowVersion)
};
std::optional<Payment> payment(qint64 paymentId);
// The new payment's key; `version`, when given, receives its row version.
qint64 addPayment(const Payment& payment, QString* version = nullptr);
// Corrects the stored payment `payment.paymentId` as read at `payment.version`: its amounts, 备注 and
// 记录人; the month, the employee and the texts copied from the standing record stay. Returns the
// row's new version. Throws conn::DbError, also when it no longer exists or another clerk changed it.
QString updatePayment(const Payment& payment);
void deletePayment(qint64 paymentId);
// A payment as the engine hands it over, for long lists written out as they are read (the
// exports): its texts are the engine's UTF-8, valid only during the call.
struct PaymentRow {
    QByteArrayView month, name, duty, unit, department, bank, account, recorder, remark;
    Amounts amounts;
};
// Every payment of a month in the order they were entered.
void streamPaymentRows(const QString& month, const std::function<void(const PaymentRow&)>& each);
// Who is paid where, for the bank list: the same payments, only these columns read.
struct PayeeRow {
    QByteArrayView name, bank, account;
    Money net; // 实发工资, summed by the engine
};
void streamPayees(const QString& month, const std::function<void(const PayeeRow&)>& each);

// Some payments of a month: all, those of a unit (and department), of one employee (by 编号), or
// the chosen ones (by key); conditions given together all hold.
struct PaymentSelection {
    QString month; // may be empty only with chosen payments: then of any month
    QString unit;
    QString department;
    QString employeeNumber;
    std::optional<QList<qint64>> payments; // set: only these
};
int countPayments(const PaymentSelection& selection);
// In the order they were entered.
void streamPayments(const PaymentSelection& selection, const std::function<void(const Payment&)>& each);

// 撤销本月发放: the month's payments as they stand, then all of them deleted in one transaction.
struct MonthTotal {
    int payments = 0;
    Money totalNet;
};
MonthTotal monthTotal(const QString& month);
// Deletes every payment of the month in one transaction; returns how many. Throws conn::DbError.
int deleteMonth(const QString& month);

// ---- Standing salary records ----
// The settings' list: 序号, the hidden record and employee keys, 姓名 … 银行帐号.
const QStringList& salaryHeaders();
constexpr int kSalaryKeyColumn = 1;
conn::Query allSalaryRecords();
// Records whose 姓名, 单位 or 部门 (`column`) contains the text, taken literally.
conn::Query salaryRecordsWhere(const QString& column, const QString& text);
TextTableModel::Rows loadSalaryRecords(const conn::Query& query);

struct SalaryRecord {
    qint64 salaryRecordId = 0; // 0: not stored yet
    qint64 employeeId = 0;
    QString name, duty, unit, department, bank, account;
    Amounts amounts;
    QString version; // the row's version as salaryRecord() read it (conn::Dialect::rowVersion)
};
std::optional<SalaryRecord> salaryRecord(qint64 salaryRecordId);
// Adds the record (key 0) or changes the stored one; returns its key and sets `record.version` to
// the saved row's. Throws conn::DbError, writing nothing, when another clerk changed the stored
// record since it was read.
qint64 saveSalaryRecord(SalaryRecord& record);
void deleteSalaryRecord(qint64 salaryRecordId);
// A standing record as the engine hands it over (see PaymentRow), in the order of the list.
struct SalaryRecordRow {
    QByteArrayView name, duty, unit, department, bank, account;
    Amounts amounts;
};
void streamSalaryRecordRows(const std::function<void(const SalaryRecordRow&)>& each);
// Every standing record, keys and amounts, in the order of the list.
void streamSalaryRecords(const std::function<void(const SalaryRecord&)>& each);

// ---- Pickers ----
// Employees of the archive whose name contains the text: 姓名, the hidden employee key, 职务, 单位, 部门.
const QStringList& employeePickerHeaders();
TextTableModel::Rows employeesNamed(const QString& text);
// Standing records whose name contains the text: 姓名, the hidden record key, 职务, 单位, 部门; the key of
// a row is the record's.
const QStringList& salaryPickerHeaders();
TextTableModel::Rows salaryRecordsNamed(const QString& text);
// 编号 of the employee in the archive; empty when there is none.
QString employeeNumber(qint64 employeeId);

// ---- Banks ----
QStringList bankNames();
void addBank(const QString& name);
// Deletes one row holding the name; false when none does.
bool deleteBank(const QString& name);

// ---- The month's payroll run ----
// Two tables beyond the eleven, made when first written: each employee's special additional
// deduction (专项附加扣除) a month, and the company's settings (whether a run computes the tax).
Money specialDeduction(qint64 employeeId);
void setSpecialDeduction(qint64 employeeId, Money monthly);
bool taxByDefault();
void setTaxByDefault(bool on);

struct RunPreview {
    int records = 0;     // standing records to pay
    Money totalNet;      // their net pay as the records stand (before any tax computed)
    int existing = 0;    // payments the month already holds
};
RunPreview previewRun(const QString& month);

struct RunResult {
    int payments = 0;
    Money totalNet;
    QStringList negative; // names of those whose net pay is negative
};
// Pays every standing record for `month` in one transaction: texts and amounts as the records stand,
// 代扣税 computed by cumulative withholding when `computeTax`. Throws conn::DbError; refuses
// (RunRefused) a month that already holds payments. `progress` (done, total) may be empty.
class RunRefused : public AppError {
public:
    using AppError::AppError;
};
RunResult runMonth(const QString& month, const QString& recorder, bool computeTax,
                   const std::function<void(int, int)>& progress = {});

// The tax of one employee's payment for `month` with the given amounts, by the same rule (opening
// figures, special deductions by category and month, the yearly allowance, merged bonuses). The year
// so far is every payment of the employee in the month's year up to and including `month` (other
// payments of the same month too; the month counts once for the allowance), except
// `excludedPayment` (the key of a saved payment being recomputed; 0: none).
Money taxFor(qint64 employeeId, const QString& month, const Amounts& amounts, qint64 excludedPayment = 0);

// 重算本月个税: 代扣税 of every payment of the month computed anew, in the order entered, from the
// year so far before the month (opening figures, deductions by category, the yearly allowance and
// merged bonuses as they stand now). Only a preview unless `apply`, which writes every change in one
// transaction. Throws conn::DbError, AppError for a month that is no month.
struct TaxChange {
    qint64 paymentId = 0;
    QString name;
    Money oldTax, newTax;
};
struct RecomputedTax {
    int payments = 0;
    std::vector<TaxChange> changes; // only payments whose tax changes
    Money difference;               // new − old over the month
};
RecomputedTax recomputeMonthTax(const QString& month, bool apply);

// ---- The yearly summary ----
struct YearSummary {
    QStringList keyHeadings; // 单位, or 单位 and 姓名
    QStringList months;      // ascending
    struct Row {
        QStringList keys;
        std::vector<std::optional<Money>> cells; // one per month; empty where nothing was paid
    };
    std::vector<Row> rows; // ascending by unit, then name
};
// Net pay of the payments whose 月度 begins with `year`, per unit (and name) and month.
YearSummary summarise(const QString& year, bool byEmployee);

} // namespace PayrollDb
