/*
 * Reads the employee's number through PayrollDb, builds a question naming the employee, the number
 * or a no-number note, and the month when one is given, then returns the clerk's answer.
 */
#include "gui/payroll/DeleteQuestion.h"

#include "core/payroll/PayrollDb.h"
#include "gui/Services.h"

using namespace Qt::StringLiterals;

bool confirmPayrollDelete(QWidget* parent, const QString& title, const QString& name, qint64 employeeId,
                          const QString& month)
{
    QString number;
    if (!Messages::attempt(parent, [&] { number = PayrollDb::employeeNumber(employeeId); }))
        return false;
    QString text = u"确定要删除该记录吗？\n\n职工："_s + name +
                   (number.isEmpty() ? u"（无编号）"_s : u"（编号："_s + number + u"）"_s);
    if (!month.isEmpty())
        text += u"\n月度："_s + month;
    return Messages::confirmDelete(parent, title, text);
}
