#include "core/Money.h"

#include <limits>

using namespace Qt::StringLiterals;

std::optional<Money> Money::parse(const QString& input)
{
    QString text = input.trimmed();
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
    if ((whole.isEmpty() && fraction.isEmpty()) || fraction.size() > 2 || whole.size() > 15)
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
    const qint64 cents = (whole.isEmpty() ? 0 : whole.toLongLong()) * 100 + fraction.toLongLong();
    return Money(negative ? -cents : cents);
}

QString Money::toCurrency() const
{
    const qint64 magnitude = m_cents < 0 ? -m_cents : m_cents;
    QString whole = QString::number(magnitude / 100);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, u',');
    return (m_cents < 0 ? u"-¥"_s : u"¥"_s) + whole + u'.' + QString::number(magnitude % 100).rightJustified(2, u'0');
}

QString Money::toString() const
{
    const qint64 magnitude = m_cents < 0 ? -m_cents : m_cents;
    return (m_cents < 0 ? u"-"_s : QString()) + QString::number(magnitude / 100) + u'.' +
           QString::number(magnitude % 100).rightJustified(2, u'0');
}
