/*
 * Tests the workbook export end to end: a template is opened by name, cells and placeholders are
 * filled, the result is saved, and the file is read back with Workbook::readFirstSheet and checked
 * again with the Openpyxl helper. writeHomeTemplate copies the built-in template into a test
 * home's xlt/ folder after editing its parts, and WorkbookTemplate::open then uses that copy
 * instead of the built-in one. Further tests drive ZipWriter and Zip::read directly, and check
 * sheet-name cleaning, export file naming, and the checks Workbook::verify makes on a finished
 * package. Rows must be written in non-decreasing order, while the cells within a row may arrive
 * in any column order.
 */
#include "core/ProgramHome.h"
#include "export/WorkbookTemplate.h"
#include "export/Zip.h"
#include "export/ZipWriter.h"
#include "support/TestHome.h"
#include "support/Workbooks.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <functional>

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

using namespace Qt::StringLiterals;
using Workbook::WorkbookTemplate;
using Workbook::ExportError;

namespace {
// Puts the built-in template, changed by `change`, into the home's xlt/ as jcda.xltx.
void writeHomeTemplate(const TestHome& home, const std::function<void(Zip::Entries&)>& change)
{
    // The built-in template comes from the Qt resource system; Zip::read loads every part into
    // memory so that `change` can edit, add or remove parts before they are zipped again.
    QFile builtIn(u":/xlt/jcda.xltx"_s);
    QVERIFY(builtIn.open(QIODevice::ReadOnly));
    Zip::Entries parts = Zip::read(builtIn.readAll());
    change(parts);
    QString problem;
    // The xlt folder must exist before Zip::write can create the file in it; any reason for a
    // failed write is placed in `problem`.
    QDir().mkpath(home.file(u"xlt"_s));
    QVERIFY(Zip::write(home.file(u"xlt/jcda.xltx"_s), parts, &problem));
}
} // namespace

// Each private slot is run by QtTest as one test, and a slot ending in _data supplies the rows for
// the slot of the same name.
class TestExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cellsKeepTheirKind();
    void textsFromTheEngine_data();
    void textsFromTheEngine();
    void templateRowsStayAndDataReplacesTheRest();
    void homeTemplateReplacesBuiltIn();
    void placeholderSplitIntoRuns();
    void badTemplates_data();
    void badTemplates();
    void rowsGoDownward();
    void failedSaveLeavesNoFile();
    void exportNamesNeverRepeat();
    void zipEntriesRoundTrip_data();
    void zipEntriesRoundTrip();
    void zipWithWrongChecksumIsRefused();
    void sheetNames_data();
    void sheetNames();
    void workbooksAreCheckedAsReadersReadThem_data();
    void workbooksAreCheckedAsReadersReadThem();
    void brokenTemplatePartIsNeverReportedWritten();
};

