/*
 * Qt Test cases that drive SubRecordDialog for its family, resume and honours kinds through its
 * widgets, and check both the messages it shows and the rows it writes. kindNamed turns a data
 * row's form name into a SubRecordKind, storageOf gives the table, key, employee link and field
 * columns that kind writes, and Dialog wraps a shown dialog and finds its child widgets by object
 * name. Each test builds a TestHome, adds employees, opens a Dialog, then reads Messages::shown()
 * and queries the tables through conn::Session.
 */
#include "core/Connection.h"
#include "core/TextTableModel.h"
#include "gui/Services.h"
#include "gui/archive/SubRecordDialog.h"
#include "support/TestHome.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Returns the kind whose objectName equals form. An unmatched name falls back to the family kind
// instead of failing, so a misspelt data row only shows up at the objectName comparison in
// refusalsInOrder.
const SubRecordKind& kindNamed(const QString& form)
{
    for (const SubRecordKind* kind : {&SubRecordKind::family(), &SubRecordKind::resume(), &SubRecordKind::honours()})
        if (kind->objectName == form)
            return *kind;
    return SubRecordKind::family();
}

// Where a kind's entries are stored: its table, key, employee link and the columns of its fields.
struct Storage {
    QString table;
    QString key;
    QString link;
    QStringList columns;
};

// Honours breaks out of the switch, so the return after it serves Honours and any other value of
// id.
Storage storageOf(const SubRecordKind& kind)
{
    switch (kind.id) {
    case SubRecordKind::Id::Family:
        return {u"家庭成员表"_s, u"cyid"_s, u"czgid"_s, {u"成员姓名"_s, u"关系"_s, u"所在单位"_s}};
    case SubRecordKind::Id::Resume:
        return {u"个人简历表"_s, u"jlid"_s, u"jzgid"_s, {u"开始时间"_s, u"结束时间"_s, u"所在单位"_s, u"职务"_s, u"证明人"_s}};
    case SubRecordKind::Id::Honours:
        break;
    }
    return {u"个人荣誉表"_s, u"ryid"_s, u"rzgid"_s, {u"获得时间"_s, u"所获称号"_s, u"颁发单位"_s}};
}

// The dialog is built without a parent and shown at once so that mouse and key events reach its
// widgets. kind is a reference, so the SubRecordKind passed in must outlive this wrapper.
struct Dialog {
    SubRecordDialog dialog;
    const SubRecordKind& kind;
    const Storage stored;
    explicit Dialog(const SubRecordKind& k) : dialog(k, nullptr), kind(k), stored(storageOf(k)) { dialog.show(); }
    QTableView* employees() { return dialog.findChild<QTableView*>(u"employeeList"_s); }
    // The entry table is found by the kind's entryListName, because each kind names its own list.
    QTableView* entries() { return dialog.findChild<QTableView*>(kind.entryListName); }
    QPushButton* button(const char16_t* name) { return dialog.findChild<QPushButton*>(QString::fromUtf16(name)); }
    // A combo box takes the text as its edit text. Any other name is treated as a line edit, and
    // typeInto gets null if no such widget exists.
    void setField(const QString& name, const QString& text)
    {
        if (auto* combo = dialog.findChild<QComboBox*>(name))
            combo->setEditText(text);
        else
            typeInto(dialog.findChild<QLineEdit*>(name), text);
    }
    // Gives an empty string when nothing was shown, so a comparison with an expected message fails
    // instead of indexing an empty list.
    QString lastMessage() { return Messages::shown().isEmpty() ? QString() : Messages::shown().last().text; }
};

// Counts every row of the table. The name is double-quoted because the table names are not plain
// identifiers.
qint64 rows(const QString& table)
{
    conn::Session cn;
    return cn->integer(u"SELECT count(*) FROM \"%1\""_s.arg(table));
}

} // namespace

class TestSubRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test so that the dialogs' messages can be read back through
    // Messages::shown().
    void init() { Messages::setTestMode(true); }
    void refusalsInOrder_data();
    void refusalsInOrder();
    void addAndDelete_data();
    void addAndDelete();
    void search();
};

void TestSubRecords::refusalsInOrder_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QStringList>("fill"); // field=value, filled one by one after each refusal
    QTest::addColumn<QStringList>("messages");
    // Fill entry i is applied only after message i has been checked, so each click moves to the
    // next refusal. For family: click gives the name message and sets the name to a space, click
    // gives the relation message and sets the relation, and the third click adds the row.
    QTest::newRow("family") << u"FamilyDialog"_s << QStringList{u"memberNameEdit= "_s, u"relationBox=表哥"_s}
                            << QStringList{u"请填写成员姓名！"_s, u"请选择或填写成员关系！"_s};
    QTest::newRow("resume") << u"ResumeDialog"_s
                            << QStringList{u"startDateEdit=2001/9/1"_s, u"endDateEdit=2000-1-1"_s, u"workplaceEdit=某厂"_s}
                            << QStringList{u"请填写开始时间！"_s, u"请填写结束时间！"_s, u"请填写所在单位！"_s};
    QTest::newRow("honours") << u"HonoursDialog"_s << QStringList{u"awardDateEdit=20050501"_s, u"honourEdit=劳动模范"_s}
                             << QStringList{u"请填写获得时间！"_s, u"请填写所获得的称号！"_s};
}

void TestSubRecords::refusalsInOrder()
{
    QFETCH(QString, form);
    QFETCH(QStringList, fill);
    QFETCH(QStringList, messages);
    TestHome home;
    home.addEmployee(u"0001"_s, u"甲"_s, u"正式职工"_s);
    Dialog d(kindNamed(form));
    QCOMPARE(d.dialog.objectName(), form);
    QTest::mouseClick(d.button(u"addButton"), Qt::LeftButton);
    QCOMPARE(d.lastMessage(), u"请先选择职工！"_s);
    QCOMPARE(Messages::shown().last().icon, MessageIcon::Warning);
    QCOMPARE(Messages::shown().last().title, u"提示"_s);

    // Only after an employee is chosen do the clicks reach the field checks.
    QVERIFY(clickTableRow(d.employees(), 0));
    for (int i = 0; i < messages.size(); ++i) {
        QTest::mouseClick(d.button(u"addButton"), Qt::LeftButton);
        QCOMPARE(d.lastMessage(), messages.at(i));
        // Splits at the first '=', so "memberNameEdit= " gives the name memberNameEdit and the
        // value " ".
        const int eq = fill.at(i).indexOf(u'=');
        d.setField(fill.at(i).left(eq), fill.at(i).mid(eq + 1));
    }
    QCOMPARE(rows(d.stored.table), 0);
    QTest::mouseClick(d.button(u"addButton"), Qt::LeftButton);
    QCOMPARE(rows(d.stored.table), 1); // spaces count as filled; an end before the start is accepted
    // The no-employee warning plus one message per refusal; the successful add shows none.
    QCOMPARE(Messages::shown().size(), messages.size() + 1);
}

void TestSubRecords::addAndDelete_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QStringList>("fill");
    QTest::addColumn<QStringList>("stored"); // the kind's columns in order
    // The apostrophe in the workplace checks that the value is stored literally.
    QTest::newRow("family") << u"FamilyDialog"_s << QStringList{u"memberNameEdit=甲母"_s, u"relationBox=母亲"_s, u"workplaceEdit=O'Neil 医院"_s}
                            << QStringList{u"甲母"_s, u"母亲"_s, u"O'Neil 医院"_s};
    // Dates typed in several forms are stored as yyyy-MM-dd: 2001/9/1 becomes 2001-09-01 and
    // 2005年7月1日 becomes 2005-07-01.
    QTest::newRow("resume") << u"ResumeDialog"_s
                            << QStringList{u"startDateEdit=2001/9/1"_s, u"endDateEdit=2005年7月1日"_s, u"workplaceEdit=某厂"_s,
                                           u"dutyEdit=技术员"_s, u"witnessEdit=王师傅"_s}
                            << QStringList{u"2001-09-01"_s, u"2005-07-01"_s, u"某厂"_s, u"技术员"_s, u"王师傅"_s};
    // The awarded-by field is left empty and is expected back as empty text.
    QTest::newRow("honours") << u"HonoursDialog"_s << QStringList{u"awardDateEdit=20050501"_s, u"honourEdit=劳动模范"_s, u"awardedByEdit="_s}
                             << QStringList{u"2005-05-01"_s, u"劳动模范"_s, QString()};
}

