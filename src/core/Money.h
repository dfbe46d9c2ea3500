#pragma once

#include <QString>

#include <compare>
#include <optional>

// An amount of money in whole cents. Amounts are stored, summed and exported as cents, so no
// binary-floating error ever reaches a figure the operator sees.
class Money {
public:
    constexpr Money() = default;
    static constexpr Money fromCents(qint64 cents) { return Money(cents); }

    // Accepts "12", "12.3", "12.34", "-5.00", "+1", " 3 ", "1,234.50"; rejects more than two decimals,
    // letters and empty text.
    static std::optional<Money> parse(const QString& text);

    constexpr qint64 cents() const { return m_cents; }
    // "0.00" form: "1234.50", "-0.05".
    QString toString() const;
    // The Chinese currency form: "¥1,234.50", "-¥1,234.50" (a minus sign, never parentheses).
    QString toCurrency() const;

    constexpr Money operator+(Money other) const { return Money(m_cents + other.m_cents); }
    constexpr Money operator-(Money other) const { return Money(m_cents - other.m_cents); }
    constexpr Money operator-() const { return Money(-m_cents); }
    Money& operator+=(Money other)
    {
        m_cents += other.m_cents;
        return *this;
    }
    Money& operator-=(Money other)
    {
        m_cents -= other.m_cents;
        return *this;
    }
    constexpr auto operator<=>(const Money&) const = default;

private:
    constexpr explicit Money(qint64 cents) : m_cents(cents) {}
    qint64 m_cents = 0;
};
