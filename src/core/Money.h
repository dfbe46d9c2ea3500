#pragma once

#include "core/AppError.h"

#include <QString>

#include <compare>
#include <optional>

// An amount that cannot be taken or computed: beyond the ceiling of a single amount, or a sum that
// would not fit. Nothing is written and no figure is shown when it is thrown.
class AmountOutOfRange : public AppError {
public:
    using AppError::AppError;
};

// An amount of money in whole cents. Amounts are stored, summed and exported as cents, so no
// binary-floating error ever reaches a figure the operator sees.
class Money {
public:
    // The largest single amount (one salary item, a deduction, a tax) either way: one billion yuan.
    // No wage comes near it, and sums of it over every employee and month stay far inside 64 bits.
    static constexpr qint64 kCeilingCents = 100'000'000'000;

    constexpr Money() = default;
    static constexpr Money fromCents(qint64 cents) { return Money(cents); }
    // The amount, or AmountOutOfRange naming `what` ("岗位工资") when it is beyond the ceiling.
    static Money checkedItem(qint64 cents, const QString& what);

    // Accepts "12", "12.3", "12.34", "-5.00", "+1", " 3 ", "1,234.50"; rejects more than two decimals,
    // letters, empty text and amounts beyond the ceiling.
    static std::optional<Money> parse(const QString& text);

    constexpr qint64 cents() const { return m_cents; }
    constexpr bool withinCeiling() const { return m_cents >= -kCeilingCents && m_cents <= kCeilingCents; }
    // "0.00" form: "1234.50", "-0.05".
    QString toString() const;
    // The same written at `out`, which has room for kCharsSize bytes; returns its end.
    static constexpr int kCharsSize = 24;
    char* toChars(char* out) const;
    // The Chinese currency form: "¥1,234.50", "-¥1,234.50" (a minus sign, never parentheses).
    QString toCurrency() const;

    // Sums never wrap around: one that does not fit throws AmountOutOfRange.
    Money operator+(Money other) const;
    Money operator-(Money other) const;
    Money operator-() const { return Money() - *this; }
    Money& operator+=(Money other) { return *this = *this + other; }
    Money& operator-=(Money other) { return *this = *this - other; }
    constexpr auto operator<=>(const Money&) const = default;

private:
    constexpr explicit Money(qint64 cents) : m_cents(cents) {}
    qint64 m_cents = 0;
};
