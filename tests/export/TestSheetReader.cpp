// Sheets read from outside: workbooks laid out the way desktop spreadsheet programs write them,
// one written by a third-party library, this program's own exports, CSV files in the encodings
// people have, and hostile or damaged files, each refused with the message the operator reads.
#include "core/Connection.h"
#include "export/ArchiveExport.h"
#include "export/PayrollExport.h"
#include "export/SheetReader.h"
#include "export/ZipWriter.h"
#include "support/TestHome.h"
#include "support/Workbooks.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QtTest>

using namespace Qt::StringLiterals;
using Workbook::CellKind;
using Workbook::ReadError;
using Workbook::ReadLimits;
using Workbook::SheetCell;
using Workbook::SheetReader;
using Workbook::SheetRow;

// Registers both types with Qt's meta-type system so they can be columns of the data-driven tests
// below.
Q_DECLARE_METATYPE(Workbook::CellKind)
Q_DECLARE_METATYPE(Workbook::ReadLimits)

namespace {

// One worksheet of a Fixture: its name in the workbook, the inner XML of its sheetData, and
// whether the workbook marks it hidden.
struct FixtureSheet {
    QString name;
    QString rows; // what <sheetData> holds
    bool hidden = false;
};

// A workbook laid out as desktop spreadsheet programs lay one out: the package's relationships
// naming the workbook, the workbook's naming its sheets (whose files are numbered the other way
// round), styles with date formats, shared strings and a merged title.
// Cell styles: 1 the built-in date, 2 a custom 年月日 date, 3 a red two-decimal number, 4 text.
struct Fixture {
    QList<FixtureSheet> sheets;
    QStringList shared; // each <si>'s content
    // Pasted verbatim as the attributes of workbookPr, as in date1904="1".
    QString workbookProperties;
    QMap<QString, QByteArray> replaced; // parts written exactly so (hostile ones)
    // Compression level handed to ZipWriter for every part.
    int level = 6;

    // Builds every part into a map keyed by its name in the package and then zips them to path; a
    // failed open makes QVERIFY fail the test and return from here before anything is written.
    void write(const QString& path) const
    {
        const QByteArray main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
        const QByteArray relNs = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
        const QByteArray type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
        QMap<QString, QByteArray> parts;
        parts[u"[Content_Types].xml"_s] =
            head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                   "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
        parts[u"_rels/.rels"_s] =
            head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"" + type + "officeDocument\" Target=\"xl/workbook.xml\"/>"
                   "</Relationships>";
        // The styles target is relative to xl/ and the shared-strings target is absolute from the
        // package root, so the reader must resolve both forms.
        QByteArray sheetList, rels = "<Relationship Id=\"rIdS\" Type=\"" + type + "styles\" Target=\"styles.xml\"/>"
                                     "<Relationship Id=\"rIdT\" Type=\"" + type + "sharedStrings\" Target=\"/xl/sharedStrings.xml\"/>";
        for (qsizetype i = 0; i < sheets.size(); ++i) {
            const QByteArray id = "rId" + QByteArray::number(i + 1);
            // Sheet i of n is stored as sheet(n − i).xml, so with three sheets the first listed is
            // sheet3.xml; only following the relationships finds the right file.
            const QByteArray file = "worksheets/sheet" + QByteArray::number(sheets.size() - i) + ".xml";
            // A hidden sheet gets state="hidden" spliced in before r:id.
            sheetList += "<sheet name=\"" + sheets.at(i).name.toUtf8() + "\" sheetId=\"" + QByteArray::number(i + 1) +
                         (sheets.at(i).hidden ? "\" state=\"hidden" : "") + "\" r:id=\"" + id + "\"/>";
            rels += "<Relationship Id=\"" + id + "\" Type=\"" + type + "worksheet\" Target=\"" + file + "\"/>";
            // Each worksheet wraps its rows in dimension, views, column widths, a merged A1:F1 and
            // page margins, as desktop programs write them.
            parts[u"xl/"_s + QString::fromLatin1(file)] =
                head + "<worksheet " + main + ' ' + relNs + "><dimension ref=\"A1:F9\"/><sheetViews><sheetView "
                "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"13.5\"/><cols><col min=\"1\" "
                "max=\"6\" width=\"12\" customWidth=\"1\"/></cols><sheetData>" + sheets.at(i).rows.toUtf8() +
                "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A1:F1\"/></mergeCells><pageMargins left=\"0.7\" "
                "right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>";
        }
        parts[u"xl/workbook.xml"_s] = head + "<workbook " + main + ' ' + relNs + "><workbookPr " +
                                      workbookProperties.toUtf8() + "/><bookViews><workbookView/></bookViews><sheets>" +
                                      sheetList + "</sheets><calcPr calcId=\"191029\"/></workbook>";
        parts[u"xl/_rels/workbook.xml.rels"_s] =
            head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels +
            "</Relationships>";
        // The five cellXfs entries are the styles 0 to 4 named above: 14 is the built-in date
        // format, 176 and 177 the custom ones, 49 text.
        parts[u"xl/styles.xml"_s] =
            head + "<styleSheet " + main + "><numFmts count=\"2\"><numFmt numFmtId=\"176\" "
                   "formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;;@\"/><numFmt numFmtId=\"177\" "
                   "formatCode=\"[Red]0.00_ \"/></numFmts><fonts count=\"1\"><font><sz val=\"11\"/></font></fonts>"
                   "<cellStyleXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellStyleXfs>"
                   "<cellXfs count=\"5\"><xf numFmtId=\"0\" xfId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
                   "<xf numFmtId=\"176\" applyNumberFormat=\"1\"/><xf numFmtId=\"177\"/><xf numFmtId=\"49\"/></cellXfs>"
                   "</styleSheet>";
        // count is the number of strings given.
        QByteArray strings = head + "<sst " + main + " count=\"" + QByteArray::number(shared.size()) + "\">";
        for (const QString& si : shared)
            strings += "<si>" + si.toUtf8() + "</si>";
        parts[u"xl/sharedStrings.xml"_s] = strings + "</sst>";
        // Replaced parts go in last, so they override a generated part of the same name or add a
        // new one.
        for (auto it = replaced.cbegin(); it != replaced.cend(); ++it)
            parts[it.key()] = it.value();

        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ZipWriter zip(&file);
        // A QMap walks its keys in order, so parts are zipped by name, [Content_Types].xml first.
        for (auto it = parts.cbegin(); it != parts.cend(); ++it)
            zip.addFile(it.key(), it.value(), level);
        zip.finish();
    }
};

// One sheet: the heading 值 in row 1, and `cell` in row 3.
Fixture oneCell(const QString& cell)
{
    // Shared strings are 0 值, 1 张 and 2 张三 as two runs with a phonetic guide; cell goes verbatim
    // inside row 3's tags, so it may close that row and open further ones.
    return {{{u"Sheet1"_s, u"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row r=\"3\">"_s + cell + u"</row>"_s}},
            {u"<t>值</t>"_s, u"<t>张</t>"_s, u"<r><rPr><b/></rPr><t>张</t></r><r><t xml:space=\"preserve\">三</t></r>"
                                              u"<rPh sb=\"0\" eb=\"1\"><t>ZHANG</t></rPh>"_s},
            {},
            {},
            6};
}

// Every row that holds anything, as "number: text|text|…", one a line.
QString rowsAsText(SheetReader& reader)
{
    // A row lists cells up to its last column, empty ones included, so a row with two of three
    // cells filled ends in "|".
    QStringList lines;
    SheetRow row;
    while (reader.readRow(row)) {
        QStringList cells;
        for (const SheetCell& cell : row.cells)
            cells << cell.text();
        lines << u"%1: %2"_s.arg(row.number).arg(cells.join(u'|'));
    }
    return lines.join(u'\n');
}

// What reading the whole file says: its rows, or the message of its refusal.
QString readAll(const QString& path, const QStringList& headings, const ReadLimits& limits = {})
{
    // Calling asText on every cell makes cell-level refusals, such as an unknown shared-string
    // index, throw as file-level ones do; the first refusal's message is what comes back.
    try {
        // An empty sheet name opens the default sheet.
        SheetReader reader(path, {}, limits);
        reader.findHeading(headings);
        SheetRow row;
        while (reader.readRow(row))
            for (const SheetCell& cell : row.cells)
                (void)cell.asText();
        return u"read"_s;
    } catch (const ReadError& e) {
        return e.message();
    }
}

// The same writer into memory, for archives that are not workbooks.
QByteArray zipOf(const QMap<QString, QByteArray>& entries, int level = 6)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ZipWriter zip(&buffer);
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        zip.addFile(it.key(), it.value(), level);
    zip.finish();
    return buffer.data();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestSheetReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cells_data();
    void cells();
    void headingBelowTitleRows();
    void headingNotFound();
    void sheetsThroughTheWorkbook();
    void dates1904();
    void markupAsWritersWriteIt_data();
    void markupAsWritersWriteIt();
    void csvFiles_data();
    void csvFiles();
    void thirdPartyWorkbook();
    void ownExportsReadBack();
    void refusedFiles_data();
    void refusedFiles();
};

