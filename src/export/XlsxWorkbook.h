#pragma once

#include "export/SheetSource.h"
#include "export/ZipReader.h"

#include <QList>

#include <vector>

// An .xlsx workbook from outside: its worksheets found through the workbook and its
// relationships, its shared strings (read once, within a limit) and which cell styles show dates.
// For the sheet reader only.
namespace Workbook {

class XlsxWorkbook final : public std::enable_shared_from_this<XlsxWorkbook> {
    Q_DISABLE_COPY_MOVE(XlsxWorkbook)
public:
    // Throws ReadError.
    XlsxWorkbook(const QString& path, const QString& fileName, const ReadLimits& limits);
    ~XlsxWorkbook();

    QStringList sheetNames() const;
    // The named worksheet (any case), or the first visible one; throws ReadError when there is none.
    std::unique_ptr<SheetSource> openSheet(const QString& name);

    const ZipReader& zip() const { return m_zip; }
    bool dates1904() const { return m_dates1904; }
    bool isDateStyle(int style) const
    {
        return style >= 0 && std::size_t(style) < m_dateStyles.size() && m_dateStyles[std::size_t(style)];
    }
    std::size_t sharedCount() const { return m_sharedEnds.size(); }
    QString shared(std::size_t index) const;

private:
    struct Sheet {
        QString name;
        QString part;
        bool hidden = false;
    };
    void readSharedStrings(const QString& part);
    void readStyles(const QString& part);

    ZipReader m_zip;
    QList<Sheet> m_sheets;
    bool m_dates1904 = false;
    std::vector<bool> m_dateStyles;   // by cell style (xf) index
    QString m_sharedText;             // every shared string, one after another
    std::vector<qsizetype> m_sharedEnds;
};

} // namespace Workbook
