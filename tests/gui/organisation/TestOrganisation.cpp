/*
 * Qt Test cases for the organisation dialogs: UnitsDialog, which keeps units and departments in
 * 单位设置 (Root 0 rows are units, Root 1 rows are departments), OrgTree, which builds a company, unit
 * and department tree from that table, LookupListsDialog and CompanyDialog. The helpers insert
 * rows straight into 单位设置, count them, and return the last shown message. UnitsForm drives a shown
 * UnitsDialog by choosing a unit in its combo, typing a name and pressing buttons. Each test
 * starts from a fresh TestHome and checks both the widgets and the rows left in the database.
 */
#include "core/AppInfo.h"
#include "core/Connection.h"
#include "core/ProgramHome.h"
#include "core/organisation/OrganisationDb.h"
#include "gui/Services.h"
#include "gui/organisation/CompanyDialog.h"
#include "gui/organisation/LookupListsDialog.h"
#include "gui/organisation/OrgTree.h"
#include "gui/organisation/UnitsDialog.h"
#include "support/TestHome.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// One row of 单位设置: unit name, department name and the Root flag, where 0 marks a unit row and 1 a
// department.
struct Row {
    QString unit;
    QString name;
    int root;
};

// One session is used for all rows, and each row goes through a parameterised INSERT.
void insertRows(const QList<Row>& rows)
{
    conn::Session cn;
    for (const Row& row : rows)
        cn->execute(u"INSERT INTO 单位设置 (单位名称, 部门名称, Root) VALUES (?, ?, ?)"_s, {row.unit, row.name, row.root});
}

qint64 orgRowCount()
{
    conn::Session cn;
    return cn->integer(u"SELECT count(*) FROM 单位设置"_s);
}

// When nothing was shown, returns a Critical placeholder with the text "(no message)", so checks
// on icon, title or text fail with a readable value.
ShownMessage lastMessage()
{
    const auto shown = Messages::shown();
    return shown.isEmpty() ? ShownMessage{MessageIcon::Critical, {}, u"(no message)"_s} : shown.last();
}

// The departments dialog driven as an operator would.
struct UnitsForm {
    UnitsDialog dialog;
    UnitsForm() { dialog.show(); }
    QComboBox* combo() { return dialog.findChild<QComboBox*>(u"unitCombo"_s); }
    QTreeWidget* list() { return dialog.findChild<QTreeWidget*>(u"departmentList"_s); }
    // A null unit clears the combo to index -1. Otherwise the item is chosen by text, and findText
    // gives -1 for an unknown unit, which also reads as no unit.
    void add(const QString& unit, const QString& name)
    {
        combo()->setCurrentIndex(unit.isNull() ? -1 : combo()->findText(unit));
        typeInto(dialog.findChild<QLineEdit*>(u"departmentEdit"_s), name);
        QTest::mouseClick(dialog.findChild<QPushButton*>(u"addButton"_s), Qt::LeftButton);
    }
    void press(const char16_t* button) { QTest::mouseClick(dialog.findChild<QPushButton*>(QString::fromUtf16(button)), Qt::LeftButton); }
    // Each department row is rendered as "column1 column2/column3", for example "1 乙厂/质检科" for
    // number, unit and department.
    QStringList listed()
    {
        QStringList rows;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list()->topLevelItem(i);
            rows << item->text(1) + u' ' + item->text(2) + u'/' + item->text(3);
        }
        return rows;
    }
};

// The combo entry that adds the typed name as a new unit instead of as a department.
const QString kNewUnit = u"作为新单位添加"_s;

} // namespace

class TestOrganisation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Messages::setTestMode(true); }
    void addRefusals_data();
    void addRefusals();
    void departmentNameUnderTwoUnits();
    void unitWithDepartmentsKeptUntilEmpty();
    void unitNameWithQuotes();
    void deleteFollowsTheKeyboard();
    void tree_data();
    void tree();
    void treeSurvivesBrokenTable();
    void lookupLists();
    void lookupDeleteTakesChosenEntry();
    void companyInsertsOnceThenUpdates();
    void companyRefusalsAndLimits();
};

