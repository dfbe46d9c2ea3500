// 导入Excel of the archive driven as a clerk does: the file chosen through the file dialog, a column
// mapped with the keyboard (and remembered), every row previewed with its problems, missing units
// offered, the good rows imported and the refused ones written beside the file.
#include "core/Connection.h"
#include "core/ProgramHome.h"
#include "core/archive/ArchiveDb.h"
#include "core/organisation/OrganisationDb.h"
#include "export/SheetReader.h"
#include "gui/Services.h"
#include "gui/archive/ArchiveImportDialog.h"
#include "gui/archive/EmployeeBrowser.h"
#include "support/TestHome.h"
#include "support/Workbooks.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const Operator kClerk{u"录入员"_s, u"111111"_s};
// A man born 1990-05-17 whose check character is right, and the same number with a wrong one.
const QString kGoodId = u"110105199005170011"_s;
const QString kBadId = u"110105199005170012"_s;

QString writeCsv(const TestHome& home, const QStringList& lines)
{
    return writeLines(home, u"新职工.csv"_s, lines);
}

QStringList column(const QAbstractItemModel* model, const QString& heading)
{
    QStringList out;
    int c = 0;
    while (c < model->columnCount() && model->headerData(c, Qt::Horizontal).toString() != heading)
        ++c;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, c).data().toString();
    return out;
}

// The mapping table as shown: each sheet heading with the field chosen for it.
QStringList mapping(QWidget* dialog)
{
    auto* table = dialog->findChild<QTableWidget*>(u"mappingTable"_s);
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << table->item(r, 0)->text() + u'→' + qobject_cast<QComboBox*>(table->cellWidget(r, 1))->currentText();
    return out;
}

std::optional<ArchiveDb::Employee> byNumber(const QString& number)
{
    const QList<qint64> ids = ArchiveDb::numbersInUse().value(number);
    return ids.isEmpty() ? std::nullopt : ArchiveDb::employee(ids.first());
}

} // namespace

class TestArchiveImportDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        Messages::setTestMode(true);
        FileDialogs::setTestMode(true);
        Desktop::setTestMode(true);
    }
    void mapCheckAndImportTheGoodRows();
    void updateAndCreateMissing();
    void unreadableFileSaysWhy();
    void templateImportsAsItIsMapped();
    void entrySheetProblemsInThePreview();
};

