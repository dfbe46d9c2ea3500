#pragma once

#include <QString>

class QAbstractItemModel;
class QTableView;
class QWidget;

// What the import screens share: choosing the file, the preview list and 下载导入模板.
namespace ImportFiles {

// The file dialog of the imports: a workbook or CSV file; empty when cancelled.
QString choose(QWidget* parent);
// A preview list: whole rows selected, nothing edited, no row numbers, the last column stretched.
void setUpPreview(QTableView* list, QAbstractItemModel* model);
// 下载导入模板: the template `templateName` of xlt/ written to exports/ as `baseName` and opened.
void writeTemplate(QWidget* parent, const QString& baseName, const QString& templateName);

} // namespace ImportFiles
