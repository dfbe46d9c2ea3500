#pragma once

#include <QString>

#include <optional>

namespace conn {
class Connection;
}

// Whether the payroll tables of a database, one that is not ours yet (a backup about to be
// restored), hold only what the program itself writes.
namespace PayrollCheck {

// Why the payroll tables of `cn` cannot be taken: an amount column (the twelve items of 工资管理表
// and 工资发放表, 专项附加扣除's 每月金额, the amounts of the insurance scheme, bases and shares)
// holding a decimal, a text or a value beyond Money's ceiling (or below zero where only the
// program's checks let nothing negative in), a rate outside 0–100 %, a 月度 or 起始月度 that is not a
// month of PayrollDb::isMonth, or a text or flag the program never writes there. Nothing when there
// is none. One statement per table; tables the program makes on first use may be missing.
std::optional<QString> problemIn(conn::Connection& cn);

} // namespace PayrollCheck
