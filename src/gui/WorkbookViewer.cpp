/*
 * Opens finished exports. exportAndShow takes one timestamp, picks a new path and runs the
 * caller's writer inside Messages::attempt, with an optional busy notice. Only on success does it
 * pass the path to showWorkbook, which starts the first spreadsheet program it can and otherwise
 * tells where the file lies.
 */
#include "gui/WorkbookViewer.h"

#include "core/AppError.h"
#include "export/WorkbookTemplate.h"
#include "gui/FormParts.h"
#include "gui/Services.h"

#include <optional>

#include <QDir>

using namespace Qt::StringLiterals;

void showWorkbook(QWidget* parent, const QString& path)
{
    // Tried in this order; the first one that starts wins.
    static const QStringList spreadsheets{u"libreoffice"_s, u"localc"_s, u"soffice"_s, u"gnumeric"_s,
                                          u"onlyoffice-desktopeditors"_s, u"et"_s};
    if (Desktop::startFirstOf(spreadsheets, {path}))
        return;
    Messages::info(parent, u"提示"_s,
                       u"数据已导出到：%1\n没有找到电子表格程序，请用电子表格软件打开该文件。"_s.arg(
                           QDir::toNativeSeparators(path)));
}

void exportAndShow(QWidget* parent, const QString& baseName,
                   const std::function<void(const QString& path, const QDateTime& now)>& write, QWidget* busyPanel)
{
    // One timestamp serves both the file name and the writer, so they agree.
    const QDateTime now = QDateTime::currentDateTime();
    QString path;
    if (!Messages::attempt(parent, [&] {
        // The notice lives only inside the lambda, so it is gone before an error message or the
        // spreadsheet appears.
        std::optional<FormParts::BusyNotice> busy;
        if (busyPanel)
            busy.emplace(busyPanel);
        path = Workbook::newExportPath(baseName, now);
        write(path, now);
    }, u"导出失败："_s))
        return;
    showWorkbook(parent, path);
}
