// Commands of the wage tax: year-end bonuses and opening figures imported from a workbook, all or
// nothing, with the refused rows written to a workbook of their own.
#include "cli/Command.h"

#include "core/ProgramHome.h"
#include "core/payroll/TaxDb.h"
#include "export/SheetReader.h"
#include "export/TaxFilingExport.h"
#include "export/WorkbookTemplate.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace CommandLine {
namespace {

// Writes the refused rows beside the other exports and tells where.
int refuse(const Invocation& run, const QList<TaxFilingExport::RefusedRow>& refused, const QString& what)
{
    // One timestamp serves both the workbook's name and what writeRefused records, so the two
    // agree.
    const QDateTime now = QDateTime::currentDateTime();
    const QString path = Workbook::newExportPath(what + u" 未导入"_s, now);
    TaxFilingExport::writeRefused(refused, what, QFileInfo(run.value(u"file"_s)).fileName(), path, now);
    // The count comes first, then one line per refused row with its sheet row number, then where
    // the workbook went; the caller always gets Refused.
    run.err << u"%1 行有误，整个文件均未导入：\n"_s.arg(refused.size());
    for (const TaxFilingExport::RefusedRow& r : refused)
        run.err << u"第 %1 行：%2"_s.arg(r.row).arg(r.reason) << Qt::endl;
    run.err << u"有误的行及原因已写入 %1"_s.arg(QDir::toNativeSeparators(path)) << Qt::endl;
    return Refused;
}

int importBonuses(const Invocation& run)
{
    const int month = run.value(u"month"_s).toInt();
    // The pay date defaults to the day of the run; a given --paid must match yyyy-MM-dd exactly,
    // or the command stops before the file is opened.
    QDate paid = run.today;
    if (run.isSet(u"paid"_s)) {
        paid = QDate::fromString(run.value(u"paid"_s), u"yyyy-MM-dd"_s);
        if (!paid.isValid()) {
            run.err << u"--paid 应为发放日期，如 2026-01-20"_s << Qt::endl;
            return Refused;
        }
    }
    Workbook::SheetReader reader(run.value(u"file"_s));
    reader.findHeading({u"编号"_s, u"金额"_s});
    // columnOf gives the positions of the two headings searched for just above; every row's cells
    // are read from them.
    const int numberColumn = reader.columnOf(u"编号"_s);
    const int amountColumn = reader.columnOf(u"金额"_s);
    QList<TaxDb::BonusRow> rows;
    QList<TaxFilingExport::RefusedRow> sheetRows; // every row as read, to name the refused ones
    QList<TaxFilingExport::RefusedRow> refused;
    Workbook::SheetRow row;
    while (reader.readRow(row)) {
        // read first holds the trimmed cell texts, so a row whose conversion throws is still
        // reported with what its cells showed.
        TaxFilingExport::RefusedRow read{row.number, row.cell(numberColumn).text().trimmed(),
                                         row.cell(amountColumn).text().trimmed(), {}};
        std::optional<Money> amount;
        try {
            read.number = row.cell(numberColumn).asText();
            amount = row.cell(amountColumn).asMoney();
        } catch (const AppError& e) {
            read.reason = e.message();
        }
        // asMoney can give no value without throwing; such a row is refused with its own reason.
        if (read.reason.isEmpty() && !amount)
            read.reason = u"金额为空"_s;
        if (!read.reason.isEmpty()) {
            refused << read;
            continue;
        }
        // rows and sheetRows grow together, so position i in one matches position i in the other;
        // refused rows join neither.
        rows << TaxDb::BonusRow{read.number, *amount};
        sheetRows << read;
    }
    // Sheet errors stop the command before TaxDb is called, so one bad row means nothing is
    // imported.
    if (!refused.isEmpty())
        return refuse(run, refused, u"全年一次性奖金"_s);
    const TaxDb::BonusImport result = TaxDb::importBonuses(rows, month, paid, run.user);
    for (const auto& [line, reason] : result.refused) {
        // TaxDb reports refused positions counting from 1 within rows; with sheetRows in step,
        // position 3 maps to sheetRows.at(2), which keeps its sheet row number and cell texts.
        TaxFilingExport::RefusedRow r = sheetRows.at(line - 1);
        r.reason = reason;
        refused << r;
    }
    if (!refused.isEmpty())
        return refuse(run, refused, u"全年一次性奖金"_s);
    int separate = 0;
    // The separate-tax count covers every bonus of the month in the database, not just the rows of
    // this file.
    for (const TaxDb::Bonus& b : TaxDb::bonusesOfMonth(month))
        separate += b.method == BonusTax::Method::Separate ? 1 : 0;
    run.out << u"已导入 %1 月全年一次性奖金 %2 笔，合计 %3；本月单独计税的共 %4 笔，其余并入综合所得。"_s.arg(month)
                   .arg(result.added)
                   .arg(result.total.toCurrency())
                   .arg(separate)
            << Qt::endl;
    return Done;
}

int importOpenings(const Invocation& run)
{
    Workbook::SheetReader reader(run.value(u"file"_s));
    const QStringList required{u"编号"_s, u"截至月度"_s, u"已计月数"_s, u"累计收入"_s, u"累计已扣税"_s};
    reader.findHeading(required);
    // The order of amountHeadings fixes the indexes used below: income at 0, the four insurance
    // sums at 1 to 4, one per deduction category from 5, and tax last.
    QStringList amountHeadings{u"累计收入"_s, u"累计养老金"_s, u"累计失业金"_s, u"累计医保金"_s, u"累计公积金"_s};
    for (int c = 0; c < SpecialDeductions::kCategories; ++c)
        amountHeadings << u"累计"_s + SpecialDeductions::categoryName(SpecialDeductions::Category(c));
    amountHeadings << u"累计已扣税"_s;
    QList<TaxDb::OpeningRow> rows;
    QList<int> lines;
    QList<TaxFilingExport::RefusedRow> refused;
    Workbook::SheetRow row;
    while (reader.readRow(row)) {
        TaxDb::OpeningRow opening;
        // A refused row here carries only its row number and employee number; the amount field
        // stays empty.
        TaxFilingExport::RefusedRow read{row.number, row.cell(reader.columnOf(u"编号"_s)).text().trimmed(), {}, {}};
        try {
            opening.number = row.cell(reader.columnOf(u"编号"_s)).asText();
            const QString through = row.cell(reader.columnOf(u"截至月度"_s)).asText();
            // A six-character text is kept as a number, so 202603 stays 202603, while any other
            // length becomes -1.
            opening.opening.throughMonth = through.size() == 6 ? through.toInt() : -1;
            opening.opening.months = row.cell(reader.columnOf(u"已计月数"_s)).asText().toInt();
            QList<Money> amounts;
            for (const QString& heading : amountHeadings)
                amounts << row.cell(reader.columnOf(heading)).asMoney().value_or(Money());
            opening.opening.earnings = amounts.at(0);
            for (std::size_t i = 0; i < 4; ++i)
                opening.opening.insurance[i] = amounts.at(qsizetype(1 + i));
            for (std::size_t i = 0; i < opening.opening.special.size(); ++i)
                opening.opening.special[i] = amounts.at(qsizetype(5 + i));
            opening.opening.tax = amounts.last();
        } catch (const AppError& e) {
            read.reason = e.message();
            refused << read;
            continue;
        }
        rows << opening;
        lines << row.number;
    }
    // TaxDb::importOpenings is called only when every row converted; its refused positions count
    // from 1 in rows, and lines gives each one's sheet row number.
    if (refused.isEmpty())
        for (const auto& [line, reason] : TaxDb::importOpenings(rows))
            refused << TaxFilingExport::RefusedRow{lines.at(line - 1), rows.at(line - 1).number, {}, reason};
    if (!refused.isEmpty())
        return refuse(run, refused, u"期初累计"_s);
    // rows holds one entry per accepted sheet row, so its size is the number of people imported.
    run.out << u"已导入期初累计 %1 人。"_s.arg(rows.size()) << Qt::endl;
    return Done;
}

// Shows the last day a year-end bonus may be paid and still be taxed on its own, or sets it.
int bonusCutOff(const Invocation& run)
{
    // Without --date the command only reads the cut-off and changes nothing.
    if (!run.isSet(u"date"_s)) {
        run.out << u"单独计税截止日：%1（此日及以前发放的全年一次性奖金可单独计税）。"_s.arg(
                       TaxDb::separateCutOff().toString(u"yyyy-MM-dd"_s))
                << Qt::endl;
        return Done;
    }
    // The date must be exactly yyyy-MM-dd; anything else is refused before the cut-off is touched.
    const QDate day = QDate::fromString(run.value(u"date"_s), u"yyyy-MM-dd"_s);
    if (!day.isValid()) {
        run.err << u"--date 应为日期，如 2027-12-31"_s << Qt::endl;
        return Refused;
    }
    TaxDb::setSeparateCutOff(day);
    run.out << u"单独计税截止日已改为 %1：此日及以前发放的全年一次性奖金可单独计税，之后只能并入综合所得。"_s.arg(
                   day.toString(u"yyyy-MM-dd"_s))
            << Qt::endl;
    return Done;
}

} // namespace