// From the archive's toolbar: 工号 mapped to 编号 by the keyboard, each row listed with what happens
// to it and why, the good rows imported, the refused ones beside the file, the mapping remembered.
void TestArchiveImportDialog::mapCheckAndImportTheGoodRows()
{
    TestHome home;
    OrganisationDb::addUnit(u"总厂"_s);
    OrganisationDb::addDepartment(u"总厂"_s, u"财务科"_s);
    home.addEmployee(u"001"_s, u"老职工"_s, u"正式职工"_s, u"总厂"_s);
    const QString path = writeCsv(home, {u"公司职工名单"_s, u"工号,姓名,性别,身份证号,单位,部门,籍贯"_s,
                                         u"A1,甲,男,%1,总厂,财务科,南京"_s.arg(kGoodId),
                                         u"A2,乙,女,,分厂,二车间,苏州"_s, u"001,老职工,男,,总厂,,"_s,
                                         u"A3,丙,男,%1,总厂,,"_s.arg(kBadId), u"A4,,男,,总厂,,"_s});
    EmployeeBrowser browser(kClerk);
    QVERIFY(browser.load());
    browser.showMaximized(); // as the main window shows it
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    bool seen = false;
    const auto checkAndImport = [&](ArchiveImportDialog* dialog) {
        QVERIFY(dialog);
        QAbstractItemModelTester tester(dialog->preview());
        FileDialogs::setNextFileName(path);
        clickNamedButton(dialog, u"chooseFileButton"_s);
        QCOMPARE(dialog->findChild<QLineEdit*>(u"fileEdit"_s)->text(), QDir::toNativeSeparators(path));
        // The title row above the headings is passed over; 工号 is no heading of the archive.
        QCOMPARE(mapping(dialog), (QStringList{u"工号→（不导入）"_s, u"姓名→姓名"_s, u"性别→性别"_s, u"身份证号→身份证号"_s,
                                               u"单位→单位"_s, u"部门→部门"_s, u"籍贯→籍贯"_s}));
        QCOMPARE(labelText(dialog, u"summaryLabel"_s), u"工作表中没有“编号”列，请在列对应中指定哪一列是编号。"_s);
        QVERIFY(!dialog->findChild<QPushButton*>(u"importButton"_s)->isEnabled());

        auto* number = dialog->findChild<QComboBox*>(u"mapping1"_s);
        QCOMPARE(number->accessibleName(), u"“工号”导入为"_s);
        QVERIFY(chooseInCombo(number, u"编号"_s));
        QCOMPARE(labelText(dialog, u"summaryLabel"_s), u"列对应已改动，请按“检查”重新检查。"_s);
        clickNamedButton(dialog, u"checkButton"_s);
        const QAbstractItemModel* preview = dialog->preview();
        QCOMPARE(column(preview, u"行"_s), (QStringList{u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s}));
        QCOMPARE(column(preview, u"编号"_s), (QStringList{u"A1"_s, u"A2"_s, u"001"_s, u"A3"_s, u"A4"_s}));
        QCOMPARE(column(preview, u"处理"_s), (QStringList{u"新增"_s, u"不导入"_s, u"跳过"_s, u"新增"_s, u"不导入"_s}));
        QCOMPARE(column(preview, u"说明"_s),
                 (QStringList{QString(), u"单位“分厂”不存在"_s, u"编号“001”已存在"_s,
                              u"身份证号 %1：校验码不对：第18位应为1，现为2"_s.arg(kBadId), u"姓名为空"_s}));
        QCOMPARE(labelText(dialog, u"summaryLabel"_s),
                 u"共 5 行：新增 2 人，更新 0 人，跳过 1 人（编号已存在），有误不导入 2 行；身份证号需核对 1 行。"_s);
        QCOMPARE(labelText(dialog, u"missingLabel"_s),
                 u"档案中没有：单位 分厂；部门 分厂/二车间。勾选“添加缺少的单位、部门和列表值”后，这些行可以导入。"_s);
        QVERIFY(dialog->findChild<QCheckBox*>(u"createMissingCheck"_s)->isEnabled());

        // Enter in the preview imports nothing; 导入 asks first, and 否 imports nothing.
        QTest::keyClick(dialog->findChild<QTableView*>(u"previewList"_s), Qt::Key_Return);
        QVERIFY(Messages::shown().isEmpty());
        clickNamedButton(dialog, u"importButton"_s);
        QCOMPARE(Messages::shown().last().text,
                 u"确定导入吗？\n新增 2 人，更新 0 人。\n有误的 2 行不导入，连同错误原因写入“新职工 未导入.xlsx”。"_s);
        QVERIFY(!byNumber(u"A1"_s));
        Messages::setNextAnswer(true);
        clickNamedButton(dialog, u"importButton"_s);
        const QString refusedPath = home.file(u"新职工 未导入.xlsx"_s);
        QCOMPARE(Messages::shown().last().icon, MessageIcon::Information);
        QCOMPARE(Messages::shown().last().text,
                 u"职工档案已导入：新增 2 人，更新 0 人，未变 0 人，跳过 1 人（编号已存在），未导入 2 行。\n"
                 u"未导入的行及错误原因已写入 %1"_s.arg(QDir::toNativeSeparators(refusedPath)));
        QVERIFY(!dialog->findChild<QPushButton*>(u"importButton"_s)->isEnabled());
        seen = true;
        clickNamedButton(dialog, u"closeButton"_s);
    };
    whenModal([&](QWidget* window) {
        checkAndImport(qobject_cast<ArchiveImportDialog*>(window));
        window->close(); // also when a check failed
    });
    QVERIFY(clickToolButton(&browser, u"importAction"_s));
    QTRY_VERIFY(seen);
    QCOMPARE(browser.findChild<QLabel*>(u"totalCount"_s)->text(), u"3 人"_s);
    const auto added = byNumber(u"A1"_s);
    QVERIFY(added);
    QCOMPARE(added->name, u"甲"_s);
    QCOMPARE(added->department, u"财务科"_s);
    QCOMPARE(added->nativePlace, u"南京"_s);
    QCOMPARE(added->creator, kClerk.name);
    QVERIFY(byNumber(u"A3"_s));
    QVERIFY(!byNumber(u"A2"_s));
    QCOMPARE(OrganisationDb::units(), QStringList{u"总厂"_s});

    // The refused rows as the file shows them, with 错误原因 after them.
    Workbook::SheetReader refused(home.file(u"新职工 未导入.xlsx"_s));
    refused.findHeading({u"工号"_s, u"错误原因"_s});
    Workbook::SheetRow row;
    QStringList reasons;
    while (refused.readRow(row))
        reasons << row.cell(1).text() + u' ' + row.cell(refused.columnOf(u"错误原因"_s)).text();
    QCOMPARE(reasons, (QStringList{u"A2 单位“分厂”不存在"_s, u"A4 姓名为空"_s}));

    // The next file with a 工号 column opens with it mapped to 编号.
    ArchiveImportDialog again(kClerk);
    again.openFile(writeCsv(home, {u"工号,姓名"_s, u"A9,丁"_s}));
    QCOMPARE(mapping(&again), (QStringList{u"工号→编号"_s, u"姓名→姓名"_s}));
    QCOMPARE(column(again.preview(), u"处理"_s), QStringList{u"新增"_s});
    // Stepping with the arrow keys through the fields of one box; a field taken from another
    // column leaves it.
    again.show();
    QVERIFY(chooseInCombo(again.findChild<QComboBox*>(u"mapping2"_s), u"籍贯"_s));
    QVERIFY(chooseInCombo(again.findChild<QComboBox*>(u"mapping1"_s), u"籍贯"_s));
    QCOMPARE(mapping(&again), (QStringList{u"工号→籍贯"_s, u"姓名→（不导入）"_s}));
}

