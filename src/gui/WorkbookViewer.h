#pragma once

#include <QString>

class QWidget;

// Opens a finished export in the desktop's spreadsheet program; without one, tells the operator
// where the file is.
void showWorkbook(QWidget* parent, const QString& path);
