/*
 * Builds and reads the organisation tree: the company as root, its units, and their departments.
 * Each node is tagged in its item data with a key and a unit. build reads the rows once and places
 * each department under its unit. renameCompany and resolveNode later work only from those tags,
 * so the A, B and C key prefixes must stay as build writes them.
 */
#include "gui/organisation/OrgTree.h"

#include "core/organisation/OrganisationDb.h"

#include <QApplication>
#include <QHash>
#include <QStyle>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace OrgTree {
namespace {

struct Icons {
    QIcon unit;
    QIcon department;
    QIcon company;
};

const Icons& icons()
{
    // Built once, on first use, from the application style, so a QApplication must exist by then.
    static const Icons set = [] {
        QStyle* style = QApplication::style();
        Icons result{style->standardIcon(QStyle::SP_DirIcon), {}, style->standardIcon(QStyle::SP_ComputerIcon)};
        // Departments show the company picture while selected.
        const QIcon plain = style->standardIcon(QStyle::SP_FileIcon);
        // Both sizes get both pictures, so the swap on selection shows at either icon size.
        for (const QSize& size : {QSize(16, 16), QSize(32, 32)}) {
            result.department.addPixmap(plain.pixmap(size), QIcon::Normal);
            result.department.addPixmap(result.company.pixmap(size), QIcon::Selected);
        }
        return result;
    }();
    return set;
}

QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& key, const QString& text, const QString& unit,
                         const QIcon& icon)
{
    auto* node = new QTreeWidgetItem(parent, {text});
    node->setData(0, KeyRole, key);
    node->setData(0, UnitRole, unit);
    node->setIcon(0, icon);
    return node;
}

} // namespace

void build(QTreeWidget* tree)
{
    auto* root = new QTreeWidgetItem(tree, {OrganisationDb::companyName()});
    root->setData(0, KeyRole, u"A"_s);
    root->setIcon(0, icons().company);

    // A department is put under its unit. One read before its unit waits for it; one whose unit
    // never comes goes under the root, so a damaged table still shows every row.
    QHash<QString, QTreeWidgetItem*> unitNodes;
    QHash<QString, QList<OrganisationDb::OrgRow>> waiting;
    QStringList waitingOrder;
    auto addDepartment = [&](QTreeWidgetItem* parent, const OrganisationDb::OrgRow& row) {
        addNode(parent, u"C"_s + QString::number(row.rowId), row.name, row.unit, icons().department);
    };
    for (const OrganisationDb::OrgRow& row : OrganisationDb::orgRows()) {
        if (row.isUnit) {
            QTreeWidgetItem* node = addNode(root, u"B"_s + row.unit, row.name, row.unit, icons().unit);
            // When two unit rows share a name, each gets its own node, but departments go only
            // under the first one.
            if (!unitNodes.contains(row.unit))
                unitNodes.insert(row.unit, node);
            // take removes the waiting entries, so the final loop skips them. With rows dept D
            // (unit X) then unit X, D waits and is placed under X's node once X is read.
            for (const OrganisationDb::OrgRow& early : waiting.take(row.unit))
                addDepartment(node, early);
        } else if (QTreeWidgetItem* unit = unitNodes.value(row.unit)) {
            addDepartment(unit, row);
        } else {
            // Records each unit's first appearance, so orphans are added in table order, which
            // QHash iteration would not keep.
            if (!waiting.contains(row.unit))
                waitingOrder << row.unit;
            waiting[row.unit].append(row);
        }
    }
    for (const QString& unit : waitingOrder)
        for (const OrganisationDb::OrgRow& orphan : waiting.value(unit))
            addDepartment(root, orphan);
    root->setExpanded(true);
}

void renameCompany(QTreeWidget* tree, const QString& companyName)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = tree->topLevelItem(i);
        // Only top-level nodes are searched; the root is the one keyed "A".
        if (node->data(0, KeyRole).toString() == u"A"_s)
            node->setText(0, companyName);
    }
}

OrgFilter resolveNode(const QTreeWidgetItem* node)
{
    if (!node)
        return {};
    const QString key = node->data(0, KeyRole).toString();
    if (key.startsWith(u'A'))
        return {OrgFilter::Company, {}, {}};
    // A unit filter takes the node's text, which is the unit row's name, not the unit part of its
    // key.
    if (key.startsWith(u'B'))
        return {OrgFilter::Unit, node->text(0), {}};
    if (key.startsWith(u'C'))
        return {OrgFilter::Department, node->data(0, UnitRole).toString(), node->text(0)};
    // Any key without a known prefix gives the same default filter as a null node.
    return {};
}

} // namespace OrgTree
