#include "Checksum.h"

using namespace Qt::StringLiterals;

void Checksum::add(char tag, QByteArrayView bytes)
{
    // FNV-1a over a tag, the bytes and an end mark no UTF-8 text holds.
    constexpr quint64 kPrime = 1099511628211ULL;
    auto mix = [this](uchar byte) { m_row = (m_row ^ byte) * kPrime; };
    mix(uchar(tag));
    for (const char c : bytes)
        mix(uchar(c));
    mix(0xff);
    ++m_cells;
}

void Checksum::text(QByteArrayView utf8)
{
    // An empty text and an empty cell are the same to the operator.
    add(utf8.isEmpty() ? 'E' : 'T', utf8);
}

void Checksum::number(Money amount)
{
    const qint64 cents = amount.cents();
    add('N', QByteArrayView(reinterpret_cast<const char*>(&cents), sizeof cents));
}

void Checksum::notANumber(const QString& found)
{
    add('?', found.toUtf8());
}

void Checksum::endRow()
{
    m_rows.push_back(m_row);
    m_row = kOffset;
}

QString Checksum::differenceFrom(const Checksum& expected) const
{
    const std::size_t common = std::min(m_rows.size(), expected.m_rows.size());
    for (std::size_t row = 0; row < common; ++row)
        if (m_rows[row] != expected.m_rows[row])
            return u"row %1 of %2 differs"_s.arg(row + 1).arg(expected.m_rows.size());
    if (m_rows.size() != expected.m_rows.size())
        return u"%1 rows against %2"_s.arg(m_rows.size()).arg(expected.m_rows.size());
    if (m_cells != expected.m_cells)
        return u"%1 cells against %2"_s.arg(m_cells).arg(expected.m_cells);
    return {};
}