void TestSheetReader::cells_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<CellKind>("kind");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("as"); // text, date or money
    QTest::addColumn<QString>("expected"); // the value, or the refusal's message

    // The message for a number with more than 15 significant digits, or for text that looks like
    // one.
    const QString lost = u"第 3 行“值”：数字 %1 已丢失位数（电子表格只保留 15 位有效数字），此列必须以文本格式保存："
                         u"请把该列设为文本格式后重新输入。"_s;
    const QString notADate =
        u"第 3 行“值”：“%1”不是日期（可写作 2007-01-09、2007/1/9、2007年1月9日 或 20070109）。"_s;
    auto add = [](const char* name, const QString& cell, CellKind kind, const QString& shown, const QString& as,
                  const QString& expected) { QTest::newRow(name) << cell << kind << shown << as << expected; };

    add("shared string", u"<c r=\"A3\" t=\"s\"><v>1</v></c>"_s, CellKind::Text, u"张"_s, u"text"_s, u"张"_s);
    add("rich text runs, phonetic guide aside", u"<c r=\"A3\" t=\"s\"><v>2</v></c>"_s, CellKind::Text, u"张三"_s,
        u"text"_s, u"张三"_s);
    add("inline string", u"<c r=\"A3\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> 0012 </t></is></c>"_s,
        CellKind::Text, u" 0012 "_s, u"text"_s, u"0012"_s);
    add("inline rich text", u"<c r=\"A3\" t=\"inlineStr\"><is><r><t>A&amp;</t></r><r><t>B</t></r></is></c>"_s,
        CellKind::Text, u"A&B"_s, u"text"_s, u"A&B"_s);
    // Style 3 is the red two-decimal format, which still reads as a number.
    add("number", u"<c r=\"A3\" s=\"3\"><v>1234.5</v></c>"_s, CellKind::Number, u"1234.5"_s, u"money"_s, u"1234.50"_s);
    // Shown to 15 significant digits, as a spreadsheet shows it, so the binary noise beyond them
    // vanishes.
    add("binary noise shows as the sheet shows it", u"<c r=\"A3\"><v>0.30000000000000004</v></c>"_s,
        CellKind::Number, u"0.3"_s, u"money"_s, u"0.30"_s);
    // −1.005 has no exact binary form and the double lies a hair nearer zero, so rounding it
    // directly would give −1.00; −1.01 needs the shown 15-digit decimal to be what is rounded.
    add("half a cent rounds away from zero", u"<c r=\"A3\"><v>-1.005</v></c>"_s, CellKind::Number, u"-1.005"_s,
        u"money"_s, u"-1.01"_s);
    add("amount as text", u"<c r=\"A3\" t=\"inlineStr\"><is><t>1,234.50</t></is></c>"_s, CellKind::Text,
        u"1,234.50"_s, u"money"_s, u"1234.50"_s);
    // The ceiling is 1,000,000,000.00 per item; one cent over is refused, from a number or from
    // text alike.
    add("amount beyond the ceiling", u"<c r=\"A3\"><v>1000000000.01</v></c>"_s, CellKind::Number,
        u"1000000000.01"_s, u"money"_s, u"第 3 行“值”：金额 1000000000.01 超出范围：每项金额不能超过 ¥1,000,000,000.00。"_s);
    add("amount as text beyond the ceiling", u"<c r=\"A3\" t=\"inlineStr\"><is><t>2,000,000,000</t></is></c>"_s,
        CellKind::Text, u"2,000,000,000"_s, u"money"_s,
        u"第 3 行“值”：金额 2,000,000,000 超出范围：每项金额不能超过 ¥1,000,000,000.00。"_s);
    add("not an amount", u"<c r=\"A3\" t=\"inlineStr\"><is><t>一千</t></is></c>"_s, CellKind::Text, u"一千"_s,
        u"money"_s, u"第 3 行“值”：“一千”不是金额。"_s);
    // Eleven digits fit within 15 significant digits, so asText gives the digits back exactly.
    add("phone number stored as a number", u"<c r=\"A3\"><v>13812345678</v></c>"_s, CellKind::Number,
        u"13812345678"_s, u"text"_s, u"13812345678"_s);
    add("identity number that lost digits", u"<c r=\"A3\"><v>1.10101E+17</v></c>"_s, CellKind::Number,
        u"1.10101E+17"_s, u"text"_s, lost.arg(u"1.10101E+17"_s));
    // Eighteen digits exceed the 15 a spreadsheet keeps; the shown form has six significant digits
    // in exponent notation and asText refuses.
    add("identity number stored as a number", u"<c r=\"A3\"><v>110105194912310021</v></c>"_s, CellKind::Number,
        u"1.10105E+17"_s, u"text"_s, lost.arg(u"1.10105E+17"_s));
    // Sixteen digits also exceed 15; the shown mantissa drops its trailing zeros, giving
    // 6.217E+15.
    add("account of 16 digits stored as a number", u"<c r=\"A3\"><v>6217000011112222</v></c>"_s, CellKind::Number,
        u"6.217E+15"_s, u"text"_s, lost.arg(u"6.217E+15"_s));
    // Text in the exponent form is refused too, since those digits were already lost before it was
    // saved as text.
    add("lost digits kept as text", u"<c r=\"A3\" t=\"inlineStr\"><is><t>1.10101E+17</t></is></c>"_s,
        CellKind::Text, u"1.10101E+17"_s, u"text"_s, lost.arg(u"1.10101E+17"_s));
    add("boolean", u"<c r=\"A3\" t=\"b\"><v>1</v></c>"_s, CellKind::Boolean, u"TRUE"_s, u"text"_s, u"TRUE"_s);
    // In the 1900 system serial 1 is the first day of 1900 and 59 the last day of February.
    add("serial 1", u"<c r=\"A3\" s=\"1\"><v>1</v></c>"_s, CellKind::Date, u"1900-01-01"_s, u"date"_s, u"1900-01-01"_s);
    add("serial 59", u"<c r=\"A3\" s=\"1\"><v>59</v></c>"_s, CellKind::Date, u"1900-02-28"_s, u"date"_s,
        u"1900-02-28"_s);
    // Serial 60 would be the 29th of February 1900, which never existed, so it shows as the bare
    // number and asDate refuses; 61 is the 1st of March.
    add("serial 60 names 1900-02-29", u"<c r=\"A3\" s=\"1\"><v>60</v></c>"_s, CellKind::Date, u"60"_s, u"date"_s,
        u"第 3 行“值”：日期序号 60 表示 1900-02-29，这一天并不存在。"_s);
    add("serial 61", u"<c r=\"A3\" s=\"1\"><v>61</v></c>"_s, CellKind::Date, u"1900-03-01"_s, u"date"_s,
        u"1900-03-01"_s);
    // The fraction .75 is a time of day and is dropped.
    add("serial with a time, custom 年月日 format", u"<c r=\"A3\" s=\"2\"><v>32874.75</v></c>"_s, CellKind::Date,
        u"1990-01-01"_s, u"date"_s, u"1990-01-01"_s);
    // Without a date format the cell is a Number, yet asDate still takes it as a serial.
    add("serial without a date format", u"<c r=\"A3\"><v>32874</v></c>"_s, CellKind::Number, u"32874"_s, u"date"_s,
        u"1990-01-01"_s);
    // Eight digits are read as year, month and day.
    add("day typed as digits", u"<c r=\"A3\"><v>20070109</v></c>"_s, CellKind::Number, u"20070109"_s, u"date"_s,
        u"2007-01-09"_s);
    add("ISO date cell", u"<c r=\"A3\" t=\"d\"><v>2007-01-09T00:00:00</v></c>"_s, CellKind::Date, u"2007-01-09"_s,
        u"date"_s, u"2007-01-09"_s);
    add("date as 年月日 text", u"<c r=\"A3\" t=\"inlineStr\"><is><t>1990年5月17日</t></is></c>"_s, CellKind::Text,
        u"1990年5月17日"_s, u"date"_s, u"1990-05-17"_s);
    add("date as text with its time", u"<c r=\"A3\" t=\"str\"><v>1990/5/17 00:00:00</v></c>"_s, CellKind::Text,
        u"1990/5/17 00:00:00"_s, u"date"_s, u"1990-05-17"_s);
    add("text that is no date", u"<c r=\"A3\" t=\"s\"><v>1</v></c>"_s, CellKind::Text, u"张"_s, u"date"_s,
        notADate.arg(u"张"_s));
    // The cached <v> is taken as the formula's value; the formula itself is never evaluated.
    add("formula by its cached value", u"<c r=\"A3\" s=\"3\"><f>B3*2</f><v>246</v></c>"_s, CellKind::Number,
        u"246"_s, u"money"_s, u"246.00"_s);
    add("text formula", u"<c r=\"A3\" t=\"str\"><f>B3&amp;C3</f><v>张三</v></c>"_s, CellKind::Text, u"张三"_s,
        u"text"_s, u"张三"_s);
    // With no cached value the kind is Error, the text empty, and any conversion refused.
    add("formula never calculated", u"<c r=\"A3\"><f>B3*2</f></c>"_s, CellKind::Error, QString(), u"money"_s,
        u"第 3 行“值”：公式没有计算结果，请在电子表格程序中打开并保存后再导入。"_s);
    add("error value", u"<c r=\"A3\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"_s, CellKind::Error, u"#DIV/0!"_s,
        u"text"_s, u"第 3 行“值”：单元格是错误值 #DIV/0!。"_s);
}

