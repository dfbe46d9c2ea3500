#pragma once

#include "core/payroll/PayrollDb.h"

#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// Payroll items brought in from a sheet, into one month's payments or into the standing records:
// rows found by 编号 (or by 姓名 where only one has it), the sheet's items replaced, all or nothing.
namespace PayImport {

enum class Target { Payments, Salaries };

// One row of the sheet: its key and the items it gives (by PayrollDb::itemNames() position), or
// why a cell could not be read.
struct Candidate {
    int line = 0;
    QString number; // 编号; empty when the sheet has no 编号 column
    QString name;   // 姓名
    std::array<std::optional<Money>, PayrollDb::kItems> items{};
    QString refusal;
};

// A payment or standing record the import changes, as it is and as it will be.
struct Change {
    int line = 0;
    qint64 key = 0; // ffid or gzid
    qint64 employeeId = 0;
    QString name;
    PayrollDb::Amounts before;
    PayrollDb::Amounts after;
};

struct Plan {
    std::vector<Change> changes;   // rows whose amounts change
    int unchanged = 0;             // rows that give the values held already
    QMap<int, QString> refused;    // row → why
    bool taxRecomputed = false;    // payments: 代扣税 recomputed (the month was run with the tax)
    Money totalBefore;             // payments: the month's 实发 before and after
    Money totalAfter;
};

// Checks the rows against the month's payments (Target::Payments, `month` yyyymm) or the standing
// records; `byNumber`: the sheet has 编号 (otherwise rows are found by 姓名). A payment's 代扣税 is
// recomputed, by the month run's rule, when the month's payments withhold any tax and the sheet
// does not give 代扣税. Throws conn::DbError.
Plan check(Target target, const QString& month, const std::vector<Candidate>& rows, bool byNumber);

struct Result {
    Plan plan;
    bool written = false; // false: refused rows kept the whole sheet out
};
// Checks again and writes the changes in one transaction (记录人 of a changed payment: the
// operator); nothing when a row is refused and `skipBad` is not set.
Result apply(Target target, const QString& month, const std::vector<Candidate>& rows, bool byNumber,
             const QString& operatorName, bool skipBad);

// "202601 月发放已导入：改动 a 条，未变 b 条，未导入 c 行；实发合计 ¥x → ¥y[；改动的发放已重算代扣税]。"
// or "工资档案已导入：改动 a 条，未变 b 条，未导入 c 行。"
QString summary(Target target, const QString& month, const Result& result);

} // namespace PayImport