void TestOrganisation::addRefusals_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // Each case must cause exactly one warning against the fixture 总厂 (a unit with 财务科) and 分厂. A
    // department may not reuse a unit's name, a new unit may not reuse a unit or department name,
    // and a department may not repeat within its unit.
    const QString duplicate = u"该名称已经存在，不能重复添加！"_s;
    QTest::newRow("no unit chosen") << QString() << u"车间"_s << u"请选择单位！"_s;
    QTest::newRow("no name") << u"总厂"_s << QString() << u"请填写部门名称！"_s;
    QTest::newRow("department named like a unit") << u"总厂"_s << u"分厂"_s << duplicate;
    QTest::newRow("department named like its own unit") << u"总厂"_s << u"总厂"_s << duplicate;
    QTest::newRow("unit named like a unit") << kNewUnit << u"分厂"_s << duplicate;
    QTest::newRow("unit named like a department") << kNewUnit << u"财务科"_s
                                                  << u"该名称已在部门名称中存在，不能做新单位添加！"_s;
    QTest::newRow("department twice in one unit") << u"总厂"_s << u"财务科"_s << duplicate;
}

void TestOrganisation::addRefusals()
{
    QFETCH(QString, unit);
    QFETCH(QString, name);
    QFETCH(QString, message);
    TestHome home;
    insertRows({{u"总厂"_s, u"总厂"_s, 0}, {u"总厂"_s, u"财务科"_s, 1}, {u"分厂"_s, u"分厂"_s, 0}});
    UnitsForm units;
    units.add(unit, name);
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(lastMessage().icon, MessageIcon::Warning);
    QCOMPARE(lastMessage().title, u"提示"_s);
    QCOMPARE(lastMessage().text, message);
    // A refusal writes nothing: the three fixture rows remain.
    QCOMPARE(orgRowCount(), 3);
}

void TestOrganisation::departmentNameUnderTwoUnits()
{
    TestHome home;
    UnitsForm units;
    // On an empty table the combo holds only the new-unit entry.
    QCOMPARE(units.combo()->count(), 1);
    QCOMPARE(units.combo()->itemText(0), kNewUnit);
    units.add(kNewUnit, u"乙厂"_s);
    units.add(kNewUnit, u"甲厂"_s);
    QCOMPARE(units.combo()->currentIndex(), -1); // reads empty again
    QCOMPARE(units.combo()->itemText(1), u"乙厂"_s); // table order
    QCOMPARE(units.combo()->itemText(2), u"甲厂"_s);
    units.add(u"乙厂"_s, u"质检科"_s);
    units.add(u"甲厂"_s, u"质检科"_s);
    QVERIFY(Messages::shown().isEmpty());
    QVERIFY(units.dialog.findChild<QLineEdit*>(u"departmentEdit"_s)->text().isEmpty());
    // Ordered by unit name, numbered from 1; units themselves are not listed.
    QCOMPARE(units.listed(), (QStringList{u"1 乙厂/质检科"_s, u"2 甲厂/质检科"_s}));

    // 质检科 is refused a second time under 甲厂 even though 乙厂 also has one, so department names are
    // unique per unit, not overall.
    units.add(u"甲厂"_s, u"质检科"_s);
    QCOMPARE(lastMessage().text, u"该名称已经存在，不能重复添加！"_s);
    conn::Session cn;
    const TableRows rs = rowsOf(*cn, u"SELECT * FROM 单位设置 WHERE Root = 0 AND 单位名称 = '甲厂'"_s);
    QCOMPARE(rs.text(0, u"部门名称"_s), u"甲厂"_s); // a unit row holds its own name twice
}

