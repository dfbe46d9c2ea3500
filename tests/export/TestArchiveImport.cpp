// Employees from a sheet into the archive: headings matched, each row checked, one transaction,
// the refused rows written beside the file with their reasons.
#include "core/Connection.h"
#include "core/archive/ArchiveDb.h"
#include "core/archive/ArchiveImport.h"
#include "core/organisation/OrganisationDb.h"
#include "export/ArchiveExport.h"
#include "export/ArchiveImportSheet.h"
#include "export/ImportSheet.h"
#include "export/WorkbookTemplate.h"
#include "support/TestHome.h"
#include "support/Workbooks.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtTest>

using namespace Qt::StringLiterals;
using ArchiveImport::Existing;
using ArchiveImport::Options;

namespace {

// Nine headings, so the refused workbook puts 错误原因 in the tenth column, as refusedRows checks.
// Each line in refusedRows_data has nine cells to match.
const QString kHeadings = u"编号,姓名,性别,身份证号,出生日期,单位,部门,民族,移动电话"_s;
// A valid identity number of a man born 1990-05-17.
const QString kGoodId = u"110105199005170011"_s;

// Writes the bytes as given, with no text encoding, so a test can supply GB18030 itself. A failed
// QVERIFY here only returns from this helper, not from the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// With the default name the refused workbook becomes "staff 未导入.xlsx", the file refusedRows opens.
QString writeCsv(const TestHome& home, const QStringList& lines, const QString& name = u"staff.csv"_s)
{
    return writeLines(home, name, lines);
}

// One unit, one department under it and one 民族 value. The refused-row cases rely on 分厂, 车间 and 火星族
// being absent.
void prepareOrganisation()
{
    OrganisationDb::addUnit(u"总厂"_s);
    OrganisationDb::addDepartment(u"总厂"_s, u"财务科"_s);
    OrganisationDb::addLookupValue(u"民族"_s, u"汉族"_s);
}

// Imports as user admin, which the tests read back as 建档人. The refused workbook is written only
// when some row was refused. A run with no refusals leaves any earlier refused file as it was, so
// a test that wants to see it rewritten must remove it first.
ArchiveImportSheet::Outcome importFile(const QString& path, Options options = {})
{
    const ArchiveImportSheet::Layout layout = ArchiveImportSheet::open(path);
    ArchiveImportSheet::Outcome outcome = ArchiveImportSheet::run(layout, options, u"admin"_s);
    if (outcome.result.refusedInAll() > 0)
        ArchiveImportSheet::writeRefused(layout, outcome, ImportSheet::refusedPath(path));
    return outcome;
}

// Every employee's 32 fields and 建档人 and 像片 in 编号 order, without the key.
QList<QStringList> archiveRows()
{
    // One QStringList per employee, its texts in the order employeeFields gives. Index 11 is 出生日期
    // and index 32 is 建档人, as the tests below read them.
    QList<QStringList> rows;
    conn::Session cn;
    QStringList columns;
    for (const ArchiveDb::EmployeeField& f : ArchiveDb::employeeFields())
        columns << u'"' + f.column + u'"';
    // The callback gets rows in 编号 order and turns every column into text, so comparing two
    // results compares every field, empty ones too.
    cn->stream(u"SELECT %1 FROM 基础档案表 ORDER BY 编号"_s.arg(columns.join(u", "_s)), {},
               [&](const conn::StreamRow& row) {
                   QStringList texts;
                   for (int i = 0; i < row.columnCount(); ++i)
                       texts << row.text(i);
                   rows << texts;
               });
    return rows;
}

qint64 employees()
{
    conn::Session cn;
    // Counts every employee row, however many share an 编号.
    return cn->integer(u"SELECT count(*) FROM 基础档案表"_s);
}

// An employee's entries of one kind as the employee editor lists them: 职工姓名 and the values,
// joined by |.
QStringList entriesOf(const QString& number, const SubRecordKind& kind)
{
    QStringList lines;
    // numbersInUse maps an 编号 to the ids of every employee holding it. An unknown 编号 yields no ids
    // and so no lines.
    for (qint64 employeeId : ArchiveDb::numbersInUse().value(number)) {
        const TextTableModel::Rows rows = ArchiveDb::entries(kind, employeeId, kind.inEditor);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            QStringList texts;
            // Reads kind.inEditor.size() columns from column 2 on. The expected strings show the
            // first of these is the employee's name, followed by the entry's values.
            for (int c = 2; c < 2 + kind.inEditor.size(); ++c)
                texts << rows.text(r, c);
            lines << texts.join(u'|');
        }
    }
    return lines;
}

} // namespace

class TestArchiveImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exportedArchiveImportsAgainUnchanged();
    void refusedRows_data();
    void refusedRows();
    void existingNumbersSkippedOrUpdated();
    void missingEntriesCreatedWhenAsked();
    void identityNumbersWarnOnly();
    void gb18030WithTitleRowAndLooseHeadings();
    void fileBrokenMidwayWritesNothing();
    void entrySheets_data();
    void entrySheets();
    void templateImportsWithItsEntries();
};

// Export → import leaves the archive as it was: with --update every row is found unchanged, and
// into an emptied archive every row comes back field for field.
void TestArchiveImport::exportedArchiveImportsAgainUnchanged()
{
    TestHome home;
    prepareOrganisation();
    const auto& fields = ArchiveDb::employeeFields();
    for (int i = 1; i <= 3; ++i) {
        ArchiveDb::Employee e;
        // Every imported field gets a distinct value 值i-f, so a column shifted on the way out or
        // back in breaks the final comparison.
        for (int f = 0; f < ArchiveImport::kImportedFields; ++f)
            e.*fields.at(f).member = u"值%1-%2"_s.arg(i).arg(f);
        e.number = u"00%1"_s.arg(i);
        e.name = u"职工%1"_s.arg(i);
        e.sex = i == 2 ? u"女"_s : u"男"_s;
        e.maritalStatus = u"已婚"_s;
        e.nationality = u"汉族"_s;
        e.unit = u"总厂"_s;
        e.department = i == 3 ? QString() : u"财务科"_s;
        // "0012" must come back with its zeros, so the export has to keep 身份证号 as text.
        e.idNumber = i == 1 ? kGoodId : u"0012"_s; // leading zeros stay
        e.birthDate = u"1990-05-17"_s;
        // The dates differ per employee (2010-01-01, -02, -03), so rows cannot be matched by
        // accident.
        e.workStart = e.joined = e.contractStart = u"2010-01-0%1"_s.arg(i);
        e.contractEnd = QString();
        e.remark = u"  备注 & <注意>"_s.trimmed();
        e.creator = u"admin"_s;
        // These indices are cleared last. A value in a list field must be in its list, as the "not
        // in the list" row shows, and an empty one passes.
        for (int f : {9, 12, 19, 20, 22, 23, 24, 25, 26, 27, 28}) // lookup fields: left empty
            e.*fields.at(f).member = QString();
        // creator is admin, the same user importFile imports as, so employees added again by the
        // import get the same 建档人 and the rows still compare equal.
        ArchiveDb::addEmployee(e);
    }
    const QList<QStringList> before = archiveRows();
    const QString path = home.file(u"archive.xlsx"_s);
    // A fixed export time keeps the workbook independent of the clock.
    ArchiveExport::write(u"全部"_s, path, QDateTime(QDate(2026, 12, 13), QTime(9, 0)));

    Options update;
    update.existing = Existing::Update;
    ArchiveImportSheet::Outcome outcome = importFile(path, update);
    QVERIFY(outcome.refused.isEmpty());
    // With Update, all three rows are found equal to the archive, so nothing is written and all
    // three count as 未变.
    QCOMPARE(ArchiveImport::summary(outcome.result), u"新增 0 人，更新 0 人，未变 3 人，跳过 0 人（编号已存在），未导入 0 行"_s);
    QCOMPARE(archiveRows(), before);

    {
        // The braces end this session before importFile runs.
        conn::Session cn;
        cn->execute(u"DELETE FROM 基础档案表"_s);
    }
    // Default options into the emptied archive: all three are added, and every field, 建档人
    // included, matches the first read.
    outcome = importFile(path);
    QCOMPARE(outcome.result.added, 3);
    QCOMPARE(archiveRows(), before);
}

