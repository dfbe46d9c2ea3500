#include "export/ImportSheet.h"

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
        if (e.row() > 0)
            throw; // a cell that cannot be read, not a heading that is missing
        return {};
    }
    return expected;
}

QString refusedPath(const QString& source)
{
    const QFileInfo info(source);
    return info.absolutePath() + u'/' + info.completeBaseName() + u" 未导入.xlsx"_s;
}

void writeRefused(const QString& source, const QString& sheetName, const QStringList& headingsLookedFor,
                  const QMap<int, QString>& reasons, const QString& path, const QDateTime& now)
{
    Workbook::SheetReader reader(source, sheetName);
    reader.findHeading(headingsLookedFor);
    const auto book = Workbook::WorkbookTemplate::open(u"wdr.xltx"_s);
    book->setPlaceholder(u"{文件}"_s, QFileInfo(source).fileName());
    book->setPlaceholder(u"{导出时间}"_s, now.toString(u"yyyy-MM-dd hh:mm"_s));
    const QStringList& headings = reader.headings();
    const int reasonColumn = int(headings.size()) + 1;
    for (int c = 0; c < headings.size(); ++c)
        book->setText(3, c + 1, headings.at(c));
    book->setText(3, reasonColumn, u"错误原因"_s);
    int line = 4;
    Workbook::SheetRow row;
    while (reader.readRow(row)) {
        const auto reason = reasons.constFind(row.number);
        if (reason == reasons.cend())
            continue;
        for (int c = 1; c < reasonColumn; ++c)
            if (!row.cell(c).isEmpty())
                book->setText(line, c, row.cell(c).text());
        book->setText(line, reasonColumn, *reason);
        ++line;
    }
    book->saveAs(path);
}

void writeTemplate(const QString& templateName, const QString& path)
{
    Workbook::WorkbookTemplate::open(templateName)->saveAs(path);
}

} // namespace ImportSheet