void TestSheetReader::cells()
{
    QFETCH(QString, cell);
    QFETCH(CellKind, kind);
    QFETCH(QString, shown);
    QFETCH(QString, as);
    QFETCH(QString, expected);
    TestHome home(TestHome::Empty);
    const QString path = home.file(u"cells.xlsx"_s);
    oneCell(cell).write(path);

    SheetReader reader(path);
    // 值 is in row 1 and row 2 does not exist, so the first row read is 3.
    reader.findHeading({u"值"_s});
    SheetRow row;
    QVERIFY(reader.readRow(row));
    // Cells are numbered from 1 by column.
    const SheetCell& read = row.cell(1);
    QCOMPARE(read.row, 3);
    QCOMPARE(read.heading, u"值"_s);
    QCOMPARE(read.kind, kind);
    QCOMPARE(read.text(), shown);
    QString result;
    // A refusal is caught and its message compared like any value, and it must name row 3 and
    // heading 值.
    try {
        if (as == u"text"_s)
            result = read.asText();
        else if (as == u"date"_s)
            result = read.asDate().toString(Qt::ISODate);
        else
            result = read.asMoney().value_or(Money()).toString();
    } catch (const ReadError& e) {
        result = e.message();
        QCOMPARE(e.row(), 3);
        QCOMPARE(e.heading(), u"值"_s);
    }
    QCOMPARE(result, expected);
    // Row 3 is the sheet's last.
    QVERIFY(!reader.readRow(row));
}