// Each refused row names its reason, in the workbook beside the file (source cells, then
// 错误原因) as in the result; without skipBad nothing is written, with it the good rows are.
void TestArchiveImport::refusedRows_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reason");
    // Each line below is sheet row 3: headings are row 1 and a valid A1 is row 2.
    QTest::newRow("name missing") << u"A2,,男,,,总厂,财务科,汉族,"_s << u"姓名为空"_s;
    QTest::newRow("number missing") << u",乙,男,,,总厂,财务科,汉族,"_s << u"编号为空"_s;
    QTest::newRow("not a date") << u"A2,乙,男,,1990-02-30,总厂,,,"_s
                                << u"“出生日期”：“1990-02-30”不是日期（可写作 2007-01-09、2007/1/9、2007年1月9日 或 20070109）。"_s;
    // The identity number as a spreadsheet shows it in scientific notation. It is refused rather
    // than expanded, because its digits are gone.
    QTest::newRow("lost digits")
        << u"A2,乙,男,1.10105E+17,,,,,"_s
        << u"“身份证号”：数字 1.10105E+17 已丢失位数（电子表格只保留 15 位有效数字），此列必须以文本格式保存：请把该列设为文本格式后重新输入。"_s;
    // Repeats row 2's 编号, and the reason names that earlier row.
    QTest::newRow("number twice") << u"A1,乙,男,,,,,,"_s << u"编号“A1”与第 2 行重复"_s;
    QTest::newRow("unknown unit") << u"A2,乙,男,,,分厂,,,"_s << u"单位“分厂”不存在"_s;
    QTest::newRow("department of another unit") << u"A2,乙,男,,,总厂,车间,,"_s << u"单位“总厂”没有部门“车间”"_s;
    QTest::newRow("department without unit") << u"A2,乙,男,,,,财务科,,"_s << u"有部门“财务科”，却没有单位"_s;
    QTest::newRow("not in the list") << u"A2,乙,男,,,,,火星族,"_s << u"“民族”的值“火星族”不在列表“民族”中"_s;
    QTest::newRow("sex") << u"A2,乙,M,,,,,,"_s << u"“性别”只能是 男 或 女，不能是“M”"_s;
}

void TestArchiveImport::refusedRows()
{
    QFETCH(QString, line);
    QFETCH(QString, reason);
    TestHome home;
    prepareOrganisation();
    // Row 2 is valid and row 3 is the case under test, hence the single refusal keyed 3.
    const QString path = writeCsv(home, {kHeadings, u"A1,甲,男,%1,1990/5/17,总厂,财务科,汉族,13800000000"_s.arg(kGoodId), line});

    ArchiveImportSheet::Outcome outcome = importFile(path);
    QCOMPARE(outcome.refused, (QMap<int, QString>{{3, reason}}));
    // Without skipBad one bad row keeps out the valid A1 too: nothing is written.
    QVERIFY(!outcome.result.written);
    QCOMPARE(employees(), 0);
    const QString refusedFile = home.file(u"staff 未导入.xlsx"_s);
    const Workbook::ReadSheet sheet = Workbook::readFirstSheet(refusedFile);
    // Refused-workbook layout: a title in row 1, headings in row 3, refused rows from row 4, one
    // reason column after the source cells.
    QCOMPARE(sheet.value(1).value(1).text, u"staff.csv 未导入的行"_s);
    QCOMPARE(sheet.value(3).value(1).text, u"编号"_s);
    QCOMPARE(sheet.value(3).value(10).text, u"错误原因"_s);
    const QStringList cells = line.split(u',');
    for (int c = 0; c < cells.size(); ++c)
        QCOMPARE(sheet.value(4).value(c + 1).text, cells.at(c));
    QCOMPARE(sheet.value(4).value(10).text, reason);
    // Only the one refused row is copied; the accepted A1 is not.
    QVERIFY(!sheet.contains(5));

    // Removed so that the exists check below proves the second run wrote it again.
    QFile::remove(refusedFile);
    Options skipBad;
    skipBad.skipBad = true;
    // With skipBad, A1 is written and the bad row is still counted and copied out.
    outcome = importFile(path, skipBad);
    QVERIFY(outcome.result.written);
    QCOMPARE(outcome.result.added, 1);
    QCOMPARE(outcome.result.refused, 1);
    QVERIFY(QFile::exists(refusedFile));
    const QList<QStringList> rows = archiveRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).mid(0, 2), (QStringList{u"A1"_s, u"甲"_s}));
    // Typed as 1990/5/17 in the file, stored in the archive's dashed form.
    QCOMPARE(rows.at(0).at(11), u"1990-05-17"_s); // 出生日期 in the archive's form
    QCOMPARE(rows.at(0).at(32), u"admin"_s);      // 建档人: who imported
}

