#include "TestHome.h"

#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->clear();
    edit->insert(text);
}

bool clickListItem(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found.isEmpty())
        return false;
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    return true;
}