void TestSheetReader::headingBelowTitleRows()
{
    // Title and note rows above the heading, a blank formatted row, rows and cells that do not
    // name their place, gaps, and a column without a heading.
    TestHome home(TestHome::Empty);
    const QString path = home.file(u"titled.xlsx"_s);
    Fixture book;
    // Shared strings 0 to 5; 姓 名 with a blank and 出生\n日期 with a line break are the headings to be
    // matched.
    book.shared = {u"<t>职工名单</t>"_s, u"<t>编号</t>"_s, u"<t xml:space=\"preserve\">姓 名</t>"_s,
                   u"<t>出生\n日期</t>"_s, u"<t>张三</t>"_s, u"<t>李四</t>"_s};
    // Row 5 is styled but empty; the two rows after it give no r and become rows 6 and 7 by
    // position, row 6's cells giving none either and so filling A, B and C.
    book.sheets = {{u"名单"_s,
                    u"<row r=\"1\" ht=\"30\" customHeight=\"1\"><c r=\"A1\" s=\"0\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"0\"/></row>"
                    u"<row r=\"2\"><c r=\"D2\" t=\"inlineStr\"><is><t>单位：元</t></is></c></row>"
                    u"<row r=\"4\"><c r=\"A4\" t=\"s\"><v>1</v></c><c r=\"B4\" t=\"s\"><v>2</v></c>"
                    u"<c r=\"C4\" t=\"s\"><v>3</v></c><c r=\"E4\" t=\"inlineStr\"><is><t>备注</t></is></c></row>"
                    u"<row r=\"5\" s=\"4\" customFormat=\"1\"><c r=\"A5\" s=\"4\"/></row>"
                    u"<row><c t=\"inlineStr\"><is><t>0012</t></is></c><c t=\"s\"><v>4</v></c><c s=\"1\"><v>32874</v></c></row>"
                    u"<row><c r=\"A7\" t=\"inlineStr\"><is><t>0013</t></is></c><c r=\"D7\" t=\"inlineStr\"><is><t>旁注</t></is></c>"
                    u"<c r=\"F7\" t=\"inlineStr\"><is><t>表外</t></is></c></row>"
                    u"<row r=\"9\"><c r=\"B9\" t=\"s\"><v>5</v></c></row>"_s}};
    book.write(path);

    SheetReader reader(path);
    // Headings match with blanks and line breaks ignored, so 姓名 finds 姓 名 and 出生日期 finds 出生\n日期;
    // the title and the 单位：元 note above hold neither.
    reader.findHeading({u"出生日期"_s, u"姓名"_s});
    QCOMPARE(reader.headingRow(), 4);
    // headings() keeps each heading as written, and the gap at D4 as an empty string.
    QCOMPARE(reader.headings(), (QStringList{u"编号"_s, u"姓 名"_s, u"出生\n日期"_s, QString(), u"备注"_s}));
    QCOMPARE(reader.columnOf(u"出生日期"_s), 3);
    // columnOf gives 0 for a heading the row lacks; the full-width ＩＤ matches nothing.
    QCOMPARE(reader.columnOf(u"ＩＤ"_s), 0);
    SheetRow row;
    QVERIFY(reader.readRow(row));
    // Row 5 holds no value and is passed over.
    QCOMPARE(row.number, 6);
    // The r-less third cell is the serial 32874 in style 1.
    QCOMPARE(row.cell(3).asDate(), QDate(1990, 1, 1));
    QVERIFY(reader.readRow(row));
    QCOMPARE(row.number, 7);
    // Cells stop at E, the last heading column; F7 outside the table is dropped.
    QCOMPARE(row.cells.size(), std::size_t(5));
    QVERIFY(row.cell(2).isEmpty());
    QCOMPARE(row.cell(2).heading, u"姓 名"_s);
    // C7 is absent, and asDate of an empty cell gives a null QDate rather than a refusal.
    QCOMPARE(row.cell(3).asDate(), QDate());
    QCOMPARE(row.cell(4).text(), u"旁注"_s);
    // A column without a heading is placed by its letter.
    QCOMPARE(row.cell(4).place(), u" D 列"_s);
    QVERIFY(row.cell(5).isEmpty());
    QCOMPARE(row.cell(5).heading, u"备注"_s);
    // Asking past the cells gives an empty cell rather than failing.
    QVERIFY(row.cell(6).isEmpty()); // nothing past the last heading
    QVERIFY(reader.readRow(row));
    QCOMPARE(row.number, 9);
    QCOMPARE(row.cell(2).text(), u"李四"_s);
    QVERIFY(!reader.readRow(row));
}

void TestSheetReader::headingNotFound()
{
    TestHome home(TestHome::Empty);
    const QString path = home.file(u"x.xlsx"_s);
    // Row 3 holds 张 and, in B3, 值 again.
    Fixture book = oneCell(u"<c r=\"A3\" t=\"s\"><v>1</v></c><c r=\"B3\" t=\"s\"><v>0</v></c>"_s);
    book.write(path);
    // The row holding most wanted headings is named with those it lacks.
    QCOMPARE(readAll(path, {u"值"_s, u"编号"_s, u"姓名"_s}),
             u"工作表“Sheet1”中找不到标题行：最接近的第 1 行缺少“编号”“姓名”。"_s);
    // When no row holds any wanted heading, the message counts the rows looked at: this sheet has
    // only rows 1 and 3, hence 前 2 行.
    QCOMPARE(readAll(path, {u"编号"_s}), u"工作表“Sheet1”中找不到标题行：前 2 行中没有一行含有“编号”。"_s);
}

void TestSheetReader::sheetsThroughTheWorkbook()
{
    // The workbook's order decides, not the files' names; a hidden first sheet is passed over.
    TestHome home(TestHome::Empty);
    const QString path = home.file(u"sheets.xlsx"_s);
    Fixture book;
    book.shared = {u"<t>编号</t>"_s};
    // Sheets long enough that each is inflated in many chunks, read in turns.
    auto sheet = [](const QString& name, const QString& tag, int rows, bool hidden = false) {
        // Each row after the heading holds a tagged text and a random 64-bit number, which keeps
        // the part from compressing well, so 9,000 rows are inflated in many pieces.
        QString xml = u"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"_s;
        for (int r = 2; r <= rows; ++r)
            xml += u"<row r=\"%1\"><c r=\"A%1\" t=\"inlineStr\"><is><t>%2-%1</t></is></c><c r=\"B%1\"><v>%3</v></c></row>"_s
                       .arg(r)
                       .arg(tag)
                       .arg(QRandomGenerator::global()->generate64());
        return FixtureSheet{name, xml, hidden};
    };
    // The hidden table is listed first but stored as sheet3.xml, 职工 as sheet2.xml and 家庭成员 as
    // sheet1.xml.
    book.sheets = {sheet(u"代码表"_s, u"隐藏"_s, 3, true), sheet(u"职工"_s, u"甲"_s, 9000),
                   sheet(u"家庭成员"_s, u"乙"_s, 9000)};
    book.write(path);

    SheetReader first(path);
    // With no sheet named, the first visible sheet in workbook order is opened, while sheetNames
    // lists hidden ones too.
    QCOMPARE(first.sheetName(), u"职工"_s);
    QCOMPARE(first.sheetNames(), (QStringList{u"代码表"_s, u"职工"_s, u"家庭成员"_s}));
    first.findHeading({u"编号"_s});
    // Another sheet of the same workbook, read while the first is still being read.
    SheetReader family(first, u"家庭成员"_s);
    family.findHeading({u"编号"_s});
    SheetRow row;
    for (int r = 2; r <= 9000; ++r) {
        QVERIFY(first.readRow(row));
        QCOMPARE(row.cell(1).text(), u"甲-%1"_s.arg(r));
        QVERIFY(family.readRow(row));
        QCOMPARE(row.cell(1).text(), u"乙-%1"_s.arg(r));
    }
    // Row 9000 was 职工's last.
    QVERIFY(!first.readRow(row));

    // Named explicitly, a hidden sheet opens.
    SheetReader hidden(path, u"代码表"_s);
    QVERIFY(rowsAsText(hidden).startsWith(u"1: 编号\n2: 隐藏-2|"_s));
    try {
        // A name not in the workbook throws ReadError from the constructor.
        SheetReader missing(path, u"工资"_s);
        QFAIL("a sheet that is not there was opened");
    } catch (const ReadError& e) {
        QCOMPARE(e.message(), u"工作簿“sheets.xlsx”中没有名为“工资”的工作表。"_s);
    }
}