// 编号 already used: skipped, or only the sheet's columns updated; an 编号 several employees share
// cannot be updated.
void TestArchiveImport::existingNumbersSkippedOrUpdated()
{
    TestHome home;
    prepareOrganisation();
    home.addEmployee(u"A1"_s, u"甲"_s, u"正式工"_s, u"总厂"_s, u"财务科"_s);
    home.addEmployee(u"A2"_s, u"乙"_s, u"正式工"_s, u"总厂"_s);
    // Two employees share 编号 D, which the end of the test relies on.
    home.addEmployee(u"D"_s, u"丙"_s, u"正式工"_s);
    home.addEmployee(u"D"_s, u"丁"_s, u"正式工"_s);
    // This sheet has only 编号, 姓名 and 移动电话, so only those can change on update.
    const QString path = writeCsv(home, {u"编号,姓名,移动电话"_s, u"A1,甲,139"_s, u"A2,乙,"_s, u"A3,新人,137"_s});

    ArchiveImportSheet::Outcome outcome = importFile(path);
    // Default mode: A1 and A2 exist and are skipped, and only A3 is added.
    QCOMPARE(ArchiveImport::summary(outcome.result), u"新增 1 人，更新 0 人，未变 0 人，跳过 2 人（编号已存在），未导入 0 行"_s);
    Options update;
    update.existing = Existing::Update;
    outcome = importFile(path, update);
    // With Update, only A1's 移动电话 differs (139), so one is updated. A2 and the A3 added just
    // before already match and count as 未变.
    QCOMPARE(ArchiveImport::summary(outcome.result), u"新增 0 人，更新 1 人，未变 2 人，跳过 0 人（编号已存在），未导入 0 行"_s);
    {
        conn::Session cn;
        const TableRows rows = rowsOf(*cn, u"SELECT 编号, 姓名, 移动电话, 单位, 部门, 职工类型, 建档人 FROM 基础档案表 WHERE 编号 LIKE 'A%' ORDER BY 编号"_s);
        QCOMPARE(rows.size(), 3);
        // Columns the sheet does not have keep their values, 建档人 too; a new row names who imported it.
        QCOMPARE(rows.rows.at(0), (QVariantList{u"A1"_s, u"甲"_s, u"139"_s, u"总厂"_s, u"财务科"_s, u"正式工"_s, u"录入员"_s}));
        // Row 2 is A3, added by the first import, so its 建档人 is the importing user.
        QCOMPARE(rows.text(2, u"建档人"_s), u"admin"_s);
    }
    const QString shared = writeCsv(home, {u"编号,姓名"_s, u"D,戊"_s}, u"shared.csv"_s);
    outcome = importFile(shared, update);
    // D is held by two employees, so the update cannot pick one. Row 2 is refused with the count
    // named.
    QCOMPARE(outcome.refused.value(2), u"档案中有 2 个职工的编号都是“D”，不能确定更新哪一个"_s);
}

