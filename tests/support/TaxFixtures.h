#pragma once

#include "core/payroll/TaxDb.h"

#include <QDate>

namespace TaxFixtures {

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
