/*
 * Turns a sheet from outside into rows of typed cells and converts single cells to text, dates and
 * amounts, refusing what a column cannot take with a ReadError naming the cell. The constructor
 * checks the file and chooses by its first bytes: a zip package goes to XlsxWorkbook, and a
 * compound file is refused with its reason. Anything else is read as CSV, but only under a .csv or
 * .txt name. findHeading() consumes rows down to the heading row and hands its headings to the
 * source. readRow() then yields each later row that holds anything, with every cell's row, column
 * and heading set for refusals. A sibling reader shares the XlsxWorkbook.
 */
#include "export/SheetReader.h"

#include "core/archive/ArchiveText.h"
#include "export/CsvSource.h"
#include "export/WorkbookTemplate.h"
#include "export/XlsxWorkbook.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

using namespace Qt::StringLiterals;

namespace Workbook {
namespace {

// Spreadsheet programs keep 15 significant digits; a number past them has lost the rest.
constexpr int kDigitsKept = 15;

// Whether a number as written holds more digits than a spreadsheet keeps: more than 15
// significant ones, or an integer part of more than 15 digits (1.10101E+17 has 18).
bool lostDigits(QStringView raw)
{
    QStringView mantissa = raw;
    int exponent = 0;
    const qsizetype e = raw.indexOf(u'e', 0, Qt::CaseInsensitive);
    if (e >= 0) {
        exponent = raw.mid(e + 1).toInt();
        mantissa = raw.left(e);
    }
    if (mantissa.startsWith(u'-') || mantissa.startsWith(u'+'))
        mantissa = mantissa.mid(1);
    const qsizetype point = mantissa.indexOf(u'.');
    const QString digits = point < 0 ? mantissa.toString() : mantissa.left(point) + mantissa.mid(point + 1);
    qsizetype first = 0;
    while (first < digits.size() && digits.at(first) == u'0')
        ++first;
    qsizetype last = digits.size();
    // Trailing zeros are not significant but still count in the integer part: 1230000000000000000
    // has 3 significant and 19 integer digits.
    while (last > first && digits.at(last - 1) == u'0')
        --last;
    // Leading zeros count as neither integer nor significant digits. For 1.10101E+17: mantissa
    // 1.10101, point at 1, digits 110101, exponent 17, so 1 + 17 - 0 = 18 integer digits, past 15.
    const qsizetype integerDigits = (point < 0 ? mantissa.size() : point) + exponent - first;
    return integerDigits > kDigitsKept || last - first > kDigitsKept;
}

// Text that is a number written with an exponent: what a spreadsheet shows for a long number
// that lost its digits, pasted or saved as CSV.
bool looksLikeLostNumber(const QString& text)
{
    // Most texts are no number at all: a glance at the first character and for an exponent first.
    if (text.isEmpty() || !(text.front().isDigit() || text.front() == u'+' || text.front() == u'-') ||
        !text.contains(u'E', Qt::CaseInsensitive))
        return false;
    // Compiled once; needs digits before the exponent, so 1.1E+17 matches and 12E3x does not.
    static const QRegularExpression form(uR"(^[+-]?\d+(\.\d+)?[Ee][+-]?\d+$)"_s);
    return form.match(text).hasMatch();
}

// "2007-01-09" as a date; invalid for any other form (and for a day that never was).
QDate plainIsoDate(QStringView text)
{
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return {};
    int parts[3] = {0, 0, 0};
    const std::pair<int, int> spans[3] = {{0, 4}, {5, 2}, {8, 2}};
    for (int p = 0; p < 3; ++p)
        for (int i = spans[p].first; i < spans[p].first + spans[p].second; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return {};
            parts[p] = parts[p] * 10 + (c - u'0');
        }
    // Digits out of range, such as 2007-02-30, make an invalid QDate, whose year() is 0.
    const QDate date(parts[0], parts[1], parts[2]);
    return date.year() > 0 ? date : QDate();
}

QString numberText(const QString& raw)
{
    // Past 15 digits as a spreadsheet shows such a number in its cell: 1.10105E+17.
    const double value = raw.toDouble();
    // Numbers of 1e15 or more take six significant digits with an exponent, e.g.
    // 110105000000000000 as 1.10105E+17; smaller ones keep up to 15 and drop trailing zeros.
    return std::abs(value) >= 1e15 ? QString::number(value, 'G', 6) : QString::number(value, 'g', kDigitsKept);
}

// A number to the cent as a sheet shows it: from its 15 significant digits, halves away from zero.
Money centsOf(double value)
{
    // Below 1e-4, 'g' would write an exponent (1e-05) that the digit parsing below cannot read;
    // such amounts round to 0 cents anyway.
    if (std::abs(value) < 1e-4)
        return Money::fromCents(0);
    const QString digits = QString::number(std::abs(value), 'g', kDigitsKept);
    const qsizetype point = digits.indexOf(u'.');
    const QString fraction = (point < 0 ? QString() : digits.mid(point + 1)) + u"000"_s;
    qint64 cents = QStringView(digits).left(point < 0 ? digits.size() : point).toLongLong() * 100 +
                   QStringView(fraction).left(2).toInt();
    // The third fraction digit rounds: 2.675 prints from its 15 digits as 2.675, giving 267 cents
    // plus one, 268; a negative value gets the same cents negated.
    if (fraction.at(2) >= u'5')
        ++cents;
    return Money::fromCents(value < 0 ? -cents : cents);
}

QString errorReason(const QString& code)
{
    // An empty code marks a formula whose result was never stored.
    return code.isEmpty() ? u"公式没有计算结果，请在电子表格程序中打开并保存后再导入。"_s
                          : u"单元格是错误值 %1。"_s.arg(code);
}

// A compound file is either a workbook with a password to open it (its package encrypted in a
// stream named EncryptedPackage) or an old .xls workbook.
[[noreturn]] void refuseCompoundFile(QFile& file, const QString& fileName)
{
    QByteArray marker;
    for (const char c : QByteArrayView("EncryptedPackage"))
        marker.append(c).append('\0'); // stream names are UTF-16LE
    // Read in 1 MiB chunks, keeping the last marker.size() - 1 bytes so a marker split between two
    // chunks is still found; without a marker the file is taken for an old .xls.
    QByteArray tail;
    for (QByteArray chunk = file.read(1 << 20); !chunk.isEmpty(); chunk = file.read(1 << 20)) {
        const QByteArray window = tail + chunk;
        if (window.contains(marker))
            throw ReadError(u"工作簿“%1”设有打开密码（已加密），无法读取。请在电子表格程序中取消密码，另存为 .xlsx 后再导入。"_s
                                .arg(fileName));
        tail = window.right(marker.size() - 1);
    }
    throw ReadError(u"“%1”是旧版 Excel 工作簿（.xls），请在电子表格程序中另存为 .xlsx 后再导入。"_s.arg(fileName));
}

QString dateForms()
{
    return u"日期（可写作 2007-01-09、2007/1/9、2007年1月9日 或 20070109）"_s;
}

[[noreturn]] void refuseAsNot(const SheetCell& cell, const QString& what)
{
    cell.refuse(u"“%1”不是%2。"_s.arg(cell.text().trimmed(), what));
}

[[noreturn]] void refuseBeyondCeiling(const SheetCell& cell)
{
    cell.refuse(u"金额 %1 超出范围：每项金额不能超过 ¥1,000,000,000.00。"_s.arg(cell.text().trimmed()));
}

} // namespace

// ---- cells ----

QString SheetCell::text() const
{
    switch (kind) {
    case CellKind::Number:
        return numberText(raw);
    case CellKind::Boolean:
        // Booleans are stored as 1 or 0, or as the word true in any case.
        return raw == u"1"_s || raw.compare(u"true"_s, Qt::CaseInsensitive) == 0 ? u"TRUE"_s : u"FALSE"_s;
    case CellKind::Date:
        // A date cell without a valid day, such as serial 60, shows its stored serial.
        return date.isValid() ? date.toString(u"yyyy-MM-dd"_s) : raw;
    default:
        return raw;
    }
}

QString SheetCell::asText() const
{
    const QString shown = text().trimmed();
    if (kind == CellKind::Error)
        refuse(errorReason(raw));
    // Judged on what the sheet stores: a number cell by its written digits (110101199001011234 has
    // 18), and a text cell only when it reads like an exponent form. Digits stored as text pass.
    if ((kind == CellKind::Number && lostDigits(raw)) || (kind == CellKind::Text && looksLikeLostNumber(shown)))
        refuse(u"数字 %1 已丢失位数（电子表格只保留 15 位有效数字），此列必须以文本格式保存：请把该列设为文本格式后重新输入。"_s
                   .arg(shown));
    return shown;
}

QDate SheetCell::asDate() const
{
    switch (kind) {
    case CellKind::Empty:
        return {};
    case CellKind::Date:
        if (date.isValid())
            return date;
        // floor() makes serial 60 with a time of day (60.5) get the same message.
        if (std::floor(raw.toDouble()) == 60)
            refuse(u"日期序号 60 表示 1900-02-29，这一天并不存在。"_s);
        refuseAsNot(*this, dateForms());
    // refuse() and refuseAsNot() never return, so no case falls into the next.
    case CellKind::Number: {
        // A day typed as digits (20070109), or a date serial in a column without a date format.
        const QString typed = ArchiveText::normaliseDate(raw);
        if (!typed.isEmpty())
            return QDate::fromString(typed, Qt::ISODate);
        // A serial below 1 names no day, so 0 and negative numbers are refused.
        if (date.isValid() && raw.toDouble() >= 1)
            return date;
        refuseAsNot(*this, dateForms());
    }
    case CellKind::Text: {
        // The form the exports write (yyyy-MM-dd), read without the general forms' patterns.
        if (const QDate plain = plainIsoDate(raw); plain.isValid())
            return plain;
        // A date written with its time of day ("2007-01-09 00:00:00") names the day.
        static const QRegularExpression time(uR"([ T]\d{1,2}:\d{2}(:\d{2}(\.\d+)?)?$)"_s);
        // E.g. 2007-01-09 00:00:00 or 2007/1/9T8:30 lose their time before normalising.
        QString typed = raw.trimmed();
        typed.remove(time);
        const QString normalised = ArchiveText::normaliseDate(typed);
        if (normalised.isEmpty())
            refuseAsNot(*this, dateForms());
        return QDate::fromString(normalised, Qt::ISODate);
    }
    default:
        refuseAsNot(*this, dateForms());
    }
}

std::optional<Money> SheetCell::asMoney() const
{
    switch (kind) {
    case CellKind::Empty:
        return std::nullopt;
    case CellKind::Number: {
        const double value = raw.toDouble();
        // The ceiling is checked before rounding, so a value past it never becomes cents.
        if (std::abs(value) * 100 > double(Money::kCeilingCents))
            refuseBeyondCeiling(*this);
        return centsOf(value);
    }
    case CellKind::Text: {
        QString typed = raw.trimmed();
        // One leading ¥ (half or full width) and one trailing 元 are dropped: ¥1,234.50元 is parsed
        // as 1,234.50.
        if (typed.startsWith(u'¥') || typed.startsWith(u'￥'))
            typed.remove(0, 1);
        if (typed.endsWith(u'元'))
            typed.chop(1);
        const std::optional<Money> amount = Money::parse(typed);
        if (amount)
            return amount;
        // When Money::parse gives nothing but the text is a number once commas go, a value past
        // the ceiling is refused as such rather than as no amount.
        bool number = false;
        const double value = QString(typed).remove(u',').toDouble(&number);
        if (number && std::abs(value) * 100 > double(Money::kCeilingCents))
            refuseBeyondCeiling(*this);
        refuseAsNot(*this, u"金额"_s);
    }
    case CellKind::Error:
        refuse(errorReason(raw));
    default:
        refuseAsNot(*this, u"金额"_s);
    }
}

QString SheetCell::place() const
{
    return heading.isEmpty() ? u" %1 列"_s.arg(columnName(column)) : u"“%1”"_s.arg(heading);
}

void SheetCell::refuse(const QString& reason) const
{
    throw ReadError(row, heading, place(), reason);
}

const SheetCell& SheetRow::cell(int column) const
{
    static const SheetCell empty;
    // A static empty cell answers past the row's end, so the returned reference stays valid.
    return column >= 1 && std::size_t(column) <= cells.size() ? cells[std::size_t(column - 1)] : empty;
}

// ---- the reader ----

SheetReader::SheetReader(const QString& path, const QString& sheetName, const ReadLimits& limits)
    : m_fileName(QFileInfo(path).fileName())
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReadError(u"无法打开文件“%1”（%2）。"_s.arg(m_fileName, file.errorString()));
    if (file.size() == 0)
        throw ReadError(u"“%1”是空文件。"_s.arg(m_fileName));
    // The size in the message is rounded up to whole MB: 256 MB and one byte shows as 257.
    if (file.size() > limits.fileBytes)
        throw ReadError(u"文件“%1”太大（%2 MB），最多可读取 %3 MB。"_s.arg(m_fileName)
                            .arg((file.size() + (1 << 20) - 1) >> 20)
                            .arg(limits.fileBytes >> 20));
    // peek() leaves the position at the start, so refuseCompoundFile() reads the whole file.
    const QByteArray magic = file.peek(8);
    if (magic.startsWith("PK")) {
        m_workbook = std::make_shared<XlsxWorkbook>(path, m_fileName, limits);
        openSource(sheetName);
        return;
    }
    // The compound-file signature: an encrypted workbook or an .xls, both refused.
    if (magic == QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        refuseCompoundFile(file, m_fileName);
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != u"csv"_s && suffix != u"txt"_s)
        throw ReadError(u"“%1”不是 Excel 工作簿（.xlsx），也不是 CSV 文件，无法读取。"_s.arg(m_fileName));
    m_source = std::make_unique<CsvSource>(path, m_fileName, limits);
    // A CSV file holds one sheet; a named sheet must match its name in any case.
    if (!sheetName.isEmpty() && sheetName.compare(m_source->sheetName(), Qt::CaseInsensitive) != 0)
        throw ReadError(u"“%1”是 CSV 文件，其中没有名为“%2”的工作表。"_s.arg(m_fileName, sheetName));
}