// Checks that text stays text even when it looks like a number, and that amounts given in cents
// come back with two decimals: 123450 cents is read as "1234.50" and -5 cents as "-0.05".
void TestExport::cellsKeepTheirKind()
{
    TestHome home;
    auto sheet = WorkbookTemplate::open(u"jcda.xltx"_s);
    // The placeholder sits in the template's row 1 title, so the title reads back as the escaped
    // value followed by the rest of that title.
    sheet->setPlaceholder(u"{公司名称}"_s, u"A&B <公司>"_s);
    sheet->setText(3, 1, u"0012"_s);
    sheet->setText(3, 11, u"11010519491231002X"_s);
    sheet->setText(3, 12, u"110105194912310021"_s);
    // An empty text still produces a cell in column 13, which the XML check further down looks
    // for.
    sheet->setText(3, 13, QString());
    sheet->setText(3, 14, u"末"_s);
    // Column 2 of row 3 is written after column 14, so within a row the column order does not
    // matter; only rows must move downward.
    sheet->setNumber(3, 2, Money::fromCents(123450));
    sheet->setNumber(4, 2, Money::fromCents(-5));
    sheet->setText(4, 3, u"a<b>&\"c\"\u0001d"_s);
    const QString path = home.file(u"out.xlsx"_s);
    sheet->saveAs(path);

    const Workbook::ReadSheet read = Workbook::readFirstSheet(path);
    // Rows 1 and 2 are the template's own header rows; row 2 runs at least to column 33.
    QCOMPARE(read[1][1].text, u"A&B <公司>职工基础档案"_s);
    QCOMPARE(read[2][1].text, u"编号"_s);
    QCOMPARE(read[2][33].text, u"建档人"_s);
    QCOMPARE(read[3][1].text, u"0012"_s);
    QVERIFY(!read[3][1].number);
    QCOMPARE(read[3][12].text, u"110105194912310021"_s);
    QVERIFY(!read[3][12].number);
    QVERIFY(read[3][2].number);
    QCOMPARE(read[3][2].text, u"1234.50"_s);
    QCOMPARE(read[4][2].text, u"-0.05"_s);
    QCOMPARE(read[4][3].text, u"a<b>&\"c\" d"_s);
    QVERIFY(read[3][13].text.isEmpty());
    QCOMPARE(read[3][14].text, u"末"_s);

    // A workbook now, no longer a template.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const Zip::Entries parts = Zip::read(file.readAll());
    for (const Zip::Entry& entry : parts) {
        // The content type must change from the template type to a workbook, or the file would
        // still be handled as a template.
        if (entry.name == u"[Content_Types].xml"_s) {
            QVERIFY(entry.data.contains("spreadsheetml.sheet.main+xml"));
            QVERIFY(!entry.data.contains("template"));
        }
        if (entry.name == u"xl/worksheets/sheet1.xml"_s) {
            // A cell after a gap names its place, the next one follows it; an empty text keeps
            // its style and has no value.
            const qsizetype k3 = entry.data.indexOf("<c r=\"K3\" s=\"3\" t=\"inlineStr\"><is><t>11010519491231002X<");
            QVERIFY(k3 > 0);
            QVERIFY(entry.data.indexOf("</c><c s=\"3\" t=\"inlineStr\"><is><t>110105194912310021<", k3) > k3);
            QVERIFY(entry.data.contains("110105194912310021</t></is></c><c s=\"3\"/><c s=\"3\" t=\"inlineStr\"><is><t>末<"));
        }
    }
    // The same file is also checked cell by cell through the Openpyxl helper.
    Openpyxl::expectSameCells(path);
}