void TestSubRecords::addAndDelete()
{
    QFETCH(QString, form);
    QFETCH(QStringList, fill);
    QFETCH(QStringList, stored);
    TestHome home;
    home.addEmployee(u"0002"_s, u"乙"_s, u"正式职工"_s);
    // 0001 is added after 0002 but is expected in row 0, so the employee list is ordered by number
    // and not by insertion.
    const qint64 zgid = home.addEmployee(u"0001"_s, u"甲"_s, u"正式职工"_s);
    Dialog d(kindNamed(form));
    QCOMPARE(d.employees()->model()->rowCount(), 2);
    QVERIFY(clickTableRow(d.employees(), 0)); // 0001 comes first
    QCOMPARE(d.dialog.findChild<QLineEdit*>(u"numberEdit"_s)->text(), u"0001"_s);
    QCOMPARE(d.dialog.findChild<QLineEdit*>(u"employeeNameEdit"_s)->text(), u"甲"_s);
    QCOMPARE(d.entries()->model()->rowCount(), 0);
    QVERIFY(!d.button(u"deleteButton")->isEnabled());
    // A click on a disabled button must produce no message.
    QTest::mouseClick(d.button(u"deleteButton"), Qt::LeftButton); // disabled: nothing happens
    QVERIFY(Messages::shown().isEmpty());

    for (int round = 0; round < 2; ++round) { // identical entries are both kept
        for (const QString& pair : fill) {
            const int eq = pair.indexOf(u'=');
            d.setField(pair.left(eq), pair.mid(eq + 1));
        }
        QTest::mouseClick(d.button(u"addButton"), Qt::LeftButton);
    }
    QVERIFY(Messages::shown().isEmpty());
    QCOMPARE(d.entries()->model()->rowCount(), 2);
    // What the operator reads: every visible heading over its own value.
    const QAbstractItemModel* shown = d.entries()->model();
    int checked = 0;
    // Every visible column is checked against row 0. A heading that matches a field takes the
    // value at that field's index in stored, the employee-name column expects 甲, and any other
    // visible column must be empty.
    for (int c = 0; c < shown->columnCount(); ++c) {
        if (d.entries()->isColumnHidden(c))
            continue;
        const QString heading = shown->headerData(c, Qt::Horizontal).toString();
        QString expected = heading == u"职工姓名"_s ? u"甲"_s : QString();
        for (int i = 0; i < d.kind.fields.size(); ++i)
            if (d.kind.fields.at(i).heading == heading)
                expected = stored.at(i);
        QCOMPARE(shown->index(0, c).data().toString(), expected);
        ++checked;
    }
    // The visible columns are exactly the kind's listed fields plus the employee-name column.
    QCOMPARE(checked, d.kind.listed.size() + 1);
    for (const QString& pair : fill) // the fields are cleared after an add
        QVERIFY(d.dialog.findChild<QLineEdit*>(pair.left(pair.indexOf(u'='))) == nullptr ||
                d.dialog.findChild<QLineEdit*>(pair.left(pair.indexOf(u'=')))->text().isEmpty());

    conn::Session cn;
    // Reads the stored row directly to check the employee link, the copied name and each field
    // column against stored.
    const TableRows rs = rowsOf(*cn, u"SELECT * FROM \"%1\""_s.arg(d.stored.table));
    QCOMPARE(rs.integer(0, d.stored.link), zgid);
    QCOMPARE(rs.text(0, u"职工姓名"_s), u"甲"_s);
    for (int i = 0; i < d.stored.columns.size(); ++i)
        QCOMPARE(rs.text(0, d.stored.columns.at(i)), stored.at(i));
    // The key of row 0 is kept to compare with chosenEntry once that row is clicked.
    const qint64 first = rs.integer(0, d.stored.key);

    QVERIFY(clickTableRow(d.entries(), 0));
    QCOMPARE(d.dialog.chosenEntry(), first);
    QVERIFY(d.button(u"deleteButton")->isEnabled());
    // The delete goes ahead at once, with no confirmation message.
    QTest::mouseClick(d.button(u"deleteButton"), Qt::LeftButton);
    QVERIFY(Messages::shown().isEmpty()); // no question
    QCOMPARE(rows(d.stored.table), 1);
    QCOMPARE(d.entries()->model()->rowCount(), 1);
    // After the delete, the button is disabled again and chosenEntry falls back to 0.
    QVERIFY(!d.button(u"deleteButton")->isEnabled());
    QCOMPARE(d.dialog.chosenEntry(), 0);
    // Calling deleteEntry directly gets past the disabled button and reaches the no-selection
    // warning.
    d.dialog.deleteEntry();
    QCOMPARE(d.lastMessage(), u"请先选择成员！"_s);
}

