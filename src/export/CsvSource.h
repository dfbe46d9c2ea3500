#pragma once

#include "export/SheetSource.h"

#include <QFile>
#include <QStringDecoder>

// A CSV file as one sheet of text cells. Its encoding is UTF-8 when every byte of it is valid
// UTF-8 (a BOM or not), UTF-16 when it starts with that BOM, and GB18030 otherwise. Fields are
// separated by commas (or tabs or semicolons, when more of the first lines hold those) and may be quoted,
// holding separators, doubled quotes and line breaks. For the sheet reader only.
namespace Workbook {

class CsvSource final : public SheetSource {
public:
    // Throws ReadError.
    CsvSource(const QString& path, const QString& fileName, const ReadLimits& limits);
    QString sheetName() const override { return m_sheetName; }
    bool nextRow(SheetRow& row) override;

private:
    // The next character, or false at the end of the file.
    bool nextChar(QChar& c);
    bool peekIs(QChar c);
    void fill();
    [[noreturn]] void unreadable() const;

    QString m_fileName;
    QString m_sheetName;
    qint64 m_maxChars;
    QFile m_file;
    QStringDecoder m_decoder;
    QString m_text;
    qsizetype m_position = 0;
    bool m_fileEnded = false;
    QChar m_separator = u',';
    int m_record = 0;
};

} // namespace Workbook
