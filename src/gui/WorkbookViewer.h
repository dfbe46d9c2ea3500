#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class QWidget;

// Opens a finished export in the desktop's spreadsheet program; without one, tells the operator
// where the file is.
void showWorkbook(QWidget* parent, const QString& path);

// Writes a new workbook exports/<baseName> <time>.xlsx with `write` (which throws AppError on
// failure) while `busyPanel`, when given, is shown; then opens it, or tells why it failed.
void exportAndShow(QWidget* parent, const QString& baseName,
                   const std::function<void(const QString& path, const QDateTime& now)>& write,
                   QWidget* busyPanel = nullptr);