void TestSubRecords::search()
{
    TestHome home;
    home.addEmployee(u"0003"_s, u"王小明"_s, u"正式职工"_s);
    home.addEmployee(u"0001"_s, u"O'Neil"_s, u"正式职工"_s);
    home.addEmployee(u"0002"_s, u"李明"_s, u"正式职工"_s);
    Dialog d(SubRecordKind::family());
    // Reads column 2 of each employee row, the column that holds the name.
    auto names = [&] {
        QStringList out;
        auto* model = static_cast<TextTableModel*>(d.employees()->model());
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->textAt(r, 2);
        return out;
    };
    // Ordered by number: 0001 O'Neil, 0002 李明, 0003 王小明.
    QCOMPARE(names(), (QStringList{u"O'Neil"_s, u"李明"_s, u"王小明"_s}));
    QVERIFY(clickTableRow(d.employees(), 0));
    QTest::keyClick(d.employees(), Qt::Key_Down); // the keyboard chooses as the mouse does
    QCOMPARE(d.dialog.findChild<QLineEdit*>(u"numberEdit"_s)->text(), u"0002"_s);
    auto search = [&](const QString& text) {
        typeInto(d.dialog.findChild<QLineEdit*>(u"searchEdit"_s), text);
        QTest::mouseClick(d.dialog.findChild<QPushButton*>(u"searchButton"_s), Qt::LeftButton);
    };
    // A search clears the chosen employee, so the number field is empty and an add warns again.
    search(u"明"_s);
    QCOMPARE(names(), (QStringList{u"李明"_s, u"王小明"_s}));
    QVERIFY(d.dialog.findChild<QLineEdit*>(u"numberEdit"_s)->text().isEmpty());
    QTest::mouseClick(d.button(u"addButton"), Qt::LeftButton);
    QCOMPARE(d.lastMessage(), u"请先选择职工！"_s);
    // An apostrophe in the search text must match literally.
    search(u"O'N"_s);
    QCOMPARE(names(), QStringList{u"O'Neil"_s});
    search(u"王_明"_s); // the wildcard acts as one
    QCOMPARE(names(), QStringList{u"王小明"_s});
    // With no employee found, the entry list is empty too.
    search(u"无此人"_s);
    QVERIFY(names().isEmpty());
    QCOMPARE(d.entries()->model()->rowCount(), 0);
    // An empty search brings back all three employees.
    search(QString());
    QCOMPARE(names().size(), 3);
}

QTEST_MAIN(TestSubRecords)
#include "TestSubRecords.moc"