void TestArchiveImport::missingEntriesCreatedWhenAsked()
{
    TestHome home;
    prepareOrganisation();
    const QString path = writeCsv(home, {kHeadings, u"B1,甲,男,,,分厂,车间,火星族,"_s, u"B2,乙,女,,,分厂,车间,火星族,"_s});
    Options create;
    create.createMissing = true;
    // check only plans: it lists what is missing and writes nothing. The layout is opened twice,
    // once for the rows and once for the field list.
    const ArchiveImport::Plan plan = ArchiveImport::check(ArchiveImportSheet::read(ArchiveImportSheet::open(path)),
                                                          ArchiveImportSheet::open(path).fields(), create);
    // Both rows name the same 分厂, 车间 and 火星族, yet each is listed once.
    QCOMPARE(plan.missing.units, QStringList{u"分厂"_s});
    QCOMPARE(plan.missing.departments.size(), 1);
    QCOMPARE(plan.missing.lookupValues, (QList<std::pair<QString, QString>>{{u"民族"_s, u"火星族"_s}}));
    QCOMPARE(employees(), 0); // checking writes nothing
    // With createMissing the import adds the unit, the department pair and the list value, then
    // both employees.
    const ArchiveImportSheet::Outcome outcome = importFile(path, create);
    QCOMPARE(outcome.result.added, 2);
    QVERIFY(OrganisationDb::pairExists(u"分厂"_s, u"车间"_s));
    QVERIFY(OrganisationDb::units().contains(u"分厂"_s));
    QVERIFY(OrganisationDb::lookupValues(u"民族"_s).contains(u"火星族"_s));
}

// A number whose check character, birth date or sex digit is wrong is imported, with a warning.
void TestArchiveImport::identityNumbersWarnOnly()
{
    TestHome home;
    prepareOrganisation();
    // C1 gives sex 女 and birth date 1990-05-18 against an identity number of a man born
    // 1990-05-17. C2 matches it exactly.
    const QString path = writeCsv(home, {kHeadings, u"C1,甲,女,%1,1990-05-18,,,,"_s.arg(kGoodId),
                                         u"C2,乙,男,%1,1990-05-17,,,,"_s.arg(kGoodId)});
    const ArchiveImportSheet::Outcome outcome = importFile(path);
    QCOMPARE(outcome.result.added, 2);
    // Both rows are imported; only row 2 (C1) carries a warning, and it names the number, the
    // birth date and the sex.
    QCOMPARE(outcome.warnings.keys(), QList<int>{2});
    const QString warning = outcome.warnings.value(2).join(u'|');
    QVERIFY2(warning.startsWith(u"身份证号 %1："_s.arg(kGoodId)) && warning.contains(u"1990-05-18"_s) &&
                 warning.contains(u"性别"_s),
             qPrintable(warning));
}

// A CSV in GB18030 with a title row above headings written with blanks and full-width letters.
void TestArchiveImport::gb18030WithTitleRowAndLooseHeadings()
{
    TestHome home;
    prepareOrganisation();
    // Row 1 is a title. The headings contain an ordinary space and a full-width space, and the 编号
    // value uses a full-width Ａ.
    const QString text = u"职工名单（2026年）\n编 号,姓　名,出生日期,单位\nＡ9,张三,2001年2月3日,总厂\n"_s;
    QStringEncoder gb("GB18030");
    const QString path = home.file(u"gb.csv"_s);
    writeFile(path, gb.encode(text));
    const ArchiveImportSheet::Layout layout = ArchiveImportSheet::open(path);
    // The title row is passed over and headings are found on row 2, counted from 1.
    QCOMPARE(layout.headingRow, 2);
    // Field indices: 编号 0, 姓名 1, 出生日期 11, 单位 13.
    QCOMPARE(layout.fields(), (QList<int>{0, 1, 11, 13}));
    const ArchiveImportSheet::Outcome outcome = importFile(path);
    QCOMPARE(outcome.result.added, 1);
    conn::Session cn;
    const TableRows rows = rowsOf(*cn, u"SELECT 编号, 姓名, 出生日期, 单位 FROM 基础档案表"_s);
    // The full-width Ａ9 is stored as written, while the Chinese date is stored in dashed form.
    QCOMPARE(rows.rows.at(0), (QVariantList{u"Ａ9"_s, u"张三"_s, u"2001-02-03"_s, u"总厂"_s}));
}