// Texts handed over as the engine's bytes: whatever they hold, the worksheet stays readable and
// shows them as the program would.
void TestExport::textsFromTheEngine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("markup") << QByteArray("a<b>&\"c\"") << u"a<b>&\"c\""_s;
    // Control bytes other than tab become blanks, one per byte: \x01 and \x1F give two spaces and
    // the tab is kept.
    QTest::newRow("controls as blanks") << QByteArray("a\x01\x1F\tb") << u"a  \tb"_s;
    QTest::newRow("non-characters as blanks") << QByteArray("a\xEF\xBF\xBE\xEF\xBF\xBF" "b") << u"a  b"_s;
    QTest::newRow("Chinese, replacement character, emoji")
        << QByteArray("张\xEF\xBF\xBD\xF0\x9F\x98\x80") << u"张\uFFFD\U0001F600"_s;
    QTest::newRow("blanks kept") << QByteArray("  a\xE3\x80\x80") << u"  a\u3000"_s;
    // Invalid UTF-8 becomes one replacement character per bad byte: one stray byte gives one here,
    // and the truncated, overlong, surrogate and out-of-range rows below give two, two, three and
    // four.
    QTest::newRow("stray byte") << QByteArray("a\xFF" "b") << u"a\uFFFDb"_s;
    QTest::newRow("cut short") << QByteArray("a<\xE5\xBC") << u"a<\uFFFD\uFFFD"_s;
    QTest::newRow("overlong") << QByteArray("a\xC0\xAF" "b") << u"a\uFFFD\uFFFDb"_s;
    QTest::newRow("surrogate") << QByteArray("a\xED\xA0\x80" "b") << u"a\uFFFD\uFFFD\uFFFDb"_s;
    QTest::newRow("beyond U+10FFFF") << QByteArray("a\xF4\x90\x80\x80 ") << u"a\uFFFD\uFFFD\uFFFD\uFFFD "_s;
    // Long plain runs and Chinese are looked at several bytes at once: what needs care inside them.
    QTest::newRow("markup deep in plain text")
        << QByteArray("abcdefg<hijklmno&pqrstuvw\"") << u"abcdefg<hijklmno&pqrstuvw\""_s;
    // The octal escape \001 ends before the '9', so the control byte comes right after eight plain
    // bytes and must still become a blank.
    QTest::newRow("control deep in plain text") << QByteArray("01234567\0019abcdefgh") << u"01234567 9abcdefgh"_s;
    // A non-character counts as a single blank even though it takes three bytes, whereas the
    // surrogate in the next row gives three replacement characters.
    QTest::newRow("Chinese, then a non-character") << QByteArray("张三\xEF\xBF\xBE") << u"张三 "_s;
    QTest::newRow("Chinese, then a surrogate")
        << QByteArray("工资\xED\xA0\x80") << u"工资\uFFFD\uFFFD\uFFFD"_s;
    QTest::newRow("Chinese cut short after plain text")
        << QByteArray("12345678张\xE5\xBC") << u"12345678张\uFFFD\uFFFD"_s;
}

// The same bytes are placed first in a row, alone in a row, and between other cells, so any bad
// handling would show up in the neighbouring cells "after", "before" and the number.
void TestExport::textsFromTheEngine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    TestHome home;
    auto sheet = WorkbookTemplate::open(u"jcda.xltx"_s);
    sheet->setUtf8Text(3, 1, bytes);
    sheet->setUtf8Text(3, 2, "after"); // the row's later cells are not disturbed
    sheet->setUtf8Text(4, 1, bytes);
    sheet->setUtf8Text(5, 1, "before"); // nor its earlier ones
    sheet->setUtf8Text(5, 2, bytes);
    sheet->setNumber(5, 3, Money::fromCents(-120));
    const QString path = home.file(u"out.xlsx"_s);
    sheet->saveAs(path);
    const Workbook::ReadSheet read = Workbook::readFirstSheet(path);
    QCOMPARE(read[3][1].text, shown);
    QCOMPARE(read[3][2].text, u"after"_s);
    QCOMPARE(read[4][1].text, shown);
    QCOMPARE(read[5][1].text, u"before"_s);
    QCOMPARE(read[5][2].text, shown);
    QCOMPARE(read[5][3].text, u"-1.20"_s);
    QVERIFY(read[5][3].number);
    Openpyxl::expectSameCells(path);
}

// With nothing written, only the template's rows 1 and 2 exist, and the placeholder is left as it
// stands.
void TestExport::templateRowsStayAndDataReplacesTheRest()
{
    TestHome home;
    auto sheet = WorkbookTemplate::open(u"jcda.xltx"_s);
    const QString path = home.file(u"empty.xlsx"_s);
    sheet->saveAs(path); // nothing written: the template's rows as they are
    const Workbook::ReadSheet read = Workbook::readFirstSheet(path);
    QCOMPARE(read.keys(), (QList<int>{1, 2}));
    QCOMPARE(read[1][1].text, u"{公司名称}职工基础档案"_s);
    Openpyxl::expectSameCells(path);
}

void TestExport::homeTemplateReplacesBuiltIn()
{
    TestHome home;
    // Every part has its title text replaced, so the expected title can only come from the home
    // copy.
    writeHomeTemplate(home, [](Zip::Entries& parts) {
        for (Zip::Entry& entry : parts)
            entry.data.replace("职工基础档案", "花名册");
    });

    auto sheet = WorkbookTemplate::open(u"jcda.xltx"_s);
    sheet->setPlaceholder(u"{公司名称}"_s, u"测试公司"_s);
    sheet->setText(3, 1, u"1"_s);
    sheet->saveAs(home.file(u"own.xlsx"_s));
    QCOMPARE(Workbook::readFirstSheet(home.file(u"own.xlsx"_s))[1][1].text, u"测试公司花名册"_s);
}

