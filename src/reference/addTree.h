#pragma once

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// The organisation tree: the company as root, its units, and each unit's departments.
namespace addTree {

constexpr int KeyRole = Qt::UserRole;      // "A", "B" + unit name, "C" + dwid
constexpr int UnitRole = Qt::UserRole + 1; // the unit a node belongs to

// Adds the company, unit and department nodes to the tree and expands the root. Throws conn::DbError.
void BuildOrgTree(QTreeWidget* tree);

// What a clicked node stands for, read the same way by every browser.
struct NodeFilter {
    enum Kind { Company, Unit, Department, Ignored };
    Kind kind = Ignored;
    QString unit;
    QString department;
};
NodeFilter resolveNode(const QTreeWidgetItem* node);

} // namespace addTree

using addTree::BuildOrgTree;
