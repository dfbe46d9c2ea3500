/*
 * Keeps money as a whole number of cents in a qint64 and turns it to and from text. Parsing reads
 * decimal text straight into cents, so no floating-point value is involved. Sums and differences
 * use checked arithmetic and throw AmountOutOfRange rather than wrap around. Single items are
 * checked against the ceiling of one billion yuan, and the output functions write either plain
 * "0.00" text or the grouped currency form.
 */
#include "core/Money.h"

#include <charconv>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void sumOutOfRange()
{
    throw AmountOutOfRange(u"金额合计超出可以计算的范围，请检查各项金额（每项不能超过 ¥1,000,000,000.00）。"_s);
}

// Digits with thousands separators: 1234567 → "1,234,567".
QString grouped(quint64 whole)
{
    QString text = QString::number(whole);
    // Commas go in every three digits from the right: "1234567" gets one at 4 → "1234,567", then
    // one at 1 → "1,234,567", then i = −2 stops.
    for (qsizetype i = text.size() - 3; i > 0; i -= 3)
        text.insert(i, u',');
    return text;
}

} // namespace

Money Money::checkedItem(qint64 cents, const QString& what)
{
    const Money amount(cents);
    if (!amount.withinCeiling())
        throw AmountOutOfRange(u"“%1”的金额 %2 超出范围：每项金额不能超过 ¥1,000,000,000.00。"_s.arg(what, amount.toCurrency()));
    return amount;
}

Money Money::operator+(Money other) const
{
    qint64 sum = 0;
    // The compiler builtin reports a qint64 overflow instead of wrapping, so an oversized sum
    // throws.
    if (__builtin_add_overflow(m_cents, other.m_cents, &sum))
        sumOutOfRange();
    return Money(sum);
}

Money Money::operator-(Money other) const
{
    qint64 difference = 0;
    if (__builtin_sub_overflow(m_cents, other.m_cents, &difference))
        sumOutOfRange();
    return Money(difference);
}

std::optional<Money> Money::parse(const QString& input)
{
    QString text = input.trimmed();
    // Commas are dropped anywhere, so "1,23" reads as 123; only the digit checks below follow.
    text.remove(u',');
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (text.front() == u'-' || text.front() == u'+') {
        negative = text.front() == u'-';
        text.remove(0, 1);
    }
    const qsizetype dot = text.indexOf(u'.');
    const QString whole = dot < 0 ? text : text.left(dot);
    QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    // Eleven digits read exactly; the ceiling has ten.
    if ((whole.isEmpty() && fraction.isEmpty()) || fraction.size() > 2 || whole.size() > 11)
        return std::nullopt;
    auto allDigits = [](const QString& s) {
        for (const QChar c : s)
            if (c < u'0' || c > u'9')
                return false;
        return true;
    };
    if (!allDigits(whole) || !allDigits(fraction))
        return std::nullopt;
    while (fraction.size() < 2)
        fraction += u'0';
    // Trace for " -1,234.5 ": trimmed and comma-free "-1234.5", the sign is taken, whole "1234",
    // fraction "5" padded to "50", cents 123450, and the result is −123450.
    const qint64 cents = (whole.isEmpty() ? 0 : whole.toLongLong()) * 100 + fraction.toLongLong();
    const Money amount(negative ? -cents : cents);
    if (!amount.withinCeiling())
        return std::nullopt;
    return amount;
}

QString Money::toCurrency() const
{
    // The magnitude as unsigned, so even the most negative value has one.
    const quint64 magnitude = m_cents < 0 ? 0 - quint64(m_cents) : quint64(m_cents);
    // Example: −123450 cents gives magnitude 123450, then "-¥" + "1,234" + "." + "50".
    return (m_cents < 0 ? u"-¥"_s : u"¥"_s) + grouped(magnitude / 100) + u'.' +
           QString::number(magnitude % 100).rightJustified(2, u'0');
}

QString Money::toString() const
{
    char text[kCharsSize];
    return QString::fromLatin1(text, toChars(text) - text);
}

char* Money::toChars(char* out) const
{
    const quint64 magnitude = m_cents < 0 ? 0 - quint64(m_cents) : quint64(m_cents);
    if (m_cents < 0)
        *out++ = '-';
    // The whole part is at most 18 digits, so sign, digits, dot and two decimals fit in
    // kCharsSize; −5 cents gives "-", "0", ".", "0", "5" → "-0.05".
    out = std::to_chars(out, out + 20, magnitude / 100).ptr;
    *out++ = '.';
    *out++ = char('0' + magnitude % 100 / 10);
    *out++ = char('0' + magnitude % 10);
    return out;
}