void TestSheetReader::dates1904()
{
    TestHome home(TestHome::Empty);
    const QString path = home.file(u"mac.xlsx"_s);
    // The cell text closes row 3 and opens row 4, giving serial 0 at A3 and 60 at A4.
    Fixture book = oneCell(u"<c r=\"A3\" s=\"1\"><v>0</v></c></row><row r=\"4\"><c r=\"A4\" s=\"2\"><v>60</v></c>"_s);
    // With date1904, serial 0 is the first day of 1904, and 60 days on, past January's 31 and the
    // leap February's 29, is the 1st of March, with no nonexistent day in between.
    book.workbookProperties = u"date1904=\"1\""_s;
    book.write(path);
    SheetReader reader(path);
    reader.findHeading({u"值"_s});
    SheetRow row;
    QVERIFY(reader.readRow(row));
    QCOMPARE(row.cell(1).asDate(), QDate(1904, 1, 1));
    QVERIFY(reader.readRow(row));
    QCOMPARE(row.cell(1).asDate(), QDate(1904, 3, 1));
}

void TestSheetReader::markupAsWritersWriteIt_data()
{
    // Whole worksheet and shared-string parts as various writers lay them out; every one reads as
    // the rows given. The shared strings are 值, 张 and 张三 unless a row brings its own.
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QByteArray>("sharedStrings");
    QTest::addColumn<QString>("rows");
    const QByteArray ns = "\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    // Headings 值, 乙 and 丙 in row 1.
    const QByteArray headings = "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>乙</t></is></c>"
                                "<c r=\"C1\" t=\"inlineStr\"><is><t>丙</t></is></c>";
    // Wraps data rows in a minimal worksheet after the headings row, with nothing but the
    // namespace declared.
    auto plain = [&](const QByteArray& rows) -> QByteArray {
        return head + "<worksheet xmlns=" + ns + "><sheetData><row r=\"1\">" + headings + "</row>" + rows +
               "</sheetData></worksheet>";
    };

    // Every element carries the x: prefix bound to the main namespace, and C1 comes before B1, so
    // columns must come from r, not order; the shared strings are prefixed too and hold only 值.
    QTest::newRow("prefixed elements") << head + "<x:worksheet xmlns:x=" + ns + "><x:sheetData><x:row r=\"1\">"
                                                 "<x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c><x:c r=\"C1\" t=\"inlineStr\"><x:is><x:t>丙</x:t></x:is></x:c>"
                                                 "<x:c r=\"B1\" t=\"inlineStr\"><x:is><x:t>乙</x:t></x:is></x:c></x:row><x:row r=\"3\"><x:c "
                                                 "r=\"A3\" t=\"inlineStr\"><x:is><x:t>甲</x:t></x:is></x:c><x:c r=\"B3\">"
                                                 "<x:v>12</x:v></x:c></x:row></x:sheetData></x:worksheet>"
                                       << head + "<x:sst xmlns:x=" + ns + "><x:si><x:t>值</x:t></x:si></x:sst>"
                                       << u"3: 甲|12|"_s;
    // Index 1 of oneCell's strings is 张 and the serial in style 1 reads as a date; single quotes
    // and blanks or a tab around = must all parse.
    QTest::newRow("attributes in any order, single quotes")
        << plain("<row spans='1:2' r='3'><c t='s' s='0' r='A3'><v>1</v></c><c s = \"1\"\tr=\"B3\" ><v>32874</v></c></row>")
        << QByteArray() << u"3: 张|1990-01-01|"_s;
    // Rows 2 and 4 are empty and do not show; an empty <v/> and an empty <t/> give empty cells.
    QTest::newRow("self-closing rows, cells and values")
        << plain("<row r=\"2\"/><row r=\"3\"><c r=\"A3\" s=\"1\"/><c r=\"B3\" t=\"s\"><v>1</v></c><c r=\"C3\"><v/></c>"
                 "</row><row r=\"4\" /><row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is><t/></is></c><c r=\"B5\"><v>7</v></c></row>")
        << QByteArray() << u"3: |张|\n5: |7|"_s;
    // &#x1F600; lies beyond 16 bits and becomes a surrogate pair; &#10; inside a value gives a
    // line break.
    QTest::newRow("entities and character references")
        << plain("<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>&lt;A&amp;B&gt; &quot;C&apos; &#20013;&#x6587;&#x1F600;</t>"
                 "</is></c><c r=\"B3\" t=\"str\"><f>A3&amp;\"\"</f><v>x&#10;y</v></c></row>")
        << QByteArray() << u"3: <A&B> \"C' 中文😀|x\ny|"_s;
    // The phonetic parts are dropped; B3 is index 2, the replaced strings' 张 written as a
    // character reference, and C3 index 1, whose two runs join to "a& b".
    QTest::newRow("rich text runs and xml:space")
        << plain("<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><r><rPr><b/><sz val=\"11\"/></rPr><t>张</t></r><r>"
                 "<t xml:space=\"preserve\"> 三 </t></r><rPh sb=\"0\" eb=\"1\"><t>zhang</t></rPh></is></c>"
                 "<c r=\"B3\" t=\"s\"><v>2</v></c><c r=\"C3\" t=\"s\"><v>1</v></c></row>")
        << head + "<sst xmlns=" + ns + " count=\"3\" uniqueCount=\"3\"><si><t>值</t></si><si><r><t>a</t></r><r><rPr/>"
                  "<t xml:space='preserve'>&amp; b</t></r></si><si><t>&#x5F20;</t><phoneticPr fontId=\"1\"/></si></sst>"
        << u"3: 张 三 |张|a& b"_s;
    // XML turns CR LF inside text into a line feed, so a\r\nb reads as a\nb; the byte order mark,
    // comments, processing instruction and whitespace between elements are skipped, and CDATA is
    // taken as it stands; the heading cells after A1 are sliced from headings.
    QTest::newRow("pretty-printed with CR LF, comments, instructions, CDATA, a byte order mark")
        << "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>\r\n<!-- written by hand -->\r\n<worksheet xmlns=" + ns +
               ">\r\n  <sheetData>\r\n    <row r=\"1\">\r\n      <c r=\"A1\" t=\"s\">\r\n        <v>0</v>\r\n      </c>\r\n      " +
               headings.sliced(headings.indexOf("<c r=\"B1")) + "\r\n    </row>\r\n    <?some-tool keep?>\r\n    <row r=\"3\">\r\n      <c r=\"A3\" t=\"inlineStr\"><is><t>a\r\nb</t>"
               "</is></c>\r\n      <c r=\"B3\" t=\"inlineStr\"><is><t><![CDATA[<x> & y]]></t></is></c>\r\n    </row>\r\n"
               "  </sheetData>\r\n</worksheet>\r\n<!-- end -->\r\n"
        << QByteArray() << u"3: a\nb|<x> & y|"_s;
    // Longer than the scanner's first buffer: one text across many inflated chunks.
    const QByteArray longText(300000, 'x');
    // 300,000 bytes of one text, far past the first buffer.
    QTest::newRow("a long text") << plain("<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>" + longText +
                                          "</t></is></c><c r=\"B3\"><v>1</v></c></row>")
                                 << QByteArray() << u"3: %1|1|"_s.arg(QString::fromLatin1(longText));
}