void TestOrganisation::unitWithDepartmentsKeptUntilEmpty()
{
    TestHome home;
    insertRows({{u"总厂"_s, u"总厂"_s, 0}, {u"总厂"_s, u"一车间"_s, 1}, {u"总厂"_s, u"二车间"_s, 1}});
    UnitsForm units;
    auto* deleteUnit = units.dialog.findChild<QPushButton*>(u"deleteUnitButton"_s);
    // Delete-unit stays disabled until a real unit is chosen; the new-unit entry does not count.
    QVERIFY(!deleteUnit->isEnabled());
    units.combo()->setCurrentIndex(units.combo()->findText(kNewUnit));
    QVERIFY(!deleteUnit->isEnabled());
    units.combo()->setCurrentIndex(units.combo()->findText(u"总厂"_s));
    QVERIFY(deleteUnit->isEnabled());
    // A unit that still has departments is refused and no rows are removed.
    units.press(u"deleteUnitButton");
    QCOMPARE(lastMessage().text, u"该单位有关联部门，如要删除，请先删除关联部门！"_s);
    QCOMPARE(orgRowCount(), 3);

    units.press(u"deleteDepartmentButton");
    QCOMPARE(lastMessage().text, u"请选择要删除的记录！"_s);
    for (const QString& department : {u"一车间"_s, u"二车间"_s}) {
        // Chooses the department row whose column 3 holds this name.
        QVERIFY(clickTreeRow(units.list(), 3, department));
        QVERIFY(units.dialog.selectedRowId() > 0);
        units.press(u"deleteDepartmentButton");
        // The selection goes back to 0 after each delete, so pressing delete again warns instead
        // of deleting.
        QCOMPARE(units.dialog.selectedRowId(), 0);
    }
    // Cleared so that the message checked next can only come from the following press.
    Messages::clearShown();
    units.press(u"deleteDepartmentButton"); // a second time after a delete
    QCOMPARE(lastMessage().text, u"请选择要删除的记录！"_s);
    QCOMPARE(orgRowCount(), 1);

    units.combo()->setCurrentIndex(units.combo()->findText(u"总厂"_s));
    units.press(u"deleteUnitButton");
    // With its departments gone the unit row is deleted, and the combo is back to only the
    // new-unit entry.
    QCOMPARE(orgRowCount(), 0);
    QVERIFY(!deleteUnit->isEnabled());
    QCOMPARE(units.combo()->count(), 1);
}

void TestOrganisation::deleteFollowsTheKeyboard()
{
    TestHome home;
    insertRows({{u"总厂"_s, u"总厂"_s, 0}, {u"总厂"_s, u"一车间"_s, 1}, {u"总厂"_s, u"二车间"_s, 1}});
    UnitsForm units;
    QVERIFY(clickTreeRow(units.list(), 3, u"一车间"_s));
    // Down moves the current row to 二车间, and delete must remove that row, not the one clicked.
    QTest::keyClick(units.list(), Qt::Key_Down);
    QCOMPARE(units.list()->currentItem()->text(3), u"二车间"_s);
    units.press(u"deleteDepartmentButton");
    QCOMPARE(units.listed(), QStringList{u"1 总厂/一车间"_s});
}

// A quote, an ampersand, % and _ in names must be stored, matched and deleted literally.
void TestOrganisation::unitNameWithQuotes()
{
    TestHome home;
    const QString name = u"O'Neil & 子公司"_s;
    UnitsForm units;
    units.add(kNewUnit, name);
    QVERIFY(Messages::shown().isEmpty());
    QCOMPARE(OrganisationDb::units(), QStringList{name});
    units.add(kNewUnit, name);
    QCOMPARE(lastMessage().text, u"该名称已经存在，不能重复添加！"_s);
    // The new unit is chosen in the combo by its full name, quotes included.
    units.add(name, u"100%_部门"_s);
    QCOMPARE(units.listed(), QStringList{u"1 "_s + name + u"/100%_部门"_s});
    QVERIFY(clickTreeRow(units.list(), 3, u"100%_部门"_s));
    units.press(u"deleteDepartmentButton");
    units.combo()->setCurrentIndex(units.combo()->findText(name));
    units.press(u"deleteUnitButton");
    QCOMPARE(orgRowCount(), 0);
}

void TestOrganisation::tree_data()
{
    QTest::addColumn<bool>("withCompany");
    QTest::addColumn<QStringList>("rows"); // unit|name|root
    QTest::addColumn<QStringList>("expected"); // depth-first: indent + text
    // With no unit rows only the root is built, named from the company row, or with a fallback
    // text when that row is missing.
    QTest::newRow("empty table") << true << QStringList{} << QStringList{u"测试公司"_s};
    QTest::newRow("no company row") << false << QStringList{} << QStringList{u"公司信息未知"_s};
    QTest::newRow("units without departments")
        << true << QStringList{u"乙|乙|0"_s, u"甲|甲|0"_s} << QStringList{u"测试公司"_s, u" 乙"_s, u" 甲"_s};
    // A department name used under two units appears once under each, and departments keep table
    // order (质检 before 仓库).
    QTest::newRow("one department name under two units")
        << true << QStringList{u"乙|乙|0"_s, u"甲|甲|0"_s, u"乙|质检|1"_s, u"甲|质检|1"_s, u"乙|仓库|1"_s}
        << QStringList{u"测试公司"_s, u" 乙"_s, u"  质检"_s, u"  仓库"_s, u" 甲"_s, u"  质检"_s};
}