// The rows are written as they are read: a file that breaks after some good rows (here a quote
// never closed) undoes them all, with --skip-bad too.
void TestArchiveImport::fileBrokenMidwayWritesNothing()
{
    TestHome home;
    // Rows A1 and A2 are valid; row 4 opens a quote that never closes.
    const QString path = writeCsv(home, {u"编号,姓名"_s, u"A1,甲"_s, u"A2,乙"_s, u"A3,\"丙"_s});
    Options options;
    options.skipBad = true;
    // Even with skipBad, a read error is not a refused row: it is thrown out of the import,
    // carrying row 4.
    try {
        importFile(path, options);
        QFAIL("no error");
    } catch (const Workbook::ReadError& e) {
        QCOMPARE(e.row(), 4);
    }
    // A1 and A2, already written when the error came, are undone.
    QCOMPARE(employees(), 0);
}

// Family, resume and honour entries from further sheets keyed by 编号, to an employee of the sheet
// or of the archive; a refused entry row keeps the whole workbook out (with skipBad only itself)
// and is copied to a sheet of its own name in the refused workbook; a second import adds nothing.
void TestArchiveImport::entrySheets_data()
{
    QTest::addColumn<QString>("employeeRow"); // 编号,姓名 of the employees' sheet
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("headings");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("reason");     // empty: taken
    QTest::addColumn<QString>("number");     // whose entries
    QTest::addColumn<QString>("stored");     // as the editor lists them
    const QString family = u"编号,姓名,成员姓名,关系,所在单位"_s;
    const QString resume = u"编号,开始时间,结束时间,所在单位,职务,证明人"_s;
    // The entry's employee A1 is added by the same workbook's 职工 sheet. The stored line starts
    // with that employee's name.
    QTest::newRow("family of a new employee") << u"A1,甲"_s << u"家庭成员"_s << family << u"A1,甲,王强,丈夫,一中"_s
                                              << QString() << u"A1"_s << u"甲|王强|丈夫|一中"_s;
    // B1 exists only in the archive, so its listed name is 乙. Both dates in different written
    // forms become dashed.
    QTest::newRow("resume of an employee in the archive, dates read")
        << u"A1,甲"_s << u"个人简历"_s << resume << u"B1,1990/5/17,2000年1月1日,总厂,,李明"_s << QString() << u"B1"_s
        << u"乙|1990-05-17|2000-01-01|总厂||李明"_s;
    // The sheet name 荣誉 and headings in another order still map to honours. The last, absent field
    // lists as empty.
    QTest::newRow("honours under a short sheet name")
        << u"A1,甲"_s << u"荣誉"_s << u"获得时间,编号,所获称号"_s << u"20200501,A1,先进工作者"_s << QString() << u"A1"_s
        << u"甲|2020-05-01|先进工作者|"_s;
    QTest::newRow("unknown number") << u"A1,甲"_s << u"家庭成员"_s << family << u"Z9,丙,王强,丈夫,"_s
                                    << u"档案中没有编号为“Z9”的职工"_s << QString() << QString();
    QTest::newRow("number missing") << u"A1,甲"_s << u"家庭成员"_s << family << u",甲,王强,丈夫,"_s << u"编号为空"_s
                                    << QString() << QString();
    // "A1," has no 姓名, so the employee row is refused and its entry with it.
    QTest::newRow("employee refused") << u"A1,"_s << u"家庭成员"_s << family << u"A1,甲,王强,丈夫,"_s
                                      << u"编号“A1”的职工有误，未导入"_s << QString() << QString();
    // Two archive employees share C1, made in entrySheets, so the entry's owner is ambiguous.
    QTest::newRow("number of two employees") << u"A1,甲"_s << u"家庭成员"_s << family << u"C1,丙,王强,丈夫,"_s
                                             << u"档案中有 2 个职工的编号都是“C1”，不能确定是哪一个"_s << QString() << QString();
    QTest::newRow("required value missing") << u"A1,甲"_s << u"家庭成员"_s << family << u"A1,甲,王强,,一中"_s
                                            << u"“关系”为空"_s << QString() << QString();
    // The member name has 11 characters against a limit of 10.
    QTest::newRow("too long") << u"A1,甲"_s << u"家庭成员"_s << family << u"A1,甲,欧阳王李张赵钱孙周吴郑,丈夫,"_s
                              << u"“成员姓名”超过 10 个字"_s << QString() << QString();
    QTest::newRow("not a date")
        << u"A1,甲"_s << u"个人简历"_s << resume << u"A1,1990-02-30,2000-01-01,总厂,,"_s
        << u"“开始时间”：“1990-02-30”不是日期（可写作 2007-01-09、2007/1/9、2007年1月9日 或 20070109）。"_s << QString()
        << QString();
}