// 用该行更新档案 and the offer to add what is missing: both change the preview at once; the import
// then updates the employee and adds the unit, department and list value.
void TestArchiveImportDialog::updateAndCreateMissing()
{
    TestHome home;
    OrganisationDb::addUnit(u"总厂"_s);
    home.addEmployee(u"001"_s, u"老职工"_s, u"正式职工"_s, u"总厂"_s);
    ArchiveImportDialog dialog(kClerk);
    dialog.show();
    dialog.openFile(writeCsv(home, {u"编号,姓名,单位,部门,职务"_s, u"001,老职工,分厂,一车间,车间主任"_s}));
    QCOMPARE(column(dialog.preview(), u"处理"_s), QStringList{u"跳过"_s});
    QVERIFY(!dialog.findChild<QCheckBox*>(u"createMissingCheck"_s)->isEnabled());
    // Space on the focused radio button, as the keyboard chooses it.
    auto* update = dialog.findChild<QRadioButton*>(u"updateRadio"_s);
    update->setFocus();
    QTest::keyClick(update, Qt::Key_Space);
    QCOMPARE(column(dialog.preview(), u"处理"_s), QStringList{u"不导入"_s});
    QCOMPARE(column(dialog.preview(), u"说明"_s), QStringList{u"单位“分厂”不存在"_s});
    QCOMPARE(labelText(&dialog, u"missingLabel"_s),
             u"档案中没有：单位 分厂；部门 分厂/一车间；列表值 职务“车间主任”。勾选“添加缺少的单位、部门和列表值”后，这些行可以导入。"_s);
    auto* createMissing = dialog.findChild<QCheckBox*>(u"createMissingCheck"_s);
    createMissing->setFocus();
    QTest::keyClick(createMissing, Qt::Key_Space);
    QCOMPARE(column(dialog.preview(), u"说明"_s), QStringList{QString()});
    QCOMPARE(column(dialog.preview(), u"处理"_s), QStringList{u"更新"_s});
    QCOMPARE(labelText(&dialog, u"missingLabel"_s), u"导入时将添加：单位 分厂；部门 分厂/一车间；列表值 职务“车间主任”。"_s);
    Messages::setNextAnswer(true);
    clickNamedButton(&dialog, u"importButton"_s);
    QCOMPARE(Messages::shown().last().text,
             u"职工档案已导入：新增 0 人，更新 1 人，未变 0 人，跳过 0 人（编号已存在），未导入 0 行。"_s);
    const auto updated = byNumber(u"001"_s);
    QCOMPARE(updated->unit, u"分厂"_s);
    QCOMPARE(updated->duty, u"车间主任"_s);
    QCOMPARE(OrganisationDb::units(), (QStringList{u"总厂"_s, u"分厂"_s}));
    QVERIFY(OrganisationDb::lookupValues(u"职务"_s).contains(u"车间主任"_s));
    QVERIFY(!QFile::exists(home.file(u"新职工 未导入.xlsx"_s)));
}