void TestOrganisation::tree()
{
    QFETCH(bool, withCompany);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, expected);
    TestHome home;
    QList<Row> table;
    for (const QString& row : rows) {
        const QStringList parts = row.split(u'|');
        table.append({parts.at(0), parts.at(1), parts.at(2).toInt()});
    }
    insertRows(table);
    if (!withCompany) {
        conn::Session cn;
        cn->execute(u"DELETE FROM 公司信息"_s);
    }
    QTreeWidget tree;
    OrgTree::build(&tree);

    QStringList shown;
    // Held in std::function so the lambda can call itself. It records each node depth-first, with
    // one leading space per level.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* node, int depth) {
        shown << QString(depth, u' ') + node->text(0);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    QCOMPARE(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree.topLevelItem(0);
    walk(root, 0);
    QCOMPARE(shown, expected);
    // The root starts expanded and every unit collapsed. Units resolve to a Unit filter keyed "B"
    // plus their name, departments to a Department filter whose key starts with C.
    QVERIFY(root->isExpanded());
    QCOMPARE(OrgTree::resolveNode(root).kind, OrgFilter::Company);
    for (int u = 0; u < root->childCount(); ++u) {
        QTreeWidgetItem* unit = root->child(u);
        QVERIFY(!unit->isExpanded());
        const auto unitFilter = OrgTree::resolveNode(unit);
        QCOMPARE(unitFilter.kind, OrgFilter::Unit);
        QCOMPARE(unitFilter.unit, unit->text(0));
        QCOMPARE(unit->data(0, OrgTree::KeyRole).toString(), u"B"_s + unit->text(0));
        for (int d = 0; d < unit->childCount(); ++d) {
            const auto department = OrgTree::resolveNode(unit->child(d));
            QCOMPARE(department.kind, OrgFilter::Department);
            QCOMPARE(department.unit, unit->text(0)); // each resolves to its own unit
            QCOMPARE(department.department, unit->child(d)->text(0));
            QVERIFY(unit->child(d)->data(0, OrgTree::KeyRole).toString().startsWith(u'C'));
        }
    }
}

void TestOrganisation::treeSurvivesBrokenTable()
{
    TestHome home;
    // A department read before its unit, one whose unit never exists, and a unit written twice.
    insertRows({{u"甲"_s, u"早到的科"_s, 1}, {u"甲"_s, u"甲"_s, 0}, {u"无主"_s, u"孤儿科"_s, 1}, {u"甲"_s, u"甲"_s, 0},
                {u"甲"_s, u"后来的科"_s, 1}});
    QTreeWidget tree;
    OrgTree::build(&tree);
    QTreeWidgetItem* root = tree.topLevelItem(0);
    // The duplicate unit row gives a second 甲 node, and the department whose unit never exists
    // gets a node of its own.
    QCOMPARE(root->childCount(), 3); // two 甲 nodes and the orphan
    QTreeWidgetItem* unit = root->child(0);
    QCOMPARE(unit->text(0), u"甲"_s);
    // Both 甲 departments hang under the first 甲 node, including the one read before its unit and
    // the one read after the duplicate.
    QCOMPARE(unit->childCount(), 2);
    QCOMPARE(unit->child(0)->text(0), u"早到的科"_s);
    QCOMPARE(unit->child(1)->text(0), u"后来的科"_s);
    QTreeWidgetItem* orphan = root->child(2);
    QCOMPARE(orphan->text(0), u"孤儿科"_s);
    // The orphan still resolves to the unit named in its row.
    const auto filter = OrgTree::resolveNode(orphan);
    QCOMPARE(filter.kind, OrgFilter::Department);
    QCOMPARE(filter.unit, u"无主"_s);
}

