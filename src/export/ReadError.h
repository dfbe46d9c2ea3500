#pragma once

#include "core/AppError.h"

#include <QtGlobal>

// Reading workbooks and CSV files that come from outside: how it fails and what it may take.
namespace Workbook {

// A file or cell that cannot be read. A cell's refusal knows its row and heading, so a list of
// refused rows can show the reason on its own.
class ReadError : public AppError {
public:
    explicit ReadError(const QString& message) : AppError(message) {}
    // "第 5 行“身份证号”：reason"; `place` is the heading, or the column's letters where it has none.
    ReadError(int row, const QString& heading, const QString& place, const QString& reason);

    int row() const { return m_row; }              // 0 when the refusal concerns no row
    const QString& heading() const { return m_heading; }
    const QString& reason() const { return m_reason; } // the message without its place

private:
    int m_row = 0;
    QString m_heading;
    QString m_reason;
};

// What one file may take. A hostile file is refused before it costs more than this.
struct ReadLimits {
    qint64 fileBytes = qint64(256) << 20;       // the file as it lies on disk
    qint64 partBytes = qint64(1) << 30;         // one part of a workbook, inflated
    qint64 ratioFromBytes = qint64(1) << 20;    // parts inflated past this are judged by their ratio too
    int inflateRatio = 200;                     // inflated bytes for each compressed byte
    qint64 sharedTextChars = qint64(64) << 20;  // all shared strings of a workbook together
    qint64 cellChars = qint64(1) << 20;         // one cell's text
};

} // namespace Workbook
