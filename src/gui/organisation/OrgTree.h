#pragma once

#include "core/organisation/OrgFilter.h"

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// The organisation tree: the company as root, its units, and each unit's departments.
namespace OrgTree {

constexpr int KeyRole = Qt::UserRole;      // "A", "B" + unit name, "C" + the row's key
constexpr int UnitRole = Qt::UserRole + 1; // the unit a node belongs to

// Adds the company, unit and department nodes to the tree and expands the root; the root shows
// the company's name as it stands. Throws conn::DbError.
void build(QTreeWidget* tree);
// The root shows `companyName` instead.
void renameCompany(QTreeWidget* tree, const QString& companyName);

OrgFilter resolveNode(const QTreeWidgetItem* node);

} // namespace OrgTree
