/*
 * Reads and writes workbooks for tests, separately from the program's template writer. readSheets
 * unzips an .xlsx with Zip::read, takes the shared string list and the sheets' (name, part path)
 * pairs from the entries, and walks each worksheet's XML into a row → column → cell map.
 * writeInlineWorkbook assembles a small package of inline-string sheets with ZipWriter, and
 * Zip::write repacks entries with libzip. Openpyxl::expectSameCells runs openpyxl in a python3
 * process, renders both readings to the same one-line-per-cell text, and compares the two texts.
 */
#include "support/Workbooks.h"

#include "export/WorkbookTemplate.h"
#include "export/ZipWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>

#include <zip.h>

using namespace Qt::StringLiterals;

namespace Workbook {

QList<std::pair<QString, ReadSheet>> readSheets(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ExportError(u"无法读取 %1"_s.arg(path));
    Zip::Entries parts;
    try {
        parts = Zip::read(file.readAll());
    } catch (const Zip::Unreadable& e) {
        throw ExportError(u"无法读取工作簿 %1（%2）"_s.arg(path, e.message()));
    }
    const QStringList shared = sharedStrings(parts);
    QList<std::pair<QString, ReadSheet>> result;
    for (const auto& [name, partPath] : sheetParts(parts)) {
        ReadSheet sheet;
        QXmlStreamReader reader(part(parts, partPath));
        // row, column and type carry over from one element to the next, because values and inline
        // texts are read inside the most recent cell.
        int row = 0, column = 0;
        QString type;
        while (!reader.atEnd()) {
            const auto token = reader.readNext();
            if (token == QXmlStreamReader::StartElement && reader.name() == u"row"_s) {
                // Rows and cells without their place follow the one before.
                const int number = reader.attributes().value(u"r"_s).toInt();
                row = number > 0 ? number : row + 1;
                // Resetting to 0 makes an unnumbered first cell of a row column 1.
                column = 0;
            } else if (token == QXmlStreamReader::StartElement && reader.name() == u"c"_s) {
                const QStringView reference = reader.attributes().value(u"r"_s);
                column = reference.isEmpty() ? column + 1 : columnNumber(reference);
                // The type stays set until the next <c>; the <v> and <t> branches below depend on
                // it.
                type = reader.attributes().value(u"t"_s).toString();
            } else if (token == QXmlStreamReader::StartElement && reader.name() == u"v"_s) {
                const QString value = reader.readElementText();
                // For s, the value is an index into the shared strings, and an index out of range
                // gives empty text through QList::value. Only a missing type or n marks a number.
                // Other types keep their raw text as non-numbers; for example, a boolean cell with
                // value 1 reads as text "1", which matches how the openpyxl script writes bools.
                if (type == u"s"_s)
                    sheet[row][column] = {shared.value(value.toInt()), false};
                else
                    sheet[row][column] = {value, type.isEmpty() || type == u"n"_s};
            } else if (token == QXmlStreamReader::StartElement && reader.name() == u"t"_s && type == u"inlineStr"_s) {
                // Inline strings may be split over several <t> runs, so their texts are appended.
                sheet[row][column].text += reader.readElementText();
            }
        }
        // A malformed sheet fails the whole read instead of returning part of it.
        if (reader.hasError())
            throw ExportError(u"工作表内容无法读取（%1）"_s.arg(reader.errorString()));
        result.append({name, sheet});
    }
    return result;
}

void writeInlineWorkbook(const QString& path, const QList<std::pair<QString, QList<QStringList>>>& sheets)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const QByteArray main = " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray relations = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    QFile file(path);
    // On failure, QVERIFY fails the test and leaves this void function before anything is written.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ZipWriter zip(&file);
    zip.addFile(u"_rels/.rels"_s, head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                        "relationships\"><Relationship Id=\"r1\" Type=\"" + relations +
                                        "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    QByteArray list, rels;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        // Sheets are numbered from 1, and that number ties three files together: the second sheet
        // gets sheetId 2, relationship id s2 and part xl/worksheets/s2.xml.
        const QByteArray n = QByteArray::number(i + 1);
        list += "<sheet name=\"" + sheets.at(i).first.toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"s" + n + "\"/>";
        rels += "<Relationship Id=\"s" + n + "\" Type=\"" + relations + "/worksheet\" Target=\"worksheets/s" + n +
                ".xml\"/>";
        QByteArray rows;
        for (qsizetype r = 0; r < sheets.at(i).second.size(); ++r) {
            rows += "<row r=\"" + QByteArray::number(r + 1) + "\">";
            const QStringList& cells = sheets.at(i).second.at(r);
            // Empty texts are skipped, but the other cells keep their place because each carries
            // its own reference. Row 3 holding {"a", "", "c"} becomes cells A3 and C3. HTML
            // escaping keeps <, & and quotes literal inside the XML.
            for (qsizetype c = 0; c < cells.size(); ++c)
                if (!cells.at(c).isEmpty())
                    rows += "<c r=\"" + Workbook::columnName(int(c + 1)).toLatin1() + QByteArray::number(r + 1) +
                            "\" t=\"inlineStr\"><is><t>" + cells.at(c).toHtmlEscaped().toUtf8() + "</t></is></c>";
            rows += "</row>";
        }
        zip.addFile(u"xl/worksheets/s"_s + QString::number(i + 1) + u".xml"_s,
                    head + "<worksheet" + main + "><sheetData>" + rows + "</sheetData></worksheet>");
    }
    // The workbook and its relationships are written last because their sheet lists are built in
    // the loop above.
    zip.addFile(u"xl/workbook.xml"_s, head + "<workbook" + main + " xmlns:r=\"" + relations + "\"><sheets>" + list +
                                          "</sheets></workbook>");
    zip.addFile(u"xl/_rels/workbook.xml.rels"_s,
                head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels +
                    "</Relationships>");
    zip.finish();
}


