#pragma once

#include "export/Zip.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>

// The tests' own reading and writing of workbooks; the program only writes them from templates.
namespace Workbook {

// A worksheet read back: row → column → (text, is number).
struct ReadCell {
    QString text;
    bool number = false;
};
using ReadSheet = QMap<int, QMap<int, ReadCell>>;
// Every worksheet, with its name, in the workbook's order; throws ExportError when unreadable.
QList<std::pair<QString, ReadSheet>> readSheets(const QString& path);
ReadSheet readFirstSheet(const QString& path);
// A workbook of inline strings, as some spreadsheet libraries write one: each sheet's rows from
// row 1, a cell for each text that is not empty. Fails the running test when it cannot be written.
void writeInlineWorkbook(const QString& path, const QList<std::pair<QString, QList<QStringList>>>& sheets);

} // namespace Workbook

namespace Zip {
// Writes a new archive to `path` (a template a test changed), replacing any file there; false
// (with a reason) on failure.
bool write(const QString& path, const Entries& entries, QString* error);
} // namespace Zip

// A reader that shares nothing with the program: python3-openpyxl, run as a separate process.
namespace Openpyxl {

// The python3 that can import openpyxl; empty when there is none.
QString python();
// Runs `script` with openpyxl and `arguments`; its standard output.
QByteArray run(const QString& script, const QStringList& arguments);
// Compares what openpyxl reads in the workbook at `path` with readSheets(): the same sheets in the
// same order, and under each the same non-empty cells, texts as texts and numbers as numbers. Fails
// the running test at the first difference; skips it when openpyxl is not installed.
void expectSameCells(const QString& path);

} // namespace Openpyxl
