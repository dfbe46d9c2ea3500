#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// 个税申报: a month's figures for the withholding client's import, from xlt/gssb.xltx (正常工资薪金
// 所得: one row per employee paid, identity numbers as text, the year's special deductions by
// category) and xlt/gsjj.xltx (全年一次性奖金收入: one row per bonus taxed on its own). Before
// writing, each identity number is checked (check character, a real date of birth equal to the
// archive's 出生日期, the sex digit against 性别); the employees whose number fails are still written
// and are listed on a sheet 需核对 with what is wrong. Each throws Workbook::ExportError or
// conn::DbError.
namespace TaxFilingExport {

struct Result {
    int rows = 0;
    QStringList toCheck; // 姓名（编号） of each employee on 需核对
};

Result writeWages(int month, const QString& path, const QDateTime& now = QDateTime::currentDateTime());
Result writeBonuses(int month, const QString& path, const QDateTime& now = QDateTime::currentDateTime());

QString wagesBaseName(int month);   // 个税申报 yyyymm
QString bonusesBaseName(int month); // 个税申报 全年一次性奖金 yyyymm
// The rows of an import that were refused, with why (行号, 编号, 金额, 原因), from the sheet 未导入 of
// xlt/gsjj.xltx; `what` names the import (全年一次性奖金, 期初累计), `file` the file read.
struct RefusedRow {
    int row = 0; // as the spreadsheet program numbers it
    QString number, amount, reason;
};
void writeRefused(const QList<RefusedRow>& rows, const QString& what, const QString& file, const QString& path,
                  const QDateTime& now = QDateTime::currentDateTime());

// What the operator is told: how many rows, and who is to be checked.
QString notice(const Result& result);

} // namespace TaxFilingExport