ReadSheet readFirstSheet(const QString& path)
{
    const auto sheets = readSheets(path);
    // A workbook with no sheets gives an empty sheet, while an unreadable file still throws.
    return sheets.isEmpty() ? ReadSheet() : sheets.first().second;
}

} // namespace Workbook

namespace Zip {

bool write(const QString& path, const Entries& entries, QString* error)
{
    // Any existing file is removed first, so the archive is built fresh.
    QFile::remove(path);
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // When opening fails, libzip gives only an error code, which is turned into text through a
    // zip_error_t.
    if (!za) {
        zip_error_t zerr;
        zip_error_init_with_code(&zerr, code);
        *error = QString::fromLocal8Bit(zip_error_strerror(&zerr));
        zip_error_fini(&zerr);
        return false;
    }
    for (const Entry& entry : entries) {
        // With freep 0 the buffer is neither copied nor freed by libzip, so entries' data must
        // stay alive until zip_close reads it.
        zip_source_t* source = zip_source_buffer(za, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        const zip_int64_t index =
            source ? zip_file_add(za, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (index < 0 || zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 6) != 0) {
            *error = QString::fromLocal8Bit(zip_strerror(za));
            // A source that was never added is still owned here and must be freed; after
            // zip_file_add succeeds, the archive owns it.
            if (source && index < 0)
                zip_source_free(source);
            // Discarding drops every change, so nothing is written to path.
            zip_discard(za);
            return false;
        }
    }
    // Compression and writing happen only at close, and a failed close is discarded in the same
    // way.
    if (zip_close(za) != 0) {
        *error = QString::fromLocal8Bit(zip_strerror(za));
        zip_discard(za);
        return false;
    }
    return true;
}

} // namespace Zip

namespace Openpyxl {

QString python()
{
    // Looked up once per process. Only /usr/bin is searched, because a non-empty path list
    // replaces the system PATH. The interpreter counts only if `import openpyxl` exits with 0.
    static const QString found = [] {
        const QString python3 = QStandardPaths::findExecutable(u"python3"_s, {u"/usr/bin"_s});
        if (python3.isEmpty() || QProcess::execute(python3, {u"-c"_s, u"import openpyxl"_s}) != 0)
            return QString();
        return python3;
    }();
    return found;
}

QByteArray run(const QString& script, const QStringList& arguments)
{
    QProcess process;
    process.start(python(), QStringList{u"-c"_s, script} + arguments);
    // A timeout after 60 s or a non-zero exit only logs stderr; whatever stdout exists is still
    // returned, so the caller sees empty or broken JSON.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qWarning().noquote() << process.readAllStandardError();
    return process.readAllStandardOutput();
}

namespace {

// "sheet!B7: text" for every non-empty cell, numbers written alike on both sides.
QStringList cellsOf(const QString& sheet, int row, int column, bool number, const QString& text)
{
    // Empty texts produce no line, just as the script skips None cells.
    if (text.isEmpty())
        return {};
    const QString shown = number ? u"#"_s + QString::number(text.toDouble(), 'g', 15) : text;
    return {u"%1!%2%3: %4"_s.arg(sheet, Workbook::columnName(column)).arg(row).arg(shown)};
}

} // namespace

void expectSameCells(const QString& path)
{
    // QSKIP ends the test as skipped, so nothing below runs.
    if (python().isEmpty())
        QSKIP("python3-openpyxl is not installed: the workbook was read by the tests' own reader only");
    // data_only reads stored values. Each sheet becomes {name, cells: [[row, column, is number,
    // text]]}; bools become "1" or "0" as non-numbers, and dates become the serial numbers stored
    // in the sheet.
    const QJsonArray sheets = QJsonDocument::fromJson(run(uR"(
import sys, json, datetime, openpyxl
from openpyxl.utils.datetime import to_excel
book = openpyxl.load_workbook(sys.argv[1], data_only=True)
out = []
for sheet in book.worksheets:
    cells = []
    for row in sheet.iter_rows():
        for cell in row:
            v = cell.value
            if v is None:
                continue
            if isinstance(v, bool):
                cells.append([cell.row, cell.column, False, "1" if v else "0"])
            elif isinstance(v, (int, float)):
                cells.append([cell.row, cell.column, True, repr(v)])
            elif isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
                cells.append([cell.row, cell.column, True, repr(to_excel(v))])
            else:
                cells.append([cell.row, cell.column, False, str(v)])
    out.append({"name": sheet.title, "cells": cells})
print(json.dumps(out))
)"_s, {path})).array();
    QStringList theirs;
    for (const QJsonValue& sheet : sheets) {
        const QString name = sheet[u"name"_s].toString();
        // A [name] heading before each sheet's cells means that sheet names and order are
        // compared, and a cell filed under the wrong sheet shows up as a difference.
        theirs << u"[%1]"_s.arg(name);
        for (const QJsonValue& cell : sheet[u"cells"_s].toArray()) {
            const QJsonArray c = cell.toArray();
            theirs << cellsOf(name, c.at(0).toInt(), c.at(1).toInt(), c.at(2).toBool(), c.at(3).toString());
        }
    }
    QStringList ours;
    for (const auto& [name, sheet] : Workbook::readSheets(path)) {
        ours << u"[%1]"_s.arg(name);
        // QMap walks rows, then columns, in ascending order, the same order as iter_rows, so equal
        // contents give equal line orders.
        for (auto row = sheet.cbegin(); row != sheet.cend(); ++row)
            for (auto cell = row->cbegin(); cell != row->cend(); ++cell)
                ours << cellsOf(name, row.key(), cell.key(), cell->number, cell->text);
    }
    // Needs more than one line, so an openpyxl run that produced nothing cannot pass against an
    // equally empty reading.
    QVERIFY2(theirs.size() > 1, qPrintable(u"openpyxl read nothing in "_s + path));
    // The listings are joined into one text so a failure shows both in full.
    QCOMPARE(ours.join(u'\n'), theirs.join(u'\n'));
}

} // namespace Openpyxl
