/*
 * Collects the steps the import screens share: the file dialog for workbooks and CSV files, a
 * read-only preview grid, and writing out an import template through exportAndShow.
 */
#include "gui/ImportFiles.h"

#include "export/ImportSheet.h"
#include "gui/Services.h"
#include "gui/WorkbookViewer.h"

#include <QHeaderView>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace ImportFiles {

QString choose(QWidget* parent)
{
    return FileDialogs::openFile(parent, u"选择要导入的文件"_s, u"工作簿或 CSV 文件 (*.xlsx *.csv)"_s, u"import"_s,
                                 FileDialogs::StartIn::Documents);
}

void setUpPreview(QTableView* list, QAbstractItemModel* model)
{
    list->setModel(model);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
}

void writeTemplate(QWidget* parent, const QString& baseName, const QString& templateName)
{
    // The writer captures the template name by copy, ignores its time argument and writes the
    // template to the path it is given.
    exportAndShow(parent, baseName,
                  [templateName](const QString& path, const QDateTime&) { ImportSheet::writeTemplate(templateName, path); });
}

} // namespace ImportFiles
