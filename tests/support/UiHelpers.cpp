/*
 * Drives widgets from tests the way a user would, by sending real mouse and key events through
 * QtTest so the widgets' own handlers run. Each helper finds its target first: an item by exact,
 * case-sensitive text, a combo entry, the first visible table column, a toolbar action's button or
 * a named child. It scrolls the target into view where needed. Most click helpers return false
 * when nothing matches, while clickNamedButton fails the running test. whenModal must be called
 * before the code that opens a modal dialog, because that dialog's event loop blocks the caller;
 * its timer then acts from inside that loop.
 */
#include "support/TestHome.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolBar>
#include <QListWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    // Clearing before inserting replaces any earlier text rather than appending to it.
    edit->clear();
    edit->insert(text);
}

bool clickListItem(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found.isEmpty())
        return false;
    // Scrolling first puts the item's visual rectangle inside the viewport, so the click at its
    // centre lands on the item.
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    return true;
}

bool clickTreeRow(QTreeWidget* tree, int column, const QString& text)
{
    const QList<QTreeWidgetItem*> found =
        tree->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive | Qt::MatchRecursive, column);
    // Only the first match is clicked, searched through all levels because of MatchRecursive; when
    // nothing matches, clickTreeItem is not called.
    return !found.isEmpty() && clickTreeItem(found.first());
}

bool clickTreeItem(QTreeWidgetItem* item)
{
    // A null item, or one that belongs to no tree, gives false.
    QTreeWidget* tree = item ? item->treeWidget() : nullptr;
    if (!tree)
        return false;
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    return true;
}

bool chooseInCombo(QComboBox* combo, const QString& text)
{
    const int target = combo->findText(text);
    if (target < 0)
        return false;
    combo->setFocus();
    // Keys only act when the index moves, so choosing the current entry again first steps one
    // entry away (up from any entry but the first, down from the first), and the loops below bring
    // it back. For example, with count 3 and current 0 = target, Down moves to 1, then one Up
    // returns to 0. A combo with a single entry is not moved.
    if (target == combo->currentIndex() && combo->count() > 1) // chosen again: away and back
        QTest::keyClick(combo, target > 0 ? Qt::Key_Up : Qt::Key_Down);
    while (combo->currentIndex() < target)
        QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > target)
        QTest::keyClick(combo, Qt::Key_Up);
    return combo->currentIndex() == target;
}

bool clickTableRow(QTableView* view, int row, bool doubleClick)
{
    // Hidden columns have no rectangle to click, so the first visible one is used. If every column
    // is hidden, column ends equal to columnCount, the index is invalid and the result is false,
    // as for a row out of range.
    int column = 0;
    while (column < view->model()->columnCount() && view->isColumnHidden(column))
        ++column;
    const QModelIndex index = view->model()->index(row, column);
    if (!index.isValid())
        return false;
    view->scrollTo(index);
    const QPoint centre = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    // The double click follows a single click, as a user's presses would.
    if (doubleClick)
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
    return true;
}

void whenModal(const std::function<void(QWidget*)>& act)
{
    // Parented to qApp so the timer outlives this call. It polls every 5 ms, and it is stopped and
    // scheduled for deletion before act runs, so act runs once even if act itself blocks in
    // another dialog's loop.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            act(modal);
        }
    });
    poll->start(5);
}

void typeKeys(QWidget* window, const QString& text)
{
    for (const QChar c : text) {
        // The target is chosen again for each character because a key may move focus. The focus
        // widget is used only if it sits in the same top-level window; otherwise the window
        // receives the key.
        QWidget* target = QApplication::focusWidget() && QApplication::focusWidget()->window() == window->window()
                              ? QApplication::focusWidget()
                              : window;
        // The character goes as event text with no key code, so characters without a Qt::Key of
        // their own can be typed.
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

bool clickToolButton(QWidget* screen, const QString& actionName)
{
    // The action is looked up by object name among all of screen's descendants; its button is then
    // searched for in every toolbar.
    auto* action = screen->findChild<QAction*>(actionName);
    if (!action)
        return false;
    for (QToolBar* bar : screen->findChildren<QToolBar*>()) {
        if (auto* button = qobject_cast<QAbstractButton*>(bar->widgetForAction(action))) {
            // A button that is not visible within screen is reported together with its toolbar's
            // size, and is not clicked.
            if (!button->isVisibleTo(screen)) {
                qWarning("the button of %s is hidden (toolbar %dx%d)", qPrintable(actionName), bar->width(), bar->height());
                return false;
            }
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    // Also false when no toolbar shows a button for the action.
    return false;
}

void clickNamedButton(QWidget* window, const QString& name)
{
    auto* button = window->findChild<QAbstractButton*>(name);
    // A missing or disabled button fails the test and returns from this function before any click.
    QVERIFY2(button && button->isEnabled(), qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

QString labelText(QWidget* window, const QString& name)
{
    // The label must exist as a named child of window.
    return window->findChild<QLabel*>(name)->text();
}

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // An open popup receives the key before the focus widget does; when neither exists, nothing is
    // sent.
    QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
    if (target)
        QTest::keyClick(target, key, modifiers);
}