void TestSheetReader::markupAsWritersWriteIt()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QByteArray, sharedStrings);
    QFETCH(QString, rows);
    TestHome home(TestHome::Empty);
    const QString path = home.file(u"writer.xlsx"_s);
    // oneCell's shared strings stand unless a case brings its own.
    Fixture book = oneCell({});
    // sheet1.xml is the only sheet's file.
    book.replaced[u"xl/worksheets/sheet1.xml"_s] = sheet;
    if (!sharedStrings.isEmpty())
        book.replaced[u"xl/sharedStrings.xml"_s] = sharedStrings;
    book.write(path);
    SheetReader reader(path);
    reader.findHeading({u"值"_s});
    // Every case has its headings in row 1.
    QCOMPARE(reader.headingRow(), 1);
    QCOMPARE(rowsAsText(reader), rows);
}

void TestSheetReader::csvFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("rows"); // after the heading row
    // Records, not lines, are numbered: the title is row 1 and the heading row 2, and 0013's
    // two-line note stays in row 4, so 0014 is row 5; a doubled quote inside quotes is one quote,
    // and the trailing empty field stays an empty cell.
    const QString quoted = u"3: 0012|张三|甲,乙\n4: 0013|李四|第一行\n第二行\n5: 0014|王\"五\"|"_s;
    const QString text = u"编号,姓名,备注\r\n0012,张三,\"甲,乙\"\r\n0013,李四,\"第一行\n第二行\"\r\n0014,\"王\"\"五\"\"\",\r\n"_s;
    const QString titled = u"职工名单,,\n"_s + text;
    QTest::newRow("UTF-8 with BOM") << "\xEF\xBB\xBF" + titled.toUtf8() << quoted;
    QTest::newRow("UTF-8") << titled.toUtf8() << quoted;
    QStringEncoder gb18030("GB18030");
    // GB18030 carries no mark; the reader must tell it from UTF-8 by its bytes alone.
    QTest::newRow("GB18030") << QByteArray(gb18030(titled)) << quoted;
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
    // Tab-separated UTF-16LE with a byte order mark; blank lines count as rows, so the heading is
    // row 3 and the data rows 4 and 6.
    QTest::newRow("UTF-16, tabs") << QByteArray(utf16(u"职工名单\n\n编号\t姓名\n0012\t张三\n\n0013\t李四"_s))
                                  << u"4: 0012|张三\n6: 0013|李四"_s;
}

void TestSheetReader::csvFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, rows);
    TestHome home(TestHome::Empty);
    const QString path = home.file(u"名单.csv"_s);
    writeFile(path, bytes);
    SheetReader reader(path);
    // A CSV file is one sheet, named after the file without its extension.
    QCOMPARE(reader.sheetNames(), QStringList{u"名单"_s});
    reader.findHeading({u"编号"_s, u"姓名"_s});
    QCOMPARE(rowsAsText(reader), rows);
}

void TestSheetReader::thirdPartyWorkbook()
{
    // A workbook as a library writes it: shared strings, dates as serials with a date-and-time
    // format, an 18-digit number, a formula no program has calculated.
    if (Openpyxl::python().isEmpty())
        QSKIP("python3-openpyxl is not installed");
    TestHome home(TestHome::Empty);
    const QString path = home.file(u"library.xlsx"_s);
    Openpyxl::run(uR"(
import sys, datetime, openpyxl
book = openpyxl.Workbook()
sheet = book.active
sheet.title = "职工"
sheet.append(["2024 年职工名单"])
sheet.merge_cells("A1:F1")
sheet.append(["编号", "姓名", "身份证号", "出生日期", "工资", "在职"])
sheet.append(["0012", "张三", "11010519491231002X", datetime.date(1990, 5, 17), 1234.5, True])
sheet.append(["0013", "李四", 110105194912310021, datetime.datetime(1985, 1, 2, 8, 30), "=E3*2", False])
book.save(sys.argv[1])
)"_s, {path});
    SheetReader reader(path);
    QCOMPARE(reader.sheetName(), u"职工"_s);
    reader.findHeading({u"编号"_s, u"身份证号"_s, u"出生日期"_s});
    // The merged title takes row 1, so the headings are in row 2.
    QCOMPARE(reader.headingRow(), 2);
    SheetRow row;
    QVERIFY(reader.readRow(row));
    QCOMPARE(row.cell(1).asText(), u"0012"_s);
    // Written as a string, the identity number reads back whole.
    QCOMPARE(row.cell(3).asText(), u"11010519491231002X"_s);
    QCOMPARE(row.cell(4).kind, CellKind::Date);
    QCOMPARE(row.cell(4).asDate(), QDate(1990, 5, 17));
    // 1,234.5 yuan is 123,450 cents.
    QCOMPARE(row.cell(5).asMoney()->cents(), 123450);
    QCOMPARE(row.cell(6).text(), u"TRUE"_s);
    QVERIFY(reader.readRow(row));
    // The 08:30 time of day is dropped.
    QCOMPARE(row.cell(4).asDate(), QDate(1985, 1, 2));
    // Written as a number, the 18-digit identity number lost digits and is refused.
    QVERIFY_THROWS_EXCEPTION(ReadError, row.cell(3).asText());
    // "=E3*2" was saved with no cached value, so the cell is an error and refused as money.
    QVERIFY_THROWS_EXCEPTION(ReadError, row.cell(5).asMoney());
    QCOMPARE(row.cell(5).kind, CellKind::Error);
    QVERIFY(!reader.readRow(row));
}