void TestArchiveImport::entrySheets()
{
    QFETCH(QString, employeeRow);
    QFETCH(QString, sheet);
    QFETCH(QString, headings);
    QFETCH(QString, row);
    QFETCH(QString, reason);
    QFETCH(QString, number);
    QFETCH(QString, stored);
    TestHome home;
    // Archive employees: B1 alone, and C1 twice, for the ambiguous case.
    for (const auto& [n, name] : {std::pair(u"B1"_s, u"乙"_s), std::pair(u"C1"_s, u"丙"_s), std::pair(u"C1"_s, u"丁"_s)}) {
        ArchiveDb::Employee e;
        e.number = n;
        e.name = name;
        ArchiveDb::addEmployee(e);
    }
    const QString path = home.file(u"staff.xlsx"_s);
    // Sheet 职工 has headings and one employee. The second sheet has headings and one entry, which
    // is therefore row 2.
    Workbook::writeInlineWorkbook(path, {{u"职工"_s, {{u"编号"_s, u"姓名"_s}, employeeRow.split(u',')}},
                         {sheet, {headings.split(u','), row.split(u',')}}});
    // The sheet name picks the kind; any name other than these two, such as 荣誉, means honours.
    const SubRecordKind& kind = sheet == u"家庭成员"_s ? SubRecordKind::family()
                                : sheet == u"个人简历"_s ? SubRecordKind::resume()
                                                          : SubRecordKind::honours();

    ArchiveImportSheet::Outcome outcome = importFile(path);
    if (reason.isEmpty()) {
        QVERIFY(outcome.result.written);
        QCOMPARE(ArchiveImport::summary(outcome.result),
                 u"新增 1 人，更新 0 人，未变 0 人，跳过 0 人（编号已存在），未导入 0 行；%1新增 1 条，已有 0 条，未导入 0 行"_s.arg(kind.title));
        QCOMPARE(entriesOf(number, kind), QStringList{stored});
        // On the second run A1 exists and is skipped, and the same entry is counted as already
        // present, not added twice.
        outcome = importFile(path); // the same file again: the entry is there already
        QCOMPARE(ArchiveImport::summary(outcome.result),
                 u"新增 0 人，更新 0 人，未变 0 人，跳过 1 人（编号已存在），未导入 0 行；%1新增 0 条，已有 1 条，未导入 0 行"_s.arg(kind.title));
        QCOMPARE(entriesOf(number, kind), QStringList{stored});
        return;
    }
    // A trailing comma means an empty 姓名, so the employee row itself is refused.
    const bool employeeRefused = employeeRow.endsWith(u',');
    QVERIFY(!outcome.result.written);
    QCOMPARE(outcome.refusedEntries, (QMap<QString, QMap<int, QString>>{{sheet, {{2, reason}}}}));
    // Only the three employees made above remain; neither A1 nor its entry was written.
    QCOMPARE(employees(), 3);
    // The refused workbook: the employees' sheet, then the entries' with the row and its reason.
    const auto sheets = Workbook::readSheets(home.file(u"staff 未导入.xlsx"_s));
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(sheets.at(0).first, u"职工"_s);
    // The 职工 sheet has a refused row 4 only when the employee was refused.
    QCOMPARE(sheets.at(0).second.contains(4), employeeRefused);
    QCOMPARE(sheets.at(1).first, sheet);
    const Workbook::ReadSheet& refused = sheets.at(1).second;
    // The title names the sheet and the import time. The last 16 characters, the time, are taken
    // from the cell itself, since they vary from run to run.
    QCOMPARE(refused.value(2).value(1).text, u"工作表：%1　　导入时间：%2"_s.arg(sheet, refused.value(2).value(1).text.right(16)));
    const QStringList headingCells = headings.split(u',') << u"错误原因"_s;
    const QStringList rowCells = row.split(u',') << reason;
    for (int c = 0; c < headingCells.size(); ++c) {
        QCOMPARE(refused.value(3).value(c + 1).text, headingCells.at(c));
        QCOMPARE(refused.value(4).value(c + 1).text, rowCells.at(c));
    }
    QVERIFY(!refused.contains(5));

    Options skipBad;
    skipBad.skipBad = true;
    // With skipBad the valid employee is written unless it was the refused one, and the entry is
    // still refused and left out.
    outcome = importFile(path, skipBad);
    QVERIFY(outcome.result.written);
    QCOMPARE(outcome.result.added, employeeRefused ? 0 : 1);
    QCOMPARE(outcome.result.entries.at(0).refused, 1);
    // Whatever the case, A1 ends with no entries of this kind.
    QCOMPARE(entriesOf(u"A1"_s, kind), QStringList());
}

