#pragma once

#include "core/payroll/PayrollDb.h"
#include "core/payroll/TaxDb.h"
#include "support/TestHome.h"

#include <QDate>

// Employees and year-end bonuses for the wage tax's tests.
namespace TaxFixtures {

// A standing salary record of the employee in 总厂 earning `earned` yuan a month, nothing deducted.
inline void standing(qint64 employeeId, const QString& name, const QString& earned)
{
    PayrollDb::SalaryRecord r;
    r.employeeId = employeeId;
    r.name = name;
    r.unit = QStringLiteral("总厂");
    r.amounts.postPay = *Money::parse(earned);
    PayrollDb::saveSalaryRecord(r);
}

// A 正式职工 of 总厂 with such a standing record; returns its zgid.
inline qint64 employeeEarning(const TestHome& home, const QString& number, const QString& name, const QString& earned)
{
    const qint64 employeeId = home.addEmployee(number, name, QStringLiteral("正式职工"), QStringLiteral("总厂"));
    standing(employeeId, name, earned);
    return employeeId;
}

// A year-end bonus of the employee, paid with `month`'s wages on `paid` (the month's 20th when not
// given); not stored yet.
inline TaxDb::Bonus bonus(qint64 employeeId, int month, Money amount,
                          BonusTax::Method method = BonusTax::Method::Merged, QDate paid = {})
{
    TaxDb::Bonus b;
    b.employeeId = employeeId;
    b.month = month;
    b.paid = paid.isValid() ? paid : QDate(month / 100, month % 100, 20);
    b.amount = amount;
    b.method = method;
    return b;
}

} // namespace TaxFixtures