SheetReader::SheetReader(const SheetReader& sibling, const QString& sheetName)
    : m_fileName(sibling.m_fileName), m_workbook(sibling.m_workbook)
{
    // A CSV reader holds no workbook, so there is no other sheet to open.
    if (!m_workbook)
        throw ReadError(u"“%1”是 CSV 文件，其中没有名为“%2”的工作表。"_s.arg(m_fileName, sheetName));
    openSource(sheetName);
}

SheetReader::~SheetReader() = default;

void SheetReader::openSource(const QString& sheetName)
{
    m_source = m_workbook->openSheet(sheetName);
}

QStringList SheetReader::sheetNames() const
{
    return m_workbook ? m_workbook->sheetNames() : QStringList{m_source->sheetName()};
}

QString SheetReader::sheetName() const
{
    return m_source->sheetName();
}

QString SheetReader::headingKey(const QString& text)
{
    QString key;
    key.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Full-width forms U+FF01 to U+FF5E move down to U+0021 to U+007E, so ＩＤ equals ID; blanks
        // are dropped and case folded, so 身份证 号 matches 身份证号.
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFF01 + 0x21));
        if (!c.isSpace())
            key += c;
    }
    return key.toCaseFolded();
}

void SheetReader::findHeading(const QStringList& expected, int searchRows)
{
    QStringList wanted;
    for (const QString& heading : expected)
        wanted << headingKey(heading);
    int looked = 0;
    int closestRow = 0;
    // Starting from every heading missing, a row becomes closest only by holding at least one; on
    // a tie the earlier row stays.
    QStringList closestMissing = expected;
    SheetRow& row = m_scratch;
    while (looked < searchRows && m_source->nextRow(row)) {
        if (std::all_of(row.cells.begin(), row.cells.end(), [](const SheetCell& c) { return c.isEmpty(); }))
            continue;
        ++looked;
        QSet<QString> present;
        for (const SheetCell& cell : row.cells)
            present.insert(headingKey(cell.text()));
        QStringList missing;
        for (qsizetype i = 0; i < wanted.size(); ++i)
            if (!present.contains(wanted.at(i)))
                missing << expected.at(i);
        // With nothing expected, the first row holding anything is taken. Headings are kept
        // trimmed and given to the source before any readRow().
        if (missing.isEmpty()) {
            m_headings.clear();
            for (const SheetCell& cell : row.cells)
                m_headings << cell.text().trimmed();
            m_headingRow = row.number;
            m_source->setHeadings(m_headings);
            return;
        }
        if (missing.size() < closestMissing.size()) {
            closestRow = row.number;
            closestMissing = missing;
        }
    }
    if (looked == 0)
        throw ReadError(u"工作表“%1”是空的。"_s.arg(m_source->sheetName()));
    QString names;
    for (const QString& heading : std::as_const(closestMissing))
        names += u"“%1”"_s.arg(heading);
    // E.g. expecting 编号 and 姓名, a row 2 holding only 姓名 is named with “编号” missing; when no row
    // held any, the message gives how many rows were searched.
    if (closestRow > 0)
        throw ReadError(u"工作表“%1”中找不到标题行：最接近的第 %2 行缺少%3。"_s.arg(m_source->sheetName())
                            .arg(closestRow)
                            .arg(names));
    throw ReadError(u"工作表“%1”中找不到标题行：前 %2 行中没有一行含有%3。"_s.arg(m_source->sheetName()).arg(looked).arg(names));
}

