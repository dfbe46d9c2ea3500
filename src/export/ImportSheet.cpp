/*
 * Holds what sheet imports share: finding the heading row, where the refused rows go, and a blank
 * template to fill. writeRefused rereads the source one sheet at a time and copies each refused
 * row into a workbook made from wdr.xltx, whose list row has 120 numbered fields. Each line is
 * produced by the sheet's callback, which advances that sheet's reader.
 */
#include "export/ImportSheet.h"

#include "export/ListWorkbook.h"
#include "export/WorkbookTemplate.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace ImportSheet {

QStringList headingsToFind(const QString& path, const QString& sheetName, const QStringList& expected)
{
    Workbook::SheetReader probe(path, sheetName);
    try {
        probe.findHeading(expected);
    } catch (const Workbook::ReadError& e) {
        // A ReadError with a row means a cell failed to read. Row 0 means no row held all of
        // `expected`.
        if (e.row() > 0)
            throw; // a cell that cannot be read, not a heading that is missing
        return {};
    }
    return expected;
}

QString refusedPath(const QString& source)
{
    const QFileInfo info(source);
    // For /d/工资.三月.xlsx, completeBaseName drops only the last suffix, giving /d/工资.三月 未导入.xlsx.
    return info.absolutePath() + u'/' + info.completeBaseName() + u" 未导入.xlsx"_s;
}

void writeRefused(const QString& source, const QList<RefusedRows>& sheets, const QString& path, const QDateTime& now)
{
    constexpr int kColumns = 120; // as many as the template's list row holds
    Workbook::ListWorkbook book(u"wdr.xltx"_s);
    book.setPlaceholder(u"{文件}"_s, Workbook::Value::text(QFileInfo(source).fileName()));
    book.setPlaceholder(u"{导出时间}"_s, Workbook::Value::text(now.toString(u"yyyy-MM-dd hh:mm"_s)));
    QStringList fields;
    for (int c = 1; c <= kColumns; ++c)
        fields << u"{%1}"_s.arg(c);
    for (const RefusedRows& refused : sheets) {
        Workbook::SheetReader reader(source, refused.sheetName);
        reader.findHeading(refused.headingsLookedFor);
        // The source's columns, and 错误原因 after them (the last the template holds at most).
        QStringList headings = reader.headings().mid(0, kColumns - 1);
        // With more than 119 source columns, the heading list is cut to 119 and the reason goes in
        // column 120.
        const int reasonColumn = int(headings.size()) + 1;
        headings << u"错误原因"_s;
        Workbook::ListWorkbook::Sheet sheet;
        sheet.name = reader.sheetName();
        sheet.fields = fields;
        sheet.placeholders.insert(u"{工作表}"_s, Workbook::Value::text(reader.sheetName()));
        for (int c = 1; c <= kColumns; ++c)
            sheet.placeholders.insert(u"{标题%1}"_s.arg(c), Workbook::Value::text(headings.value(c - 1)));
        // The lines come in order: each is the next refused row of the source, read as it is written.
        sheet.lines = refused.reasons.size();
        // The index is ignored: each call reads on from where the previous call stopped and skips
        // rows whose number has no reason. The lines therefore come out in the source's order, and
        // their count is the number of reasons.
        sheet.line = [&](qsizetype, std::vector<Workbook::Value>& values) {
            Workbook::SheetRow row;
            while (reader.readRow(row)) {
                const auto reason = refused.reasons.constFind(row.number);
                if (reason == refused.reasons.cend())
                    continue;
                for (int c = 1; c < reasonColumn; ++c)
                    values[std::size_t(c - 1)].utf8 = row.cell(c).text().toUtf8();
                values[std::size_t(reasonColumn - 1)].utf8 = reason->toUtf8();
                return;
            }
        };
        book.addSheet(sheet);
    }
    book.saveAs(path);
}

void writeRefused(const QString& source, const QString& sheetName, const QStringList& headingsLookedFor,
                  const QMap<int, QString>& reasons, const QString& path, const QDateTime& now)
{
    writeRefused(source, {{sheetName, headingsLookedFor, reasons}}, path, now);
}

void writeTemplate(const QString& templateName, const QString& path)
{
    Workbook::WorkbookTemplate::open(templateName)->saveAs(path);
}

} // namespace ImportSheet