// A spreadsheet program may keep a title as shared text in runs of different fonts.
void TestExport::placeholderSplitIntoRuns()
{
    TestHome home;
    // The inline title becomes a reference to shared string 0, and the new shared string splits
    // the placeholder over three runs with the first run in bold; the expected "职工名册" proves the
    // shared string was the one used.
    writeHomeTemplate(home, [](Zip::Entries& parts) {
        for (Zip::Entry& entry : parts)
            if (entry.name == u"xl/worksheets/sheet1.xml"_s)
                entry.data.replace(QStringLiteral("t=\"inlineStr\"><is><t>{公司名称}职工基础档案</t></is>").toUtf8(),
                                   "t=\"s\"><v>0</v>");
        parts.append({u"xl/sharedStrings.xml"_s,
                      QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/"
                                     "spreadsheetml/2006/main\"><si><r><rPr><b/></rPr><t>{</t></r><r><t>公司名称</t></r>"
                                     "<r><t>}职工名册</t></r></si></sst>")
                          .toUtf8()});
    });

    auto sheet = WorkbookTemplate::open(u"jcda.xltx"_s);
    sheet->setPlaceholder(u"{公司名称}"_s, u"A&B"_s);
    sheet->setText(3, 1, u"1"_s);
    sheet->saveAs(home.file(u"runs.xlsx"_s));
    QCOMPARE(Workbook::readFirstSheet(home.file(u"runs.xlsx"_s))[1][1].text, u"A&B职工名册"_s);
}

void TestExport::badTemplates_data()
{
    // An empty content writes no file at all, so that row tests the missing-template message;
    // startsWith allows more detail after the expected text.
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QByteArray() << u"找不到导出模板 nosuch.xltx。"_s;
    QTest::newRow("not a zip") << QByteArray("this is no workbook") << u"导出模板 nosuch.xltx 已损坏"_s;
}

