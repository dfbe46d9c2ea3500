#pragma once

#include "export/SheetReader.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

// What every import from a sheet shares: where its heading row is, and the workbook of the rows
// it refused, written beside the file read.
namespace ImportSheet {

// What to look for to find the heading row of the sheet: `expected` when a row holds all of it,
// otherwise nothing, so the first row holding anything is taken (a sheet whose columns the clerk
// maps). Throws Workbook::ReadError.
QStringList headingsToFind(const QString& path, const QString& sheetName, const QStringList& expected);

// "<folder of source>/<its name without extension> 未导入.xlsx"
QString refusedPath(const QString& source);

// The refused rows of one sheet of the source.
struct RefusedRows {
    QString sheetName;             // empty: the first worksheet
    QStringList headingsLookedFor; // to find its heading row again
    QMap<int, QString> reasons;    // row → why
};
// Copies the refused rows of `source` into a workbook made from xlt/wdr.xltx, a worksheet for each
// sheet read, named as in the source: the source's headings, each refused row's cells as the
// source shows them, and its reason under 错误原因. Throws Workbook::ReadError or
// Workbook::ExportError.
void writeRefused(const QString& source, const QList<RefusedRows>& sheets, const QString& path,
                  const QDateTime& now = QDateTime::currentDateTime());
// The same for one sheet.
void writeRefused(const QString& source, const QString& sheetName, const QStringList& headingsLookedFor,
                  const QMap<int, QString>& reasons, const QString& path,
                  const QDateTime& now = QDateTime::currentDateTime());

// The workbook to fill for an import: the template `templateName` of xlt/ (its headings and an
// example row) as it is. Throws Workbook::ExportError.
void writeTemplate(const QString& templateName, const QString& path);

} // namespace ImportSheet