void TestArchiveImportDialog::unreadableFileSaysWhy()
{
    TestHome home;
    const QString path = home.file(u"空.xlsx"_s);
    QFile(path).open(QIODevice::WriteOnly);
    ArchiveImportDialog dialog(kClerk);
    FileDialogs::setNextFileName(path);
    clickNamedButton(&dialog, u"chooseFileButton"_s);
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().last().icon, MessageIcon::Warning);
    QCOMPARE(Messages::shown().last().text, u"不能导入该文件：“空.xlsx”是空文件。"_s);
    QCOMPARE(dialog.findChild<QTableWidget*>(u"mappingTable"_s)->rowCount(), 0);
    QVERIFY(!dialog.findChild<QPushButton*>(u"checkButton"_s)->isEnabled());
    QVERIFY(!dialog.findChild<QPushButton*>(u"importButton"_s)->isEnabled());
}

// 下载导入模板 writes the template to fill; read back, every column maps to its field and the
// example row is a new employee that passes every check.
void TestArchiveImportDialog::templateImportsAsItIsMapped()
{
    TestHome home;
    OrganisationDb::addUnit(u"总厂"_s);
    OrganisationDb::addDepartment(u"总厂"_s, u"一车间"_s);
    ArchiveImportDialog dialog(kClerk);
    clickNamedButton(&dialog, u"templateButton"_s);
    const QString shown = Messages::shown().last().text;
    const QString prefix = u"数据已导出到："_s;
    QVERIFY2(shown.startsWith(prefix), qPrintable(shown));
    const QString path = QDir::fromNativeSeparators(shown.mid(prefix.size()).section(u'\n', 0, 0));
    QVERIFY2(path.startsWith(ProgramHome::exportsDir() + u"/职工档案导入模板 "_s), qPrintable(path));
    dialog.openFile(path);
    QStringList expected;
    const auto& fields = ArchiveDb::employeeFields();
    for (int field = 0; field < ArchiveImport::kImportedFields; ++field)
        expected << fields.at(field).column + u'→' + fields.at(field).column;
    QCOMPARE(mapping(&dialog), expected);
    QCOMPARE(column(dialog.preview(), u"行"_s), QStringList{u"4"_s});
    QCOMPARE(column(dialog.preview(), u"编号"_s), QStringList{u"0001"_s});
    QCOMPARE(column(dialog.preview(), u"姓名"_s), QStringList{u"张丽"_s});
    QCOMPARE(column(dialog.preview(), u"处理"_s), QStringList{u"新增"_s});
    QCOMPARE(column(dialog.preview(), u"说明"_s), QStringList{QString()});
    QCOMPARE(labelText(&dialog, u"summaryLabel"_s),
             u"共 1 行：新增 1 人，更新 0 人，跳过 0 人（编号已存在），有误不导入 0 行；身份证号需核对 0 行。\n"
             u"工作表“家庭成员”、“个人简历”、“所获荣誉”中的记录在导入时按编号一并导入，有误的行写入未导入的工作簿。"_s);

    // Its further sheets go in with the employee.
    Messages::setNextAnswer(true);
    clickNamedButton(&dialog, u"importButton"_s);
    QCOMPARE(Messages::shown().last().icon, MessageIcon::Information);
    QCOMPARE(Messages::shown().last().text,
             u"职工档案已导入：新增 1 人，更新 0 人，未变 0 人，跳过 0 人（编号已存在），未导入 0 行；家庭成员新增 1 条，已有 0 条，"
             u"未导入 0 行；个人简历新增 1 条，已有 0 条，未导入 0 行；所获荣誉新增 1 条，已有 0 条，未导入 0 行。"_s);
    const qint64 employeeId = ArchiveDb::numbersInUse().value(u"0001"_s).value(0);
    QCOMPARE(ArchiveDb::entries(SubRecordKind::family(), employeeId, SubRecordKind::family().inEditor).text(0, 3),
             u"王强"_s);
}

