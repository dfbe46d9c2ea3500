#include "export/BankListExport.h"

#include "core/FileCopy.h"
#include "core/ProgramHome.h"
#include "core/audit/AuditLog.h"
#include "core/organisation/OrganisationDb.h"
#include "core/payroll/PayrollDb.h"
#include "core/payroll/TaxDb.h"
#include "export/ListWorkbook.h"

#include <QFileInfo>
#include <QHash>
#include <QMap>

#include <charconv>

using namespace Qt::StringLiterals;

namespace BankListExport {
namespace {

const QString kNoBank = u"未填银行"_s;
const QString kSetAside = u"待处理"_s;

// The lines of one bank's sheet (or of 未填银行, or 待处理), each account once in the order of its
// first payment, kept compactly: a month of any size should fit beside the rest of the program.
class Lines {
public:
    struct Line {
        quint32 text; // where its account and then its name begin in the texts
        quint32 accountLength, nameLength;
        Money amount;
    };

    // Adds the payment to its account's line, found by the account's number.
    void addToAccount(QByteArrayView account, QByteArrayView name, Money amount)
    {
        if (m_slots.size() < 2 * (m_lines.size() + 1))
            rehash(std::max<std::size_t>(64, 4 * m_lines.size()));
        for (std::size_t slot = slotOf(account);; slot = (slot + 1) % m_slots.size()) {
            const quint32 line = m_slots[slot];
            if (line == 0) {
                m_slots[slot] = quint32(m_lines.size()) + 1;
                add(account, name, amount);
                return;
            }
            if (this->account(m_lines[line - 1]) == account) {
                m_lines[line - 1].amount += amount;
                return;
            }
        }
    }
    // A line of its own.
    void add(QByteArrayView account, QByteArrayView name, Money amount)
    {
        m_lines.push_back({quint32(m_texts.size()), quint32(account.size()), quint32(name.size()), amount});
        m_texts.append(account.data(), account.size());
        m_texts.append(name.data(), name.size());
    }
    const std::vector<Line>& lines() const { return m_lines; }
    QByteArrayView account(const Line& line) const { return QByteArrayView(m_texts).sliced(line.text, line.accountLength); }
    QByteArrayView name(const Line& line) const
    {
        return QByteArrayView(m_texts).sliced(line.text + line.accountLength, line.nameLength);
    }
    Money total() const
    {
        Money sum;
        for (const Line& line : m_lines)
            sum += line.amount;
        return sum;
    }
    // Moves the lines that cannot be paid (zero or less) to `setAside`; the reasons go along.
    void setAsideUnpayable(Lines& setAside, std::vector<bool>& negative)
    {
        Lines kept;
        for (const Line& line : m_lines) {
            if (line.amount > Money()) {
                kept.add(account(line), name(line), line.amount);
            } else {
                setAside.add(account(line), name(line), line.amount);
                negative.push_back(line.amount < Money());
            }
        }
        m_lines = std::move(kept.m_lines);
        m_texts = std::move(kept.m_texts);
        m_slots.clear();
    }

private:
    std::size_t slotOf(QByteArrayView account) const { return qHash(account) % m_slots.size(); }
    void rehash(std::size_t size)
    {
        m_slots.assign(size, 0);
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            std::size_t slot = slotOf(account(m_lines[i]));
            while (m_slots[slot] != 0)
                slot = (slot + 1) % m_slots.size();
            m_slots[slot] = quint32(i) + 1;
        }
    }

    QByteArray m_texts;
    std::vector<Line> m_lines;
    std::vector<quint32> m_slots; // a line's index + 1 by its account's hash; 0: free
};

// Whether a text holds nothing but blanks, as QString::trimmed() sees them.
bool isBlank(QByteArrayView text)
{
    for (const char c : text) {
        if (uchar(c) < 0x80 && c != ' ' && (c < '\t' || c > '\r')) // a visible character of ASCII
            return false;
        if (uchar(c) >= 0xE4 && uchar(c) <= 0xE9) // the lead byte of a Chinese character (U+4000–U+9FFF)
            return false;
    }
    return QString::fromUtf8(text).trimmed().isEmpty();
}

QString bankTemplate(const QString& bank)
{
    const QString file = ProgramHome::path() + u"/xlt/bank/"_s + FileCopy::safeFileName(bank) + u".xltx"_s;
    return QFileInfo(file).isFile() ? file : QString();
}

Workbook::Value text(const QString& t)
{
    return Workbook::Value::text(t);
}

Workbook::Value number(const QString& n)
{
    return Workbook::Value::decimal(n);
}

// A line's number, name, account and amount into the values of its row (which come empty).
void fillLine(const Lines& lines, qsizetype i, std::vector<Workbook::Value>& values)
{
    const Lines::Line& line = lines.lines()[std::size_t(i)];
    char digits[Money::kCharsSize];
    values[0].utf8.append(digits, std::to_chars(digits, digits + sizeof digits, i + 1).ptr - digits);
    values[0].number = true;
    values[1].utf8.append(lines.name(line));
    values[2].utf8.append(lines.account(line));
    values[3].utf8.append(digits, line.amount.toChars(digits) - digits);
    values[3].number = true;
}

// The month's payments and year-end bonuses, each added to its bank's account.
struct MonthByBank {
    std::vector<std::pair<QString, Lines>> banks; // by the bank's name
    Lines unfilled;                               // without a bank or an account
    Lines setAside;                               // zero or less: cannot be paid
    std::vector<bool> negative;                   // of each line set aside: less than zero
    int bonuses = 0;