void TestOrganisation::lookupLists()
{
    TestHome home;
    LookupListsDialog dialog;
    dialog.show();
    auto* listName = dialog.findChild<QLineEdit*>(u"listNameEdit"_s);
    auto* valueEdit = dialog.findChild<QLineEdit*>(u"valueEdit"_s);
    auto* list = dialog.findChild<QListWidget*>(u"valueList"_s);
    auto* tabs = dialog.findChild<QTabBar*>(u"listTabs"_s);
    auto* addButton = dialog.findChild<QPushButton*>(u"addButton"_s);
    // Eleven lists, the first being 民族, seeded with 56 values beginning with 汉族. The list name is
    // shown but cannot be edited.
    QCOMPARE(tabs->count(), 11);
    QCOMPARE(tabs->tabText(10), u"用工形式"_s);
    QCOMPARE(listName->text(), u"民族"_s);
    QVERIFY(!listName->isEnabled());
    QCOMPARE(list->count(), 56);
    QCOMPARE(list->item(0)->text(), u"汉族"_s);

    // A value already in the current list is refused with a warning and nothing is added.
    typeInto(valueEdit, u"汉族"_s);
    QTest::mouseClick(addButton, Qt::LeftButton);
    QCOMPARE(lastMessage().text, u"该项数据已经存在！"_s);
    QCOMPARE(lastMessage().icon, MessageIcon::Warning);
    QCOMPARE(list->count(), 56);

    tabs->setCurrentIndex(2);
    QCOMPARE(listName->text(), u"职工类型"_s);
    QVERIFY(valueEdit->text().isEmpty());
    // An empty value is refused.
    QTest::mouseClick(addButton, Qt::LeftButton);
    QCOMPARE(lastMessage().text, u"请填写数据后再加入！"_s);
    typeInto(valueEdit, u" 汉族 "_s);
    QTest::mouseClick(addButton, Qt::LeftButton);
    typeInto(valueEdit, u"汉族"_s); // the same text in another list
    QTest::mouseClick(addButton, Qt::LeftButton);
    // Only the duplicate and the empty-value warnings were shown. Padded text and the same text
    // taken from another list were both accepted.
    QCOMPARE(Messages::shown().size(), 2);
    const QStringList types = OrganisationDb::lookupValues(u"职工类型"_s);
    // Values are stored as typed, without trimming, so " 汉族 " and "汉族" are two entries in
    // insertion order.
    QCOMPARE(types.mid(types.size() - 2), (QStringList{u" 汉族 "_s, u"汉族"_s})); // as typed, stored order
    QCOMPARE(list->count(), types.size());
    QVERIFY(valueEdit->text().isEmpty());
}

void TestOrganisation::lookupDeleteTakesChosenEntry()
{
    TestHome home;
    LookupListsDialog dialog;
    dialog.show();
    auto* valueEdit = dialog.findChild<QLineEdit*>(u"valueEdit"_s);
    auto* list = dialog.findChild<QListWidget*>(u"valueList"_s);
    // Tab 1 is 政治面貌; pressing delete with nothing chosen warns.
    dialog.findChild<QTabBar*>(u"listTabs"_s)->setCurrentIndex(1);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"deleteButton"_s), Qt::LeftButton);
    QCOMPARE(lastMessage().text, u"请选择要删除的项目！"_s);

    QVERIFY(clickListItem(list, u"共青团员"_s));
    QCOMPARE(valueEdit->text(), u"共青团员"_s);
    // The edit now reads 群众, but the delete still removes the item chosen in the list, 共青团员.
    typeInto(valueEdit, u"群众"_s);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"deleteButton"_s), Qt::LeftButton);
    const QStringList left = OrganisationDb::lookupValues(u"政治面貌"_s);
    QVERIFY(!left.contains(u"共青团员"_s));
    QVERIFY(left.contains(u"群众"_s));
    QVERIFY(valueEdit->text().isEmpty());
    QCOMPARE(list->count(), left.size());
}

