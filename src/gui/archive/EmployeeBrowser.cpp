/*
 * Specialises BrowserWindow for the employee archive. The constructor adds toolbar commands, the
 * type filter and a sex icon in the first column. load reads the total, the organisation tree and
 * the types before showing the first list. The overridden hooks supply ArchiveDb rows and table
 * names. Lists come from the type filter, a name search, or a tree node combined with the type.
 * The editor and import dialogs are modal and signal back to reloadEmployees, so counters, types
 * and list follow their changes.
 */
#include "gui/archive/EmployeeBrowser.h"

#include "core/AppInfo.h"
#include "core/TextTableModel.h"
#include "core/archive/ArchiveDb.h"
#include "export/ArchiveExport.h"
#include "export/WorkbookTemplate.h"
#include "gui/FormParts.h"
#include "gui/Services.h"
#include "gui/Twips.h"
#include "gui/WorkbookViewer.h"
#include "gui/archive/ArchiveImportDialog.h"
#include "gui/archive/EmployeeEditor.h"
#include "gui/archive/SubRecordDialog.h"
#include "gui/organisation/OrgTree.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kAll = u"全部"_s;
} // namespace

EmployeeBrowser::EmployeeBrowser(const Operator& who, QWidget* parent)
    : BrowserWindow(who, u"EmployeeBrowser"_s, {{u"共有职工："_s, u"totalCount"_s}, {u"当前记录："_s, u"listedCount"_s}},
                    ArchiveDb::listHeaders(), parent)
{
    m_toolbar->addSeparator();
    addCommand(u"newEmployeeAction"_s, QStyle::SP_FileDialogNewFolder, u"新增职工"_s, [this] { openEditor(0); });
    addCommand(u"familyAction"_s, QStyle::SP_DirHomeIcon, u"家庭成员"_s,
               [this] { openSubRecords(SubRecordKind::family()); });
    addCommand(u"resumeAction"_s, QStyle::SP_FileDialogContentsView, u"个人简历"_s,
               [this] { openSubRecords(SubRecordKind::resume()); });
    addCommand(u"honoursAction"_s, QStyle::SP_DialogApplyButton, u"所获荣誉"_s,
               [this] { openSubRecords(SubRecordKind::honours()); });
    addCommand(u"exportAction"_s, QStyle::SP_DialogSaveButton, u"导出Excel"_s, [this] { exportToExcel(); });
    m_toolbar->addSeparator();
    // Bringing employees in from a workbook, after the browser's own commands.
    addCommand(u"importAction"_s, QStyle::SP_DialogOpenButton, u"导入Excel"_s, [this] { importFromExcel(); });

    m_choice->setObjectName(u"typeFilter"_s);
    m_choice->setToolTip(u"选择职工类型"_s);
    m_choice->setAccessibleName(u"职工类型"_s);
    m_list->setObjectName(u"employeeList"_s);
    m_list->setAccessibleName(u"职工列表"_s);
    setColumnWidths({1200, 0, -1, 600, 1000, 1000, -1, -1, 1000});
    const QIcon male = FormParts::dotIcon(QColor(0x45, 0x7b, 0x9d));
    const QIcon female = FormParts::dotIcon(QColor(0xe6, 0x39, 0x46));
    // Only column 0 gets a decoration: a coloured dot chosen from the sex column of the same row,
    // and no icon for any other value.
    m_model->setRoleProvider([male, female](const TextTableModel& model, int row, int column, int role) -> QVariant {
        if (role != Qt::DecorationRole || column != 0)
            return {};
        const QString sex = model.textAt(row, ArchiveDb::kListSexColumn);
        return sex == u"男"_s ? male : sex == u"女"_s ? female : QVariant();
    });
    connect(m_choice, &QComboBox::activated, this, &EmployeeBrowser::filterByType);
}