// The rows of a further sheet that will not go in are listed under the employees' before 导入,
// each with its sheet and row; 导入 (by the keyboard) then brings in the rest.
void TestArchiveImportDialog::entrySheetProblemsInThePreview()
{
    TestHome home;
    home.addEmployee(u"001"_s, u"老职工"_s, u"正式职工"_s, {});
    const QString path = home.file(u"职工.xlsx"_s);
    Workbook::writeInlineWorkbook(path, {{u"职工"_s, {{u"编号"_s, u"姓名"_s}, {u"A1"_s, u"甲"_s}, {u"A2"_s}}},
                                         {u"家庭成员"_s,
                                          {{u"编号"_s, u"成员姓名"_s, u"关系"_s},
                                           {u"A1"_s, u"甲父"_s, u"父亲"_s},
                                           {u"A9"_s, u"某人"_s, u"子"_s},
                                           {u"001"_s, QString(), u"妻"_s},
                                           {u"A2"_s, u"乙母"_s, u"母亲"_s}}}});
    ArchiveImportDialog dialog(kClerk);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.openFile(path);
    const QAbstractItemModel* preview = dialog.preview();
    QCOMPARE(column(preview, u"行"_s),
             (QStringList{u"2"_s, u"3"_s, u"家庭成员 第 3 行"_s, u"家庭成员 第 4 行"_s, u"家庭成员 第 5 行"_s}));
    QCOMPARE(column(preview, u"编号"_s), (QStringList{u"A1"_s, u"A2"_s, u"A9"_s, u"001"_s, u"A2"_s}));
    QCOMPARE(column(preview, u"处理"_s), (QStringList{u"新增"_s, u"不导入"_s, u"不导入"_s, u"不导入"_s, u"不导入"_s}));
    QCOMPARE(column(preview, u"说明"_s), (QStringList{QString(), u"姓名为空"_s, u"档案中没有编号为“A9”的职工"_s,
                                                      u"“成员姓名”为空"_s, u"编号“A2”的职工有误，未导入"_s}));
    QCOMPARE(labelText(&dialog, u"summaryLabel"_s),
             u"共 2 行：新增 1 人，更新 0 人，跳过 0 人（编号已存在），有误不导入 1 行；身份证号需核对 0 行。\n"
             u"工作表“家庭成员”中的记录在导入时按编号一并导入；其中有误的 3 行列在上表，不导入，写入未导入的工作簿。"_s);

    auto* importButton = dialog.findChild<QPushButton*>(u"importButton"_s);
    importButton->setFocus();
    Messages::setNextAnswer(true);
    QTest::keyClick(importButton, Qt::Key_Space);
    QCOMPARE(Messages::shown().at(Messages::shown().size() - 2).text,
             u"确定导入吗？\n新增 1 人，更新 0 人。\n有误的 4 行不导入，连同错误原因写入“职工 未导入.xlsx”。"_s);
    QCOMPARE(Messages::shown().last().icon, MessageIcon::Information);
    QCOMPARE(Messages::shown().last().text,
             u"职工档案已导入：新增 1 人，更新 0 人，未变 0 人，跳过 0 人（编号已存在），未导入 1 行；家庭成员新增 1 条，已有 0 条，"
             u"未导入 3 行。\n未导入的行及错误原因已写入 %1"_s.arg(QDir::toNativeSeparators(home.file(u"职工 未导入.xlsx"_s))));
    const qint64 employeeId = ArchiveDb::numbersInUse().value(u"A1"_s).value(0);
    QVERIFY(employeeId > 0);
    QCOMPARE(ArchiveDb::entries(SubRecordKind::family(), employeeId, SubRecordKind::family().inEditor).size(), std::size_t(1));
    QVERIFY(!ArchiveDb::numbersInUse().contains(u"A2"_s));
}

QTEST_MAIN(TestArchiveImportDialog)
#include "TestArchiveImportDialog.moc"