void TestOrganisation::companyInsertsOnceThenUpdates()
{
    TestHome home;
    {
        conn::Session cn;
        cn->execute(u"DELETE FROM 公司信息"_s);
    }
    CompanyDialog dialog;
    dialog.show();
    auto* editButton = dialog.findChild<QPushButton*>(u"editButton"_s);
    auto* saveButton = dialog.findChild<QPushButton*>(u"saveButton"_s);
    auto* frame = dialog.findChild<QGroupBox*>(u"detailsGroup"_s);
    // With no company row the button reads as an add and the details are locked until it is
    // pressed.
    QCOMPARE(editButton->text(), u"新  增"_s);
    QVERIFY(!frame->isEnabled() && !saveButton->isEnabled() && editButton->isEnabled());

    QTest::mouseClick(editButton, Qt::LeftButton);
    QVERIFY(frame->isEnabled() && saveButton->isEnabled() && !editButton->isEnabled());
    QCOMPARE(editButton->text(), u"新  增"_s);
    typeInto(dialog.findChild<QLineEdit*>(u"companyNameEdit"_s), u"华夏'精密\"机械"_s);
    typeInto(dialog.findChild<QLineEdit*>(u"managerEdit"_s), u"赵国栋"_s);
    QTest::mouseClick(saveButton, Qt::LeftButton);
    // The first save inserts the row and the button becomes an edit button.
    QCOMPARE(lastMessage().text, u"公司信息已保存！"_s);
    QCOMPARE(lastMessage().icon, MessageIcon::Information);
    QCOMPARE(editButton->text(), u"编  辑"_s);
    QVERIFY(!frame->isEnabled() && !saveButton->isEnabled() && editButton->isEnabled());

    QTest::mouseClick(editButton, Qt::LeftButton);
    typeInto(dialog.findChild<QLineEdit*>(u"addressEdit"_s), u"科创街18号"_s);
    QTest::mouseClick(saveButton, Qt::LeftButton);
    conn::Session cn;
    const TableRows rs = rowsOf(*cn, u"SELECT * FROM 公司信息"_s);
    // The second save updates the same row instead of adding one: the quotes in the name are kept,
    // the field never typed stays empty, and the address is added.
    QCOMPARE(rs.size(), 1);
    QCOMPARE(rs.text(0, 0), u"华夏'精密\"机械"_s);
    QCOMPARE(rs.text(0, 1), u"科创街18号"_s);
    QCOMPARE(rs.text(0, 2), QString());
    QCOMPARE(rs.text(0, 3), u"赵国栋"_s);
}

void TestOrganisation::companyRefusalsAndLimits()
{
    TestHome home;
    {
        conn::Session cn;
        // Adds a second company row; the dialog must still show and save only the first.
        cn->execute(u"INSERT INTO 公司信息 (公司名称) VALUES ('第二行')"_s);
    }
    CompanyDialog dialog;
    dialog.show();
    auto* name = dialog.findChild<QLineEdit*>(u"companyNameEdit"_s);
    QCOMPARE(name->text(), u"测试公司"_s); // the first row
    QCOMPARE(dialog.findChild<QPushButton*>(u"editButton"_s)->text(), u"编  辑"_s);
    // Length limits: postcode 6, company name 50, manager 10.
    QCOMPARE(dialog.findChild<QLineEdit*>(u"postcodeEdit"_s)->maxLength(), 6);
    QCOMPARE(name->maxLength(), 50);
    QCOMPARE(dialog.findChild<QLineEdit*>(u"managerEdit"_s)->maxLength(), 10);

    QTest::mouseClick(dialog.findChild<QPushButton*>(u"editButton"_s), Qt::LeftButton);
    name->clear();
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"saveButton"_s), Qt::LeftButton);
    QCOMPARE(lastMessage().text, u"请填写公司名称！"_s);
    QCOMPARE(lastMessage().icon, MessageIcon::Warning);
    // The refused save leaves the form open for editing.
    QVERIFY(dialog.findChild<QGroupBox*>(u"detailsGroup"_s)->isEnabled()); // still editing
    // Spaces alone count as a filled name and are saved as typed.
    typeInto(name, u"   "_s);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"saveButton"_s), Qt::LeftButton);
    QCOMPARE(lastMessage().text, u"公司信息已保存！"_s);
    conn::Session cn;
    // Only the first row by rowid is changed; the second keeps its name.
    const QStringList names = cn->texts(u"SELECT 公司名称 FROM 公司信息 ORDER BY rowid"_s);
    QCOMPARE(names.value(0), u"   "_s);
    QCOMPARE(names.value(1), u"第二行"_s);
}

QTEST_MAIN(TestOrganisation)
#include "TestOrganisation.moc"
