#pragma once

#include <QString>

// The question asked before a payroll record is deleted, naming whose record it is (and the month
// of a payment), so the clerk sees what an answer of 是 removes.
inline QString deleteQuestion(const QString& name, const QString& number, const QString& month = {})
{
    using namespace Qt::StringLiterals;
    QString text = u"确定要删除该记录吗？\n\n职工："_s + name +
                   (number.isEmpty() ? u"（无编号）"_s : u"（编号："_s + number + u"）"_s);
    if (!month.isEmpty())
        text += u"\n月度："_s + month;
    return text;
}
