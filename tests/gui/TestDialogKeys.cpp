// Enter and Esc in every data dialog: Enter in a box changes no row, Esc never drops typing
// without asking.
#include "core/Connection.h"
#include "core/Operator.h"
#include "core/Schema.h"
#include "core/archive/SubRecordKind.h"
#include "core/organisation/OrganisationDb.h"
#include "gui/FormDialog.h"
#include "gui/Services.h"
#include "gui/archive/EmployeeEditor.h"
#include "gui/archive/SubRecordDialog.h"
#include "gui/organisation/CompanyDialog.h"
#include "gui/organisation/LookupListsDialog.h"
#include "gui/organisation/UnitsDialog.h"
#include "gui/users/OperatorsDialog.h"
#include "gui/users/PasswordDialog.h"
#include "support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Concatenates every cell of every table from Schema::tableNames() into one string joined by the
// 0x1F separator, so one QCOMPARE of two dumps shows whether any table content changed between
// them; an empty table adds nothing.
QString databaseDump()
{
    conn::Session cn;
    QStringList out;
    for (const QString& table : Schema::tableNames()) {
        // Each row's columns are read as text in column order, so a changed cell or an added or
        // removed row changes the dump.
        cn->stream(u"SELECT * FROM \"%1\""_s.arg(table), {}, [&](const conn::StreamRow& row) {
            for (int c = 0; c < row.columnCount(); ++c)
                out << row.text(c);
        });
    }
    return out.join(u'\x1f');
}

// Collects only the line edits a user could type into right now: visible, enabled and not
// read-only. Visibility counts only after the dialog is shown, so this is called after show() and
// after the row's prepare step has unlocked the boxes.
QList<QLineEdit*> typingBoxes(QWidget* dialog)
{
    QList<QLineEdit*> boxes;
    for (QLineEdit* box : dialog->findChildren<QLineEdit*>())
        if (box->isVisible() && box->isEnabled() && !box->isReadOnly())
            boxes << box;
    return boxes;
}

// Snapshot of the texts in the same order as the boxes, compared later to prove a refused Esc left
// every entry as typed.
QStringList textsOf(const QList<QLineEdit*>& boxes)
{
    QStringList texts;
    for (const QLineEdit* box : boxes)
        texts << box->text();
    return texts;
}

// Sends the key to the focused widget when it lies inside the dialog, so Esc takes the same route
// a real key press would; when focus is elsewhere or nowhere, the dialog itself receives the key.
void pressOnFocus(QWidget* dialog, Qt::Key key)
{
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target && dialog->isAncestorOf(target) ? target : dialog, key);
}

using Opener = std::function<std::unique_ptr<FormDialog>()>;
using Preparer = std::function<void(FormDialog*)>;

} // namespace

// Registering both function types lets QTest keep them as data columns and return them through
// QFETCH.
Q_DECLARE_METATYPE(Opener)
Q_DECLARE_METATYPE(Preparer)

class TestDialogKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every data row, so questions and warnings are recorded by Messages and answered
    // from setNextAnswer instead of being shown.
    void init() { Messages::setTestMode(true); }
    void enterChangesNothingEscAsks_data();
    void enterChangesNothingEscAsks();
};

// Each row pairs a factory for one dialog with the step that puts it in an editable state; rows
// using nothing have boxes that can be typed into as soon as the dialog is shown.
void TestDialogKeys::enterChangesNothingEscAsks_data()
{
    QTest::addColumn<Opener>("open");
    QTest::addColumn<Preparer>("prepare"); // puts the dialog where typing is possible
    const Operator admin{u"admin"_s, u"111111"_s};
    const Preparer nothing = [](FormDialog*) {};
    // Wraps a factory that returns a raw dialog pointer into an Opener whose result owns the
    // dialog, so each call builds a fresh dialog that is deleted when its unique_ptr goes out of
    // scope.
    auto opener = [](auto make) { return Opener([make] { return std::unique_ptr<FormDialog>(make()); }); };

    // The editor is built for the admin operator on employee 1, the one employee added in the test
    // body, and loaded before it is shown; its boxes unlock only when editAction is triggered.
    QTest::newRow("employee editor") << opener([admin] {
        auto* editor = new EmployeeEditor(admin, 1);
        editor->load();
        return editor;
    }) << Preparer([](FormDialog* d) { d->findChild<QAction*>(u"editAction"_s)->trigger(); });
    // One row per sub-record kind, named after the kind's objectName; choosing the first employee
    // in employeeList is what gives the dialog editable boxes.
    for (const SubRecordKind* kind : {&SubRecordKind::family(), &SubRecordKind::resume(), &SubRecordKind::honours()})
        QTest::newRow(qPrintable(kind->objectName))
            << opener([kind] { return new SubRecordDialog(*kind); }) << Preparer([](FormDialog* d) {
                   clickTableRow(d->findChild<QTableView*>(u"employeeList"_s), 0);
               });
    QTest::newRow("units") << opener([] { return new UnitsDialog; }) << Preparer([](FormDialog* d) {
        auto* units = d->findChild<QComboBox*>(u"unitCombo"_s);
        units->setCurrentIndex(units->findText(u"空单位"_s)); // a unit that 删除单位 would delete
    });
    QTest::newRow("lookup lists") << opener([] { return new LookupListsDialog; }) << nothing;
    // The company dialog opens locked, and its edit button unlocks the boxes.
    QTest::newRow("company") << opener([] { return new CompanyDialog; }) << Preparer([](FormDialog* d) {
        QTest::mouseClick(d->findChild<QPushButton*>(u"editButton"_s), Qt::LeftButton);
    });
    QTest::newRow("operators") << opener([] { return new OperatorsDialog; }) << nothing;
    QTest::newRow("password") << opener([] { return new PasswordDialog(u"admin"_s); }) << nothing;
}

