#include "export/BankListExport.h"

#include "core/FileCopy.h"
#include "core/ProgramHome.h"
#include "core/organisation/OrganisationDb.h"
#include "core/payroll/PayrollDb.h"
#include "export/ListWorkbook.h"

#include <QFileInfo>
#include <QHash>
#include <QMap>

using namespace Qt::StringLiterals;

namespace BankListExport {
namespace {

const QString kNoBank = u"未填银行"_s;
const QString kSetAside = u"待处理"_s;

struct Line {
    QString name;
    QString account;
    Money amount;
};

// The accounts of one bank in the order of their first payment, found again by their number.
struct BankLines {
    std::vector<Line> lines;
    QHash<QString, qsizetype> byAccount;
};

struct SetAside {
    Line line;
    QString reason;
};

QString bankTemplate(const QString& bank)
{
    const QString file = ProgramHome::path() + u"/xlt/bank/"_s + FileCopy::safeFileName(bank) + u".xltx"_s;
    return QFileInfo(file).isFile() ? file : QString();
}

Workbook::Value text(const QString& t)
{
    return {t, false};
}

Workbook::Value number(const QString& n)
{
    return {n, true};
}

} // namespace

QString baseName(const QString& month)
{
    return u"代发工资清单 "_s + month;
}

QString setAsideNotice(const Result& result)
{
    if (result.setAside == 0)
        return {};
    return u"有 %1 个帐号本月实发工资为零或负数，未列入银行清单，已放在“待处理”工作表中，请核对后另行处理。"_s.arg(
        result.setAside);
}

Result write(const QString& month, const QString& path, const QDateTime& now)
{
    // One pass over the month: each payment added to its bank's account, found by a hash.
    QMap<QString, BankLines> banks; // by name
    std::vector<Line> unfilled;
    PayrollDb::streamPayments(month, [&](const PayrollDb::Payment& p) {
        if (p.bank.trimmed().isEmpty() || p.account.trimmed().isEmpty()) {
            unfilled.push_back({p.name, p.account, p.amounts.net()});
            return;
        }
        BankLines& bank = banks[p.bank];
        const auto found = bank.byAccount.constFind(p.account);
        if (found != bank.byAccount.cend()) {
            bank.lines[std::size_t(*found)].amount += p.amounts.net();
            return;
        }
        bank.byAccount.insert(p.account, qsizetype(bank.lines.size()));
        bank.lines.push_back({p.name, p.account, p.amounts.net()});
    });

    // What cannot be paid is set aside, out of every bank's sheet and total.
    std::vector<SetAside> setAside;
    auto payable = [&setAside](std::vector<Line>& lines) {
        std::vector<Line> kept;
        kept.reserve(lines.size());
        for (Line& line : lines) {
            if (line.amount > Money()) {
                kept.push_back(std::move(line));
            } else {
                const QString reason = line.amount < Money() ? u"实发工资为负数"_s : u"实发工资为零"_s;
                setAside.push_back({std::move(line), reason});
            }
        }
        lines = std::move(kept);
    };
    for (BankLines& bank : banks)
        payable(bank.lines);
    payable(unfilled);

    Workbook::ListWorkbook book(u"dfqd.xltx"_s);
    book.setPlaceholder(u"{公司名称}"_s, text(OrganisationDb::companyName()));
    book.setPlaceholder(u"{导出时间}"_s, text(now.toString(u"yyyy-MM-dd hh:mm"_s)));
    book.setPlaceholder(u"{月度}"_s, text(month));
    const QStringList fields{u"{序号}"_s, u"{姓名}"_s, u"{银行帐号}"_s, u"{金额}"_s};
    Result result;
    auto addList = [&](const QString& bank, const std::vector<Line>& lines, const QString& templateFile) {
        Money total;
        for (const Line& line : lines)
            total += line.amount;
        Workbook::ListWorkbook::Sheet sheet;
        sheet.name = bank;
        sheet.templateFile = templateFile;
        sheet.placeholders = {{u"{开户银行}"_s, text(bank)},
                              {u"{笔数}"_s, number(QString::number(lines.size()))},
                              {u"{合计}"_s, number(total.toString())}};
        sheet.fields = fields;
        sheet.lines = qsizetype(lines.size());
        sheet.line = [&lines](qsizetype i, std::vector<Workbook::Value>& values) {
            const Line& line = lines[std::size_t(i)];
            values[0] = number(QString::number(i + 1));
            values[1] = text(line.name);
            values[2] = text(line.account);
            values[3] = number(line.amount.toString());
        };
        book.addSheet(sheet);
    };
    for (auto it = banks.cbegin(); it != banks.cend(); ++it) {
        if (it.value().lines.empty())
            continue;
        addList(it.key(), it.value().lines, bankTemplate(it.key()));
        result.accounts += int(it.value().lines.size());
    }
    if (!unfilled.empty() || result.accounts == 0)
        addList(kNoBank, unfilled, {});
    result.unfilled = int(unfilled.size());
    if (!setAside.empty()) {
        Money total;
        for (const SetAside& s : setAside)
            total += s.line.amount;
        Workbook::ListWorkbook::Sheet sheet;
        sheet.name = kSetAside;
        sheet.templateSheet = 1;
        sheet.placeholders = {{u"{笔数}"_s, number(QString::number(setAside.size()))},
                              {u"{合计}"_s, number(total.toString())}};
        sheet.fields = {u"{序号}"_s, u"{姓名}"_s, u"{银行帐号}"_s, u"{金额}"_s, u"{原因}"_s};
        sheet.lines = qsizetype(setAside.size());
        sheet.line = [&setAside](qsizetype i, std::vector<Workbook::Value>& values) {
            const SetAside& s = setAside[std::size_t(i)];
            values[0] = number(QString::number(i + 1));
            values[1] = text(s.line.name);
            values[2] = text(s.line.account);
            values[3] = number(s.line.amount.toString());
            values[4] = text(s.reason);
        };
        book.addSheet(sheet);
        result.setAside = int(setAside.size());
    }
    book.saveAs(path);
    return result;
}

} // namespace BankListExport
