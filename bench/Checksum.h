#pragma once

#include "core/Money.h"

#include <QByteArrayView>
#include <QString>

#include <vector>

// The cells of a list or a sheet in order, as the operator sees them: texts, and amounts as
// numbers. Two checksums agree when every cell of every row agrees; where they do not, the first
// row that differs is named.
class Checksum final {
public:
    void text(QByteArrayView utf8);
    void text(const QByteArray& utf8) { text(QByteArrayView(utf8)); }
    void text(const QString& text) { this->text(QByteArrayView(text.toUtf8())); }
    // A number cell holding an amount (or a count, in whole units).
    void number(Money amount);
    // A cell that should hold a number but does not: it agrees with nothing.
    void notANumber(const QString& found);
    void endRow();

    qsizetype rows() const { return qsizetype(m_rows.size()); }
    qint64 cells() const { return m_cells; }
    // Empty when both hold the same cells; otherwise what differs.
    QString differenceFrom(const Checksum& expected) const;

private:
    void add(char tag, QByteArrayView bytes);

    quint64 m_row = kOffset;
    std::vector<quint64> m_rows; // one hash per row
    qint64 m_cells = 0;
    static constexpr quint64 kOffset = 14695981039346656037ULL;
};