void TestSheetReader::ownExportsReadBack()
{
    // The archive and a month's payments as exported, read by this reader and, where Python's
    // openpyxl is installed, by an independent one: both see the same cells under each heading.
    TestHome home;
    {
        home.addEmployee(u"0012"_s, u"张三"_s, u"正式工"_s, u"总厂"_s, u"一车间"_s);
        // A name with an inner blank, to show the blank is kept.
        home.addEmployee(u"0013"_s, u"李 四"_s, u"合同工"_s);
        conn::Session cn;
        cn->execute(u"UPDATE 基础档案表 SET 身份证号 = ?, 出生日期 = ? WHERE 编号 = ?"_s,
                    {u"11010519491231002X"_s, u"1949-12-31"_s, u"0012"_s});
        // Inserted straight into the table in cents: 1,234.50 岗位工资 and 0.05 tax.
        cn->execute(u"INSERT INTO 工资发放表 (月度, 姓名, 单位, 部门, 开户银行, 银行帐号, 岗位工资, 代扣税) "
                    u"VALUES ('202603', '张三', '总厂', '一车间', '中国银行', '6217000011112222333', 123450, 5)"_s);
    }
    const QString archive = home.file(u"archive.xlsx"_s);
    const QString month = home.file(u"month.xlsx"_s);
    ArchiveExport::write(u"全部"_s, archive, QDateTime(QDate(2026, 4, 1), QTime(9, 30)));
    PayrollExport::writeMonth(u"202603"_s, month, QDateTime(QDate(2026, 4, 1), QTime(9, 30)));

    SheetReader employees(archive);
    employees.findHeading({u"编号"_s, u"姓名"_s, u"身份证号"_s, u"出生日期"_s});
    // The archive's headings are in row 2, the month sheet's in row 3.
    QCOMPARE(employees.headingRow(), 2);
    SheetRow row;
    QVERIFY(employees.readRow(row));
    QCOMPARE(row.cell(employees.columnOf(u"编号"_s)).asText(), u"0012"_s);
    QCOMPARE(row.cell(employees.columnOf(u"身份证号"_s)).asText(), u"11010519491231002X"_s);
    QCOMPARE(row.cell(employees.columnOf(u"出生日期"_s)).asDate(), QDate(1949, 12, 31));
    QVERIFY(employees.readRow(row));
    QCOMPARE(row.cell(employees.columnOf(u"姓名"_s)).asText(), u"李 四"_s);
    QVERIFY(!employees.readRow(row));

    SheetReader payments(month);
    payments.findHeading({u"姓名"_s, u"银行帐号"_s, u"岗位工资"_s});
    QCOMPARE(payments.headingRow(), 3);
    QVERIFY(payments.readRow(row));
    QCOMPARE(row.cell(payments.columnOf(u"银行帐号"_s)).asText(), u"6217000011112222333"_s);
    QCOMPARE(row.cell(payments.columnOf(u"岗位工资"_s)).kind, CellKind::Number);
    QCOMPARE(row.cell(payments.columnOf(u"岗位工资"_s)).asMoney()->cents(), 123450);
    QCOMPARE(row.cell(payments.columnOf(u"代扣税"_s)).asMoney()->cents(), 5);

    if (Openpyxl::python().isEmpty())
        QSKIP("python3-openpyxl is not installed: the exports were read by this reader only");
    for (const QString& path : {archive, month}) {
        // Floats print with %.15g, the 15 significant digits the reader also shows; empty cells
        // become empty text.
        const QJsonArray grid = QJsonDocument::fromJson(Openpyxl::run(uR"(
import sys, json, openpyxl
def text(value):
    if value is None:
        return ""
    return "%.15g" % value if isinstance(value, float) else str(value)
sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps([[text(v) for v in row] for row in sheet.iter_rows(values_only=True)]))
)"_s, {path})).array();
        QVERIFY(grid.size() > 2);
        QStringList theirs, ours;
        for (qsizetype r = 0; r < grid.size(); ++r) {
            QStringList cells;
            for (const QJsonValue& value : grid.at(r).toArray())
                cells << value.toString();
            // Trailing empty cells are trimmed on both sides, so rows compare however far either
            // reader pads them.
            while (!cells.isEmpty() && cells.last().isEmpty())
                cells.removeLast();
            // Rows openpyxl gives as all empty are dropped, as the reader does not return rows
            // holding nothing.
            if (!cells.isEmpty())
                theirs << u"%1: %2"_s.arg(r + 1).arg(cells.join(u'|'));
        }
        SheetReader reader(path);
        SheetRow read;
        // No heading is sought, so the reader returns every row from the top, titles included.
        while (reader.readRow(read)) {
            QStringList cells;
            for (const SheetCell& cell : read.cells)
                cells << cell.text();
            while (!cells.isEmpty() && cells.last().isEmpty())
                cells.removeLast();
            ours << u"%1: %2"_s.arg(read.number).arg(cells.join(u'|'));
        }
        QCOMPARE(ours.join(u'\n'), theirs.join(u'\n'));
    }
}