// All three commands need the Payroll right; bonus and opening share the message that nothing was
// changed.
std::vector<Command> taxCommands()
{
    Command bonus;
    bonus.name = u"bonus"_s;
    bonus.options = {Option::mandatory(u"month"_s, Value::Month, u"YYYYMM"_s),
                     Option::mandatory(u"file"_s, Value::Path, u"F.xlsx"_s),
                     Option::optional(u"paid"_s, Value::Text, u"YYYY-MM-DD"_s)};
    bonus.right = Operator::Right::Payroll;
    bonus.run = importBonuses;
    bonus.description = u"导入全年一次性奖金：工作表的“编号”和“金额”两列，每人按税负较低的方式计税（单独计税或并入综合所得），"
                        u"发放日期默认为当天；有一行有误则全部不导入，有误的行写入工作簿；需要工资管理权限"_s;
    bonus.failurePrefix = u"导入失败，未做任何改动："_s;
    Command opening;
    opening.name = u"opening"_s;
    opening.options = {Option::mandatory(u"file"_s, Value::Path, u"F.xlsx"_s)};
    opening.right = Operator::Right::Payroll;
    opening.run = importOpenings;
    opening.description = u"导入期初累计：按“编号”，截至月度所在年度的，含截至月度、已计月数、累计收入、四项保险、各项专项附加扣除和累计已扣税；"
                          u"有一行有误则全部不导入，有误的行写入工作簿；需要工资管理权限"_s;
    opening.failurePrefix = u"导入失败，未做任何改动："_s;
    Command cutOff;
    cutOff.name = u"bonus-cutoff"_s;
    cutOff.options = {Option::optional(u"date"_s, Value::Text, u"YYYY-MM-DD"_s)};
    cutOff.right = Operator::Right::Payroll;
    cutOff.run = bonusCutOff;
    cutOff.description = u"显示全年一次性奖金单独计税的截止日，加 --date 则修改它（此日以后发放的奖金只能并入综合所得）；需要工资管理权限"_s;
    cutOff.failurePrefix = u"修改失败："_s;
    return {bonus, opening, cutOff};
}

} // namespace CommandLine
