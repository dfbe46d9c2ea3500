#pragma once

#include <QString>

class QWidget;

// Asks before a payroll record is deleted, naming whose it is: the employee's 姓名 and 编号 (from the
// archive) and, for a payment, its month, so the clerk sees what an answer of 是 removes; 否 is the
// default. False on 否, or when the number cannot be read (after a message).
bool confirmPayrollDelete(QWidget* parent, const QString& title, const QString& name, qint64 employeeId,
                          const QString& month = {});