int SheetReader::columnOf(const QString& heading) const
{
    const QString key = headingKey(heading);
    // The first matching column from the left wins; 0 tells callers the heading is absent.
    for (qsizetype i = 0; i < m_headings.size(); ++i)
        if (headingKey(m_headings.at(i)) == key)
            return int(i) + 1;
    return 0;
}

bool SheetReader::readRow(SheetRow& row)
{
    while (m_source->nextRow(row)) {
        // Rows with nothing in them (formatted, or left between blocks) are passed over.
        if (std::all_of(row.cells.begin(), row.cells.end(), [](const SheetCell& c) { return c.isEmpty(); }))
            continue;
        // Short rows are padded to the heading count, so every headed column has a cell carrying
        // its row and heading for refusals.
        if (row.cells.size() < std::size_t(m_headings.size()))
            row.cells.resize(std::size_t(m_headings.size()));
        static const QString none;
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            SheetCell& cell = row.cells[i];
            cell.row = row.number;
            cell.column = int(i) + 1;
            // Cells past the last heading get an empty heading, so their place is given by column
            // letters.
            const QString& heading = qsizetype(i) < m_headings.size() ? m_headings.at(qsizetype(i)) : none;
            if (!cell.heading.isSharedWith(heading)) // mostly it is: the same cell of the row before
                cell.heading = heading;
        }
        return true;
    }
    return false;
}

} // namespace Workbook