    // Moves what cannot be paid out of every bank's sheet and total.
    void setAsideUnpayable()
    {
        for (auto& bank : banks)
            bank.second.setAsideUnpayable(setAside, negative);
        unfilled.setAsideUnpayable(setAside, negative);
    }
};

// One pass over the month: each payment added to its bank's account, found by a hash; then the
// month's year-end bonuses to the same accounts, less their tax.
MonthByBank groupByBank(const QString& month)
{
    MonthByBank byBank;
    QHash<QByteArray, std::size_t> bankOf; // by the name's bytes
    auto addLine = [&](QByteArrayView bankName, QByteArrayView account, QByteArrayView name, Money net) {
        if (isBlank(bankName) || isBlank(account)) {
            byBank.unfilled.add(account, name, net);
            return;
        }
        auto bank = bankOf.constFind(QByteArray::fromRawData(bankName.data(), bankName.size()));
        if (bank == bankOf.cend()) {
            bank = bankOf.insert(bankName.toByteArray(), byBank.banks.size());
            byBank.banks.emplace_back(QString::fromUtf8(bankName), Lines());
        }
        byBank.banks[*bank].second.addToAccount(account, name, net);
    };
    PayrollDb::streamPayees(month, [&](const PayrollDb::PayeeRow& p) {
        addLine(p.bank, p.account, p.name, p.net);
    });
    for (const TaxDb::Bonus& b : TaxDb::bonusesOfMonth(PayrollDb::isMonth(month) ? month.toInt() : 0)) {
        addLine(b.bank.toUtf8(), b.account.toUtf8(), b.name.toUtf8(), b.amount - b.tax);
        ++byBank.bonuses;
    }
    std::sort(byBank.banks.begin(), byBank.banks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return byBank;
}

// A bank's sheet (or 未填银行's): its lines under the bank's name, their count and total.
Workbook::ListWorkbook::Sheet bankSheet(const QString& bank, const Lines& lines, const QString& templateFile)
{
    Workbook::ListWorkbook::Sheet sheet;
    sheet.name = bank;
    sheet.templateFile = templateFile;
    sheet.placeholders = {{u"{开户银行}"_s, text(bank)},
                          {u"{笔数}"_s, number(QString::number(lines.lines().size()))},
                          {u"{合计}"_s, number(lines.total().toString())}};
    sheet.fields = {u"{序号}"_s, u"{姓名}"_s, u"{银行帐号}"_s, u"{金额}"_s};
    sheet.lines = qsizetype(lines.lines().size());
    sheet.line = [&lines](qsizetype i, std::vector<Workbook::Value>& values) { fillLine(lines, i, values); };
    return sheet;
}

// 待处理: the lines that cannot be paid, each with its reason.
Workbook::ListWorkbook::Sheet setAsideSheet(const Lines& setAside, const std::vector<bool>& negative)
{
    Workbook::ListWorkbook::Sheet sheet;
    sheet.name = kSetAside;
    sheet.templateSheet = 1;
    sheet.placeholders = {{u"{笔数}"_s, number(QString::number(setAside.lines().size()))},
                          {u"{合计}"_s, number(setAside.total().toString())}};
    sheet.fields = {u"{序号}"_s, u"{姓名}"_s, u"{银行帐号}"_s, u"{金额}"_s, u"{原因}"_s};
    sheet.lines = qsizetype(setAside.lines().size());
    sheet.line = [&setAside, &negative](qsizetype i, std::vector<Workbook::Value>& values) {
        fillLine(setAside, i, values);
        values[4] = text(negative[std::size_t(i)] ? u"实发工资为负数"_s : u"实发工资为零"_s);
    };
    return sheet;
}

} // namespace

QString baseName(const QString& month)
{
    return u"代发工资清单 "_s + month;
}

QString bonusNotice(const Result& result)
{
    if (result.bonuses == 0)
        return {};
    return u"各帐号的金额含本月全年一次性奖金 %1 笔（扣除其代扣税后的金额）。"_s.arg(result.bonuses);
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
    MonthByBank byBank = groupByBank(month);
    byBank.setAsideUnpayable();

    Workbook::ListWorkbook book(u"dfqd.xltx"_s);
    book.setPlaceholder(u"{公司名称}"_s, text(OrganisationDb::companyName()));
    book.setPlaceholder(u"{导出时间}"_s, text(now.toString(u"yyyy-MM-dd hh:mm"_s)));
    book.setPlaceholder(u"{月度}"_s, text(month));
    Result result;
    result.bonuses = byBank.bonuses;
    for (const auto& [bank, lines] : byBank.banks) {
        if (lines.lines().empty())
            continue;
        book.addSheet(bankSheet(bank, lines, bankTemplate(bank)));
        result.accounts += int(lines.lines().size());
    }
    if (!byBank.unfilled.lines().empty() || result.accounts == 0)
        book.addSheet(bankSheet(kNoBank, byBank.unfilled, {}));
    result.unfilled = int(byBank.unfilled.lines().size());
    if (!byBank.setAside.lines().empty()) {
        book.addSheet(setAsideSheet(byBank.setAside, byBank.negative));
        result.setAside = int(byBank.setAside.lines().size());
    }
    book.saveAs(path);
    AuditLog::recordExport(baseName(month), path,
                           u"%1 个帐号，未填银行 %2 条，待处理 %3 个帐号"_s.arg(result.accounts).arg(result.unfilled).arg(
                               result.setAside));
    return result;
}

} // namespace BankListExport