void TestExport::badTemplates()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    TestHome home;
    if (!content.isEmpty()) {
        QDir().mkpath(home.file(u"xlt"_s));
        QFile f(home.file(u"xlt/nosuch.xltx"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    try {
        // open must throw ExportError; reaching QFAIL means the bad template was accepted.
        WorkbookTemplate::open(u"nosuch.xltx"_s);
        QFAIL("opened");
    } catch (const ExportError& e) {
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
}

void TestExport::rowsGoDownward()
{
    TestHome home;
    auto sheet = WorkbookTemplate::open(u"jcda.xltx"_s);
    sheet->setText(4, 1, u"x"_s);
    // After row 4 has been written, going back to row 3 throws, although writing the same row
    // again works, as cellsKeepTheirKind shows.
    QVERIFY_THROWS_EXCEPTION(ExportError, sheet->setText(3, 1, u"y"_s));
}

void TestExport::failedSaveLeavesNoFile()
{
    TestHome home;
    auto sheet = WorkbookTemplate::open(u"jcda.xltx"_s);
    sheet->setText(3, 1, u"x"_s);
    const QString path = home.file(u"no/such/folder/out.xlsx"_s);
    // The folder does not exist, so saving throws, and neither the target file nor a ".part" file
    // beside it may remain.
    QVERIFY_THROWS_EXCEPTION(ExportError, sheet->saveAs(path));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(path + u".part"_s));
}

void TestExport::exportNamesNeverRepeat()
{
    TestHome home;
    const QDateTime when(QDate(2026, 12, 13), QTime(9, 30, 5));
    // The name is the title, the date, and the time as HHmmss, in the exports folder; once that
    // file exists, " (2)" is added before the extension.
    const QString first = Workbook::newExportPath(u"职工档案 全部"_s, when);
    QCOMPARE(first, ProgramHome::exportsDir() + u"/职工档案 全部 2026-12-13 093005.xlsx"_s);
    QFile(first).open(QIODevice::WriteOnly);
    const QString second = Workbook::newExportPath(u"职工档案 全部"_s, when);
    QCOMPARE(second, ProgramHome::exportsDir() + u"/职工档案 全部 2026-12-13 093005 (2).xlsx"_s);
}

void TestExport::sheetNames_data()
{
    // Each row: the names wanted in turn and the names given.
    QTest::addColumn<QStringList>("wanted");
    QTest::addColumn<QStringList>("given");
    // 30 units plus an emoji, which is two UTF-16 units, makes 32, which is over 31, so the emoji
    // is dropped whole; with 29 units the total is 31 and the emoji stays.
    const QString thirty = QString(30, u'B');
    QTest::newRow("an emoji that does not fit is left out whole")
        << QStringList{thirty + u"\U0001F3E6"_s} << QStringList{thirty};
    QTest::newRow("an emoji that fits stays") << QStringList{QString(29, u'B') + u"\U0001F3E6"_s}
                                               << QStringList{QString(29, u'B') + u"\U0001F3E6"_s};
    // Each of [ ] : / ? * becomes an underscore, and spaces are kept.
    QTest::newRow("forbidden characters") << QStringList{u"工商银行 [北京]:a/b?*"_s}
                                          << QStringList{u"工商银行 _北京__a_b__"_s};
    QTest::newRow("apostrophes at the ends") << QStringList{u"'农行'"_s} << QStringList{u"农行"_s};
    // A name that is all blank and the reserved "history" both fall back to "备用", and the second
    // fallback collides with the first, so it becomes "备用 (2)".
    QTest::newRow("nothing left or reserved") << QStringList{u"  "_s, u"history"_s}
                                              << QStringList{u"备用"_s, u"备用 (2)"_s};
    // Names are compared ignoring case, and a suffix that would go past 31 cuts the name first: 27
    // X plus " (2)" is 31.
    QTest::newRow("unique ignoring case, within 31")
        << QStringList{u"Bank"_s, u"BANK"_s, QString(31, u'x'), QString(31, u'X')}
        << QStringList{u"Bank"_s, u"BANK (2)"_s, QString(31, u'x'), QString(27, u'X') + u" (2)"_s};
}

void TestExport::sheetNames()
{
    QFETCH(QStringList, wanted);
    QFETCH(QStringList, given);
    // `used` is shared by every call within one row, which is how the later names see the earlier
    // ones.
    QSet<QString> used;
    QStringList names;
    for (const QString& w : std::as_const(wanted))
        names << Workbook::sheetName(w, used, u"备用"_s);
    QCOMPARE(names, given);
    // Every name given must also pass Workbook::isValidSheetName.
    for (const QString& name : std::as_const(names))
        QVERIFY(Workbook::isValidSheetName(name));
}

void TestExport::workbooksAreCheckedAsReadersReadThem_data()
{
    // Each row: what is changed in a small good workbook, and a part of the message (empty: none).
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    // Each change is written as kind:value, where sheet replaces the worksheet XML, name sets the
    // first sheet's name, and second adds a second sheet; an empty change leaves the workbook as
    // built.
    QTest::newRow("as written") << QString() << QString();
    QTest::newRow("a part not closed") << u"sheet:<worksheet><sheetData>"_s << u"不是格式正确的 XML"_s;
    QTest::newRow("a bare ampersand") << u"sheet:<worksheet>A & B</worksheet>"_s << u"不是格式正确的 XML"_s;
    QTest::newRow("tags crossed") << u"sheet:<worksheet><a><b></a></b></worksheet>"_s << u"不是格式正确的 XML"_s;
    QTest::newRow("a half emoji in a name") << u"name:ab<half>"_s << u"不是格式正确的 XML"_s;
    // 32 characters is one more than a sheet name may have.
    QTest::newRow("a name too long") << u"name:"_s + QString(32, u'n') << u"无效"_s;
    // "SHEET1" matches "Sheet1" when case is ignored.
    QTest::newRow("two names alike") << u"second:SHEET1"_s << u"重复"_s;
    // The second sheet points to rId2, whose target worksheets/sheet2.xml is never added to the
    // package.
    QTest::newRow("a sheet missing") << u"second:其它"_s << u"缺失"_s;
}

void TestExport::workbooksAreCheckedAsReadersReadThem()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    TestHome home;
    // section(u':', 1) keeps everything after the first colon, so values that contain colons stay
    // whole; an empty change gives an empty kind and matches no branch.
    const QString kind = change.section(u':', 0, 0);
    const QString value = change.section(u':', 1);
    QByteArray name = u"Sheet1"_s.toUtf8();
    if (kind == u"name"_s)
        name = value.toUtf8().replace("<half>", "\xED\xA0\xBC"); // a lone surrogate, as a bad cut leaves it
    QByteArray sheets = "<sheet name=\"" + name + "\" sheetId=\"1\" r:id=\"rId1\"/>";
    if (kind == u"second"_s)
        sheets += "<sheet name=\"" + value.toUtf8() + "\" sheetId=\"2\" r:id=\"rId2\"/>";
    const QByteArray sheet = kind == u"sheet"_s ? value.toUtf8()
                                                : QByteArray("<worksheet xmlns=\"http://schemas.openxmlformats.org/"
                                                             "spreadsheetml/2006/main\"><sheetData/></worksheet>");
    // A minimal package: content types, root relationships, the workbook with its sheet list, and
    // relationships naming two worksheets, of which only sheet1.xml is ever present.
    const Zip::Entries parts{
        {u"[Content_Types].xml"_s,
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
         "ContentType=\"application/xml\"/><Default Extension=\"rels\" ContentType=\"application/xml\"/></Types>"},
        {u"_rels/.rels"_s,
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"xl/workbook.xml\"/></Relationships>"},
        {u"xl/workbook.xml"_s,
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" +
             sheets + "</sheets></workbook>"},
        {u"xl/_rels/workbook.xml.rels"_s,
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet2.xml\"/></Relationships>"},
        {u"xl/worksheets/sheet1.xml"_s, sheet},
    };
    const QString path = home.file(u"check.xlsx"_s);
    QString problem;
    QVERIFY(Zip::write(path, parts, &problem));
    try {
        // verify throws ExportError for a package that readers would refuse; its message always
        // starts with the fixed prefix checked below.
        Workbook::verify(path);
        QVERIFY2(message.isEmpty(), "a broken workbook passed the check");
    } catch (const ExportError& e) {
        QVERIFY2(!message.isEmpty() && e.message().contains(message), qPrintable(e.message()));
        QVERIFY(e.message().startsWith(u"写出的工作簿无法被电子表格程序读取："_s));
    }
}

void TestExport::brokenTemplatePartIsNeverReportedWritten()
{
    // A home template whose style part is cut short: the export is refused and nothing is left.
    TestHome home;
    // Removing the last 20 bytes leaves styles.xml malformed, and saveAs has to notice that in a
    // part copied from the template.
    writeHomeTemplate(home, [](Zip::Entries& parts) {
        for (Zip::Entry& entry : parts)
            if (entry.name == u"xl/styles.xml"_s)
                entry.data.chop(20);
    });
    auto sheet = WorkbookTemplate::open(u"jcda.xltx"_s);
    sheet->setText(3, 1, u"甲"_s);
    const QString path = home.file(u"out.xlsx"_s);
    QVERIFY_THROWS_EXCEPTION(ExportError, sheet->saveAs(path));
    QVERIFY(!QFileInfo::exists(path));
}

// QTEST_GUILESS_MAIN supplies main() without a GUI application; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestExport)
#include "TestExport.moc"

void TestExport::zipEntriesRoundTrip_data()
{
    // Sizes around the writer's 1 MiB blocks, text and incompressible bytes, written in pieces.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("piece");
    QByteArray text;
    // 5 << 19 is 2,621,440 bytes, that is 2.5 MiB of repetitive row text, which compresses well.
    while (text.size() < (5 << 19))
        text += "<row r=\"" + QByteArray::number(text.size()) + "\"><c><v>张三 " + QByteArray::number(text.size() % 977) +
                "</v></c></row>";
    // 3 << 20 is 3 MiB; the fixed seed 12 gives the same bytes on every run, and size/4 words fill
    // the whole buffer.
    QByteArray noise(3 << 20, Qt::Uninitialized);
    QRandomGenerator generator(12);
    generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    QTest::newRow("empty") << QByteArray() << 1 << 1;
    QTest::newRow("one byte") << QByteArray("x") << 6 << 1;
    // Exactly 1 << 20 bytes written as one piece; the next row adds one byte and writes in
    // 4096-byte pieces, so the last piece holds only that byte.
    QTest::newRow("a block exactly") << text.left(1 << 20) << 1 << (1 << 20);
    QTest::newRow("a block and a byte") << text.left((1 << 20) + 1) << 1 << 4096;
    // 333 does not divide the block size, so pieces straddle block boundaries.
    QTest::newRow("text in rows") << text << 1 << 333;
    QTest::newRow("text, small level") << text << 9 << 65536;
    QTest::newRow("incompressible") << noise << 1 << 100000;
}

void TestExport::zipEntriesRoundTrip()
{
    QFETCH(QByteArray, data);
    QFETCH(int, level);
    QFETCH(int, piece);
    QBuffer device;
    QVERIFY(device.open(QIODevice::WriteOnly));
    {
        // The writer lives in an inner scope that closes before the buffer is read; a small stored
        // file comes before and after the streamed one, so the offsets of the later entries depend
        // on it.
        ZipWriter zip(&device);
        zip.addFile(u"first.xml"_s, "<a/>");
        zip.beginFile(u"xl/worksheets/sheet1.xml"_s, level);
        for (qsizetype at = 0; at < data.size(); at += piece)
            zip.write(QByteArrayView(data.constData() + at, std::min<qsizetype>(piece, data.size() - at)));
        zip.endFile();
        zip.addFile(u"last.xml"_s, "<b/>");
        zip.finish();
    }
    const Zip::Entries entries = Zip::read(device.data()); // sizes and CRCs checked
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].data, QByteArray("<a/>"));
    QCOMPARE(entries[1].name, u"xl/worksheets/sheet1.xml"_s);
    // QVERIFY rather than QCOMPARE, so that a mismatch does not print megabytes of data.
    QVERIFY(entries[1].data == data);
    QCOMPARE(entries[2].data, QByteArray("<b/>"));
}

void TestExport::zipWithWrongChecksumIsRefused()
{
    QBuffer device;
    QVERIFY(device.open(QIODevice::WriteOnly));
    {
        ZipWriter zip(&device);
        zip.addFile(u"a.xml"_s, "<a>内容</a>");
        zip.finish();
    }
    QByteArray archive = device.data();
    // The untouched archive reads as one entry, so the later failure comes from the changed byte
    // alone.
    QCOMPARE(Zip::read(archive).size(), 1);
    // "PK\x01\x02" marks a central directory header in a ZIP file; a local header comes before it,
    // so it is found past offset 0.
    const qsizetype central = archive.indexOf("PK\x01\x02");
    QVERIFY(central > 0);
    // Bytes 16 to 19 of a central directory header hold the CRC-32, and the XOR with 0x55 is
    // certain to change the first of them.
    archive[central + 16] = char(archive[central + 16] ^ 0x55); // the entry's CRC-32
    try {
        Zip::read(archive);
        QFAIL("a wrong checksum was read");
    } catch (const Zip::Unreadable& e) {
        QVERIFY(!e.message().isEmpty());
    }
}
