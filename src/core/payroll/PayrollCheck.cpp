#include "core/payroll/PayrollCheck.h"

#include "core/Connection.h"
#include "core/Money.h"
#include "core/payroll/PayrollDb.h"

using namespace Qt::StringLiterals;

namespace PayrollCheck {
namespace {

// Counts, per column, the values that are not whole cents within the ceiling (?1 and ?2 bound to
// its two ends); the month test, when asked for, comes last.
QString problemInTable(conn::Connection& cn, const QString& table, const QStringList& amountColumns, bool months)
{
    QStringList counts;
    for (const QString& column : amountColumns)
        counts << u"COALESCE(SUM(typeof(\"%1\") <> 'integer' OR \"%1\" < ?1 OR \"%1\" > ?2), 0)"_s.arg(column);
    if (months) // GLOB matches the whole text; ?3 and ?4 are the first and last year as text
        counts << u"COALESCE(SUM(typeof(月度) <> 'text' OR 月度 NOT GLOB '[0-9][0-9][0-9][0-9][01][0-9]' OR "
                  u"substr(月度, 1, 4) < ?3 OR substr(月度, 1, 4) > ?4 OR substr(月度, 5, 2) NOT BETWEEN '01' AND '12'), 0)"_s;
    QVariantList bounds{-Money::kCeilingCents, Money::kCeilingCents};
    if (months)
        bounds << QString::number(PayrollDb::kFirstYear) << QString::number(PayrollDb::kLastYear);
    const conn::Recordset row =
        cn.read(u"SELECT "_s + counts.join(u", "_s) + u" FROM \"%1\""_s.arg(table), bounds);
    for (int i = 0; i < amountColumns.size(); ++i)
        if (const qint64 bad = row.integer(i); bad > 0)
            return u"“%1”的“%2”有 %3 个金额不是整数分或超出每项 ¥1,000,000,000.00 的上限"_s.arg(table, amountColumns.at(i))
                .arg(bad);
    if (months)
        if (const qint64 bad = row.integer(int(amountColumns.size())); bad > 0)
            return u"“%1”有 %2 个月度不是四位年份加两位月份"_s.arg(table).arg(bad);
    return {};
}

} // namespace

QString problemIn(conn::Connection& cn)
{
    if (QString problem = problemInTable(cn, u"工资管理表"_s, PayrollDb::itemNames(), false); !problem.isEmpty())
        return problem;
    if (QString problem = problemInTable(cn, u"工资发放表"_s, PayrollDb::itemNames(), true); !problem.isEmpty())
        return problem;
    const bool hasSpecial =
        cn.read(u"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '专项附加扣除'"_s).integer(0) > 0;
    return hasSpecial ? problemInTable(cn, u"专项附加扣除"_s, {u"每月金额"_s}, false) : QString();
}

} // namespace PayrollCheck
