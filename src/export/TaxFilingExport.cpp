/*
 * Builds the workbooks handed to the withholding client. write() checks every row's identity
 * number first, fills the company, time and month placeholders, and adds a list sheet whose first
 * four columns are fixed and whose rest come from the caller's fields and fill function; if any
 * check failed it adds a 需核对 sheet, then saves and records the export in the audit log. writeWages
 * and writeBonuses differ only in rows, template, sheet name and fields. writeRefused builds a
 * one-sheet list of refused import rows, and notice turns a Result into the operator's message.
 */
#include "export/TaxFilingExport.h"

#include "core/archive/IdentityNumber.h"
#include "core/audit/AuditLog.h"
#include "core/organisation/OrganisationDb.h"
#include "core/payroll/TaxDb.h"
#include "export/ListWorkbook.h"

using namespace Qt::StringLiterals;

namespace TaxFilingExport {
namespace {

Workbook::Value text(const QString& t)
{
    return Workbook::Value::text(t);
}

// Amounts are passed as decimal values built from Money's text form.
Workbook::Value number(Money amount)
{
    return Workbook::Value::decimal(amount.toString());
}

// Pairs a row with its identity check; the pointer aims into the rows vector given to write, which
// outlives the workbook built there.
struct Checked {
    const TaxDb::FilingRow* row;
    IdentityNumber::Check check;
};

// Writes the list sheet with `fields` filled by `fill`, then 需核对 when a number failed.
Result write(const std::vector<TaxDb::FilingRow>& rows, const QString& templateName, const QString& listName, int month,
             const QString& exportName, const QString& path,
             const QDateTime& now, const QStringList& fields,
             const std::function<void(const TaxDb::FilingRow&, std::vector<Workbook::Value>&)>& fill)
{
    // Every number is checked once, up front, so the list's 证件类型 and 证件号码 and the 需核对 sheet all
    // come from the same result.
    std::vector<Checked> checked;
    checked.reserve(rows.size());
    for (const TaxDb::FilingRow& r : rows)
        checked.push_back({&r, IdentityNumber::check(r.idNumber, r.birthDate, r.sex)});
    Workbook::ListWorkbook book(templateName);
    book.setPlaceholder(u"{公司名称}"_s, text(OrganisationDb::companyName()));
    book.setPlaceholder(u"{导出时间}"_s, text(now.toString(u"yyyy-MM-dd hh:mm"_s)));
    book.setPlaceholder(u"{月度}"_s, text(QString::number(month)));
    Workbook::ListWorkbook::Sheet list;
    // The four fixed columns come first and the caller's fields follow, so wages get 4 + 5 +
    // SpecialDeductions::kCategories columns and bonuses get 5.
    list.fields = QStringList{u"{工号}"_s, u"{姓名}"_s, u"{证件类型}"_s, u"{证件号码}"_s} + fields;
    list.lines = qsizetype(checked.size());
    // The line function captures checked, fields and fill by reference, which hold only while
    // write runs; saveAs below is called before it returns.
    list.line = [&](qsizetype i, std::vector<Workbook::Value>& values) {
        const Checked& c = checked[std::size_t(i)];
        values[0] = text(c.row->number);
        values[1] = text(c.row->name);
        values[2] = text(c.check.documentType);
        values[3] = text(c.check.number);
        // fill sees a vector of just its own fields, indexed from 0; its values are then moved in
        // after the four fixed ones.
        std::vector<Workbook::Value> rest(std::size_t(fields.size()));
        fill(*c.row, rest);
        std::move(rest.begin(), rest.end(), values.begin() + 4);
    };
    list.name = listName;
    book.addSheet(list);

    Result result;
    result.rows = int(checked.size());
    // These pointers aim into checked, which is not resized after being filled, so they stay
    // valid.
    std::vector<const Checked*> failed;
    for (const Checked& c : checked)
        if (!c.check.valid()) {
            failed.push_back(&c);
            // Each entry reads name（number）, the form notice lists.
            result.toCheck << u"%1（%2）"_s.arg(c.row->name, c.row->number);
        }
    if (!failed.empty()) {
        Workbook::ListWorkbook::Sheet check;
        check.name = u"需核对"_s;
        // Made from template sheet 1 of the same template, with its own 笔数 placeholder holding the
        // count of failed rows.
        check.templateSheet = 1;
        check.placeholders = {{u"{笔数}"_s, Workbook::Value::decimal(QString::number(failed.size()))}};
        check.fields = {u"{序号}"_s, u"{工号}"_s, u"{姓名}"_s, u"{证件号码}"_s, u"{出生日期}"_s, u"{性别}"_s, u"{问题}"_s};
        check.lines = qsizetype(failed.size());
        check.line = [&failed](qsizetype i, std::vector<Workbook::Value>& values) {
            const Checked& c = *failed[std::size_t(i)];
            // 序号 counts from 1 while i counts from 0.
            values[0] = Workbook::Value::decimal(QString::number(i + 1));
            values[1] = text(c.row->number);
            values[2] = text(c.row->name);
            // Unlike the list, this shows the archive's own 证件号码, 出生日期 and 性别 so the operator sees
            // what to correct; the problems are joined with a full-width semicolon.
            values[3] = text(c.row->idNumber);
            values[4] = text(c.row->birthDate);
            values[5] = text(c.row->sex);
            values[6] = text(c.check.problems.join(u"；"_s));
        };
        book.addSheet(check);
    }
    book.saveAs(path);
    // Recorded only after saveAs returns; if it throws, no audit entry is made and the exception
    // reaches the caller.
    AuditLog::recordExport(exportName, path, u"%1 人"_s.arg(result.rows));
    return result;
}

} // namespace

Result writeWages(int month, const QString& path, const QDateTime& now)
{
    QStringList fields{u"{本期收入}"_s, u"{基本养老保险费}"_s, u"{基本医疗保险费}"_s, u"{失业保险费}"_s, u"{住房公积金}"_s};
    // One cumulative column per special-deduction category, in category order, headed 累计 plus the
    // category's name.
    for (int c = 0; c < SpecialDeductions::kCategories; ++c)
        fields << u"{累计%1}"_s.arg(SpecialDeductions::categoryName(SpecialDeductions::Category(c)));
    return write(TaxDb::filingRows(month), u"gssb.xltx"_s, u"正常工资薪金所得"_s, month, wagesBaseName(month), path, now, fields,
                 [](const TaxDb::FilingRow& r, std::vector<Workbook::Value>& values) {
                     values[0] = number(r.income);
                     // The items are 养老金, 失业金, 医保金, 公积金; the client's order differs.
                     values[1] = number(r.insurance[0]);
                     values[2] = number(r.insurance[2]);
                     values[3] = number(r.insurance[1]);
                     values[4] = number(r.insurance[3]);
                     // Column 5 + c holds category c's cumulative amount, matching the field order
                     // built above.
                     for (std::size_t c = 0; c < r.cumulativeSpecial.size(); ++c)
                         values[5 + c] = number(r.cumulativeSpecial[c]);
                 });
}

Result writeBonuses(int month, const QString& path, const QDateTime& now)
{
    // Bonuses carry one extra field, the bonus amount, taken from the row's income.
    return write(TaxDb::bonusFilingRows(month), u"gsjj.xltx"_s, u"全年一次性奖金收入"_s, month, bonusesBaseName(month), path, now, {u"{全年一次性奖金额}"_s},
                 [](const TaxDb::FilingRow& r, std::vector<Workbook::Value>& values) { values[0] = number(r.income); });
}

void writeRefused(const QList<RefusedRow>& rows, const QString& what, const QString& file, const QString& path,
                  const QDateTime& now)
{
    // Uses the bonus template's sheet 2 as its only added sheet; there is no month placeholder, no
    // identity check and no audit entry.
    Workbook::ListWorkbook book(u"gsjj.xltx"_s);
    book.setPlaceholder(u"{公司名称}"_s, text(OrganisationDb::companyName()));
    book.setPlaceholder(u"{导出时间}"_s, text(now.toString(u"yyyy-MM-dd hh:mm"_s)));
    Workbook::ListWorkbook::Sheet sheet;
    sheet.name = u"未导入"_s;
    sheet.templateSheet = 2;
    sheet.placeholders = {{u"{导入内容}"_s, text(what)},
                          {u"{文件}"_s, text(file)},
                          {u"{笔数}"_s, Workbook::Value::decimal(QString::number(rows.size()))}};
    sheet.fields = {u"{行号}"_s, u"{编号}"_s, u"{金额}"_s, u"{原因}"_s};
    sheet.lines = rows.size();
    sheet.line = [&rows](qsizetype i, std::vector<Workbook::Value>& values) {
        const RefusedRow& r = rows.at(i);
        // 行号 is a number; 编号 and 金额 go in as text, so an amount that could not be read appears
        // exactly as given.
        values[0] = Workbook::Value::decimal(QString::number(r.row));
        values[1] = text(r.number);
        values[2] = text(r.amount);
        values[3] = text(r.reason);
    };
    book.addSheet(sheet);
    book.saveAs(path);
}

QString wagesBaseName(int month)
{
    return u"个税申报 %1"_s.arg(month);
}

QString bonusesBaseName(int month)
{
    return u"个税申报 全年一次性奖金 %1"_s.arg(month);
}

QString notice(const Result& result)
{
    // For example, ten rows with two failures give 共 10 人。 followed by a line naming the two,
    // separated by 、.
    QString text = u"共 %1 人。"_s.arg(result.rows);
    if (!result.toCheck.isEmpty())
        text += u"\n以下 %1 人的证件号码未通过核对，已列在“需核对”表中，请在基础档案中改正：\n%2"_s.arg(result.toCheck.size())
                    .arg(result.toCheck.join(u"、"_s));
    return text;
}

} // namespace TaxFilingExport