bool EmployeeBrowser::load()
{
    // All three reads run in one attempt, so a failure stops load before any list is shown.
    if (!Messages::attempt(this, [&] {
        showTotal();
        buildOrgTree();
        refreshTypes();
    }))
        return false;
    // The first entry is the first type, or 全部 when there are no types.
    m_choice->setCurrentIndex(0);
    filterByType();
    return true;
}

void EmployeeBrowser::showTotal()
{
    m_counters.first()->setText(countText(int(ArchiveDb::employeeCount())));
}

void EmployeeBrowser::refreshTypes()
{
    const QString chosen = m_choice->currentText();
    QStringList types = ArchiveDb::employeeTypes();
    // A type taken out of the list meanwhile stays while the list shows it.
    if (!chosen.isEmpty() && chosen != kAll && !types.contains(chosen))
        types << chosen;
    // Silences the box's signals while its items are replaced.
    const QSignalBlocker quiet(m_choice);
    m_choice->clear();
    m_choice->addItems(types);
    m_choice->addItem(kAll);
    m_choice->setCurrentIndex(m_choice->findText(chosen));
}

void EmployeeBrowser::reloadEmployees()
{
    // A failed read is reported, but the list is still read again.
    Messages::attempt(this, [&] {
        showTotal();
        refreshTypes();
    });
    reloadList();
}

TextTableModel::Rows EmployeeBrowser::loadRows(const conn::Query& query)
{
    return ArchiveDb::loadList(query);
}

QStringList EmployeeBrowser::shownTables() const
{
    return ArchiveDb::listTables();
}

void EmployeeBrowser::reloadAll()
{
    reloadEmployees();
}

QString EmployeeBrowser::countText(int rows) const
{
    return QString::number(rows) + u" 人"_s;
}

void EmployeeBrowser::filterByType()
{
    showQuery(ArchiveDb::listOfType(m_choice->currentText()));
}

void EmployeeBrowser::searchByName()
{
    // An empty search leaves the list as it is.
    if (!nameSearchIsEmpty())
        showQuery(ArchiveDb::listByName(m_nameSearch->text()));
}

void EmployeeBrowser::filterByNode(QTreeWidgetItem* node)
{
    const OrgFilter filter = OrgTree::resolveNode(node);
    if (filter.kind == OrgFilter::Ignored)
        return;
    // 全部 is passed to listByNode as an empty type.
    const QString type = m_choice->currentText() == kAll ? QString() : m_choice->currentText();
    showQuery(ArchiveDb::listByNode(filter, type));
}

void EmployeeBrowser::openChosenRow()
{
    // Key 0 means no row is chosen; openEditor(0) is what 新增职工 uses for a new employee.
    if (const qint64 key = currentKey())
        openEditor(key);
}

void EmployeeBrowser::openEditor(qint64 employeeId)
{
    EmployeeEditor editor(m_operator, employeeId, this);
    connect(&editor, &EmployeeEditor::employeesChanged, this, &EmployeeBrowser::reloadEmployees);
    // The dialog opens only when the employee loads.
    if (editor.load())
        editor.exec();
}

void EmployeeBrowser::openSubRecords(const SubRecordKind& kind)
{
    SubRecordDialog dialog(kind, this);
    dialog.exec();
}

void EmployeeBrowser::exportToExcel()
{
    const QString type = m_choice->currentText();
    // write runs inside exportAndShow before it returns, so capturing type by reference is enough.
    exportAndShow(
        this, ArchiveExport::baseName(type),
        [&type](const QString& path, const QDateTime& now) { ArchiveExport::write(type, path, now); }, m_busyPanel);
}

void EmployeeBrowser::importFromExcel()
{
    ArchiveImportDialog dialog(m_operator, this);
    // The import may add units and departments, so the organisation tree is refreshed too; the
    // editor's signal only reloads employees.
    connect(&dialog, &ArchiveImportDialog::employeesChanged, this, [this] {
        reloadEmployees();
        refreshOrgTree(); // units and departments the import added
    });
    dialog.exec();
}