// The workbook to fill for the archive import, as downloaded, imports its example employee with an
// entry of each kind.
void TestArchiveImport::templateImportsWithItsEntries()
{
    TestHome home;
    const QString path = home.file(u"模板.xlsx"_s);
    // Writes the downloadable template to a file, example rows included.
    ImportSheet::writeTemplate(u"drda.xltx"_s, path);
    Options options;
    // With createMissing, any unit or list value the example names is added rather than refusing
    // the row.
    options.createMissing = true;
    const ArchiveImportSheet::Outcome outcome = importFile(path, options);
    QVERIFY(outcome.refused.isEmpty());
    QVERIFY(outcome.refusedEntries.isEmpty());
    // One employee is added, plus one entry each of family, resume and honours, with no refusals.
    QCOMPARE(ArchiveImport::summary(outcome.result),
             u"新增 1 人，更新 0 人，未变 0 人，跳过 0 人（编号已存在），未导入 0 行；家庭成员新增 1 条，已有 0 条，未导入 0 行；"
             u"个人简历新增 1 条，已有 0 条，未导入 0 行；所获荣誉新增 1 条，已有 0 条，未导入 0 行"_s);
    QCOMPARE(entriesOf(u"0001"_s, SubRecordKind::family()), QStringList{u"张丽|王强|丈夫|南京市第一中学"_s});
    QCOMPARE(entriesOf(u"0001"_s, SubRecordKind::resume()),
             QStringList{u"张丽|1968-07-01|1980-02-29|南京无线电厂|技术员|李明"_s});
    QCOMPARE(entriesOf(u"0001"_s, SubRecordKind::honours()), QStringList{u"张丽|1995-05-01|先进工作者|南京市总工会"_s});
}

QTEST_MAIN(TestArchiveImport)
#include "TestArchiveImport.moc"