void TestDialogKeys::enterChangesNothingEscAsks()
{
    QFETCH(Opener, open);
    QFETCH(Preparer, prepare);
    // Every row gets its own program home; the employee, units and department added here exist so
    // the rows' prepare steps have something to select.
    TestHome home;
    home.addEmployee(u"0001"_s, u"甲"_s, u"正式职工"_s, u"总厂"_s, u"一车间"_s);
    OrganisationDb::addUnit(u"总厂"_s);
    OrganisationDb::addDepartment(u"总厂"_s, u"一车间"_s);
    OrganisationDb::addUnit(u"空单位"_s);
    // Taken after all setup, so any later difference in the dump comes from the dialog alone.
    const QString before = databaseDump();

    // With nothing typed, Esc simply closes.
    {
        // An untouched first dialog shows that Esc with nothing typed closes without any question;
        // it is destroyed when the block ends, before the second one is built.
        auto dialog = open();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        pressOnFocus(dialog.get(), Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        QVERIFY(Messages::shown().isEmpty());
    }

    // The row's prepare step runs only once this second dialog is active, because typingBoxes
    // counts only visible boxes.
    auto dialog = open();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    prepare(dialog.get());
    const QList<QLineEdit*> boxes = typingBoxes(dialog.get());
    // Without at least one box the loop would check nothing, so an empty list fails the row.
    QVERIFY(!boxes.isEmpty());
    for (QLineEdit* box : boxes) {
        // A box with a list takes only one of its entries (or nothing when the list is empty).
        box->setFocus();
        // On an empty completer model, index(0, 0) is invalid and its data converts to an empty
        // string, so such a box is left empty rather than given text outside its list.
        const QAbstractItemModel* list = box->completer() ? box->completer()->model() : nullptr;
        typeInto(box, list ? list->index(0, 0).data().toString() : u"键盘测试"_s);
        // Both the main Return key and the keypad Enter, which carries KeypadModifier, are pressed
        // in every box; the dialog must still be open afterwards, and the box's objectName labels
        // a failure.
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY2(dialog->isVisible(), qPrintable(box->objectName()));
    }
    // After all boxes had both keys, no table may differ and no message may have appeared; the
    // first message's text is printed if one did.
    QCOMPARE(databaseDump(), before);
    QVERIFY2(Messages::shown().isEmpty(), qPrintable(Messages::shown().value(0).text));
    const QStringList typed = textsOf(boxes);
    // The typed text must count as unsaved input, since that is what makes Esc ask before closing.
    QVERIFY(dialog->hasUnsavedInput());

    // Answering No to the question keeps the dialog open after exactly one question, with this
    // title and text, and every box keeps what was typed.
    Messages::setNextAnswer(false);
    pressOnFocus(dialog.get(), Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
    QCOMPARE(Messages::shown().size(), 1);
    QVERIFY(Messages::shown().first().question);
    QCOMPARE(Messages::shown().first().title, u"提示"_s);
    QCOMPARE(Messages::shown().first().text, u"输入的内容尚未保存，确定要关闭吗？"_s);
    QCOMPARE(textsOf(boxes), typed);

    // Answering Yes closes the dialog, and the unchanged dump shows that closing this way saved
    // nothing.
    Messages::setNextAnswer(true);
    pressOnFocus(dialog.get(), Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(databaseDump(), before);
}

QTEST_MAIN(TestDialogKeys)
#include "TestDialogKeys.moc"