void TestSheetReader::refusedFiles_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ReadLimits>("limits");
    QTest::addColumn<QString>("message");
    TestHome home(TestHome::Empty);
    const QString fixture = home.file(u"fixture.xlsx"_s);
    // Writes each fixture to one shared file and returns its bytes, which a test row then carries.
    auto workbook = [&](const Fixture& book) {
        book.write(fixture);
        QFile file(fixture);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    };
    const QByteArray good = workbook(oneCell(u"<c r=\"A3\" t=\"s\"><v>1</v></c>"_s));
    const ReadLimits defaults;

    // Text named .xlsx is not tried as CSV.
    QTest::newRow("text") << u"x.xlsx"_s << QByteArray("编号,姓名\n") << defaults
                          << u"“x.xlsx”不是 Excel 工作簿（.xlsx），也不是 CSV 文件，无法读取。"_s;
    QTest::newRow("empty") << u"x.xlsx"_s << QByteArray() << defaults << u"“x.xlsx”是空文件。"_s;
    ReadLimits small;
    small.fileBytes = 1 << 20;
    // One byte over a 1 MB limit; the size in the message is rounded up to whole megabytes.
    QTest::newRow("too large") << u"x.csv"_s << QByteArray((1 << 20) + 1, 'a') << small
                               << u"文件“x.csv”太大（2 MB），最多可读取 1 MB。"_s;
    // A well-formed ZIP that holds no workbook part.
    QTest::newRow("zip of something else") << u"x.xlsx"_s << zipOf({{u"readme.txt"_s, "hello"}}) << defaults
                                           << u"“x.xlsx”不是 Excel 工作簿（.xlsx），无法读取。"_s;
    // Half the bytes cuts the archive before the central directory at its end.
    QTest::newRow("cut short") << u"x.xlsx"_s << good.left(good.size() / 2) << defaults
                               << u"工作簿“x.xlsx”已损坏或不完整，无法读取。"_s;
    // Eight signature bytes and a zeroed block; named .xls with nothing else, they are reported as
    // the old format.
    QByteArray compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    compound += QByteArray(4096, '\0');
    QByteArray encrypted = compound;
    // Appends EncryptedPackage as UTF-16LE, each character followed by a zero byte; with that name
    // present the same start is reported as a password-protected workbook.
    for (const char c : QByteArrayView("EncryptedPackage"))
        encrypted.append(c).append('\0');
    QTest::newRow("password") << u"x.xlsx"_s << encrypted << defaults
                              << u"工作簿“x.xlsx”设有打开密码（已加密），无法读取。请在电子表格程序中取消密码，另存为 .xlsx 后再导入。"_s;
    QTest::newRow("old .xls") << u"x.xls"_s << compound << defaults
                              << u"“x.xls”是旧版 Excel 工作簿（.xls），请在电子表格程序中另存为 .xlsx 后再导入。"_s;

    // A worksheet that inflates a thousandfold.
    Fixture bomb = oneCell({});
    // 8 MB of blanks packs far tighter than 200-fold.
    bomb.replaced[u"xl/worksheets/sheet1.xml"_s] =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
        QByteArray(8 << 20, ' ') + "</sheetData></worksheet>";
    QTest::newRow("zip bomb") << u"x.xlsx"_s << workbook(bomb) << defaults
                              << u"工作簿“x.xlsx”中的 xl/worksheets/sheet1.xml 压缩比异常（超过 200 倍），可能是恶意构造的文件，已拒绝读取。"_s;
    // A worksheet larger than allowed, hardly compressible.
    Fixture large = oneCell({});
    QByteArray rows;
    // Random numbers keep the part from compressing much, so the 1 MB part limit trips rather than
    // the ratio check; rows stop once past 2 MB.
    for (int r = 1; rows.size() < (2 << 20); ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c><v>" +
                QByteArray::number(QRandomGenerator::global()->generate64()) + "</v></c></row>";
    large.replaced[u"xl/worksheets/sheet1.xml"_s] =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
        "</sheetData></worksheet>";
    ReadLimits onePart;
    onePart.partBytes = 1 << 20;
    QTest::newRow("part too large") << u"x.xlsx"_s << workbook(large) << onePart
                                    << u"工作簿“x.xlsx”中的 xl/worksheets/sheet1.xml 解压后超过 1 MB，可能是恶意构造的文件，已拒绝读取。"_s;
    // The central directory says the worksheet inflates to 100 bytes; it inflates to more.
    QByteArray understated = good;
    // The name occurs in both the local header and the central directory; lastIndexOf finds the
    // latter, whose fixed 46-byte header precedes the name.
    const qsizetype central = understated.lastIndexOf("xl/worksheets/sheet1.xml") - 46;
    // Offset 24 of that header is the uncompressed size, here set to 100.
    qToLittleEndian<quint32>(100, understated.data() + central + 24);
    QTest::newRow("part larger than stated") << u"x.xlsx"_s << understated << defaults
                                             << u"工作簿“x.xlsx”中的 xl/worksheets/sheet1.xml 解压后比记录的大小更大，可能是恶意构造的文件，已拒绝读取。"_s;
    // The central directory's checksum of the worksheet is not its bytes'.
    QByteArray wrongChecksum = good;
    // Offset 16 starts the CRC-32; flipping bits in its first byte makes it disagree with the
    // data.
    wrongChecksum[central + 16] = char(wrongChecksum.at(central + 16) ^ 0x5A);
    QTest::newRow("checksum that does not match") << u"x.xlsx"_s << wrongChecksum << defaults
                                                  << u"工作簿“x.xlsx”已损坏，无法读取 xl/worksheets/sheet1.xml（CRC 校验不符）。"_s;

    Fixture laughs = oneCell({});
    // Each entity expands to ten of the one before; the DTD is refused before any expansion.
    laughs.replaced[u"xl/sharedStrings.xml"_s] =
        "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY lol \"lol\"><!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;"
        "&lol;&lol;&lol;\"><!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>"
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>&lol3;</t></si></sst>";
    QTest::newRow("billion laughs") << u"x.xlsx"_s << workbook(laughs) << defaults
                                    << u"工作簿“x.xlsx”的 xl/sharedStrings.xml 含有 DTD 声明（DOCTYPE 或实体定义），"
                                       u"电子表格程序不会写出这样的内容，可能是恶意构造的文件，已拒绝读取。"_s;
    // Only shared strings 0 to 2 exist.
    QTest::newRow("missing shared string") << u"x.xlsx"_s << workbook(oneCell(u"<c r=\"A3\" t=\"s\"><v>9</v></c>"_s))
                                           << defaults << u"第 3 行“值”：共享文本编号“9”不存在，工作簿已损坏。"_s;
    // Markup that is not well formed, and worksheets that declare what no spreadsheet program writes.
    const QString damagedSheet = u"工作簿“x.xlsx”已损坏：xl/worksheets/sheet1.xml 无法读取（%1）。"_s;
    // Replaces the whole worksheet, for markup that oneCell's wrapping in row 3 cannot produce.
    auto withSheet = [&](const QByteArray& sheet) {
        Fixture book = oneCell({});
        book.replaced[u"xl/worksheets/sheet1.xml"_s] = sheet;
        return workbook(book);
    };
    const QByteArray sheetStart = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                                  "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
    // <v> is never closed before </c>.
    QTest::newRow("broken XML") << u"x.xlsx"_s << workbook(oneCell(u"<c r=\"A3\"><v>1</c>"_s)) << defaults
                                << damagedSheet.arg(u"结束标记“</c>”与开始标记“<v>”不配对"_s);
    // Only XML's predefined entities are known; &nbsp; is not one.
    QTest::newRow("undefined entity")
        << u"x.xlsx"_s << workbook(oneCell(u"<c r=\"A3\" t=\"inlineStr\"><is><t>A&nbsp;B</t></is></c>"_s)) << defaults
        << damagedSheet.arg(u"未定义的实体“&nbsp;”"_s);
    QTest::newRow("bare ampersand")
        << u"x.xlsx"_s << workbook(oneCell(u"<c r=\"A3\" t=\"inlineStr\"><is><t>A & B</t></is></c>"_s)) << defaults
        << damagedSheet.arg(u"“&”后面没有实体：“& B”"_s);
    // Character 0 is not allowed in XML.
    QTest::newRow("reference to no character")
        << u"x.xlsx"_s << workbook(oneCell(u"<c r=\"A3\" t=\"inlineStr\"><is><t>&#0;</t></is></c>"_s)) << defaults
        << damagedSheet.arg(u"字符引用“&#0;”无效"_s);
    QTest::newRow("attribute without quotes") << u"x.xlsx"_s << workbook(oneCell(u"<c r=A3><v>1</v></c>"_s)) << defaults
                                              << damagedSheet.arg(u"元素“c”的属性“r”的值没有引号"_s);
    // The part ends inside a value.
    QTest::newRow("worksheet cut short") << u"x.xlsx"_s << withSheet(sheetStart + "<row r=\"3\"><c r=\"A3\"><v>1")
                                         << defaults << damagedSheet.arg(u"内容不完整"_s);
    QTest::newRow("bytes that are not UTF-8")
        << u"x.xlsx"_s << withSheet(sheetStart + "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>\xFF\xFE</t></is></c>"
                                                 "</row></sheetData></worksheet>")
        << defaults << damagedSheet.arg(u"含有不是 UTF-8 编码的字节"_s);
    QTest::newRow("another encoding declared")
        << u"x.xlsx"_s << withSheet("<?xml version=\"1.0\" encoding=\"GB2312\"?>" + sheetStart + "</sheetData></worksheet>")
        << defaults << damagedSheet.arg(u"只能读取 UTF-8 编码的内容（此处为 GB2312）"_s);
    QTest::newRow("DTD in the worksheet")
        << u"x.xlsx"_s << withSheet("<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"b\">]>" + sheetStart +
                                    "</sheetData></worksheet>")
        << defaults
        << u"工作簿“x.xlsx”的 xl/worksheets/sheet1.xml 含有 DTD 声明（DOCTYPE 或实体定义），"
           u"电子表格程序不会写出这样的内容，可能是恶意构造的文件，已拒绝读取。"_s;
    // The quote opened in row 2's 姓名 field never closes, so the rest of the file would be one
    // field.
    QTest::newRow("unclosed quote") << u"x.csv"_s << QByteArray("值,姓名\n1,\"张三\n2,李四\n") << defaults
                                    << u"第 2 行“姓名”：引号没有配对，文件不完整。"_s;
    // These five bytes are valid text in neither encoding.
    QTest::newRow("not text") << u"x.csv"_s << QByteArray("\x81\x30\xFF\xFF\n", 5) << defaults
                              << u"“x.csv”不是 UTF-8 或 GB18030 编码的文本文件，无法读取。"_s;
}

void TestSheetReader::refusedFiles()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(ReadLimits, limits);
    QFETCH(QString, message);
    TestHome home(TestHome::Empty);
    const QString path = home.file(fileName);
    // Each case's bytes go under its own file name, as the extension changes how the reader treats
    // them.
    writeFile(path, bytes);
    QCOMPARE(readAll(path, {u"值"_s}, limits), message);
}

QTEST_GUILESS_MAIN(TestSheetReader)
#include "TestSheetReader.moc"
