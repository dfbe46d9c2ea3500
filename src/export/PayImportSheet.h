#pragma once

#include "core/payroll/PayImport.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

// A sheet of payroll items for PayImport: 编号 (or 姓名) and any of the twelve items as headings.
namespace PayImportSheet {

struct Layout {
    QString path;
    QStringList headingsToFind;
    int numberColumn = 0;          // 0: none, rows are found by 姓名
    int nameColumn = 0;
    QMap<int, int> itemColumns;    // item (PayrollDb::itemNames() position) → column
};

// Opens the sheet and finds its heading row and columns. Throws Workbook::ReadError.
Layout open(const QString& path);
// Why the layout cannot be imported (neither 编号 nor 姓名, no item); empty when it can.
QString layoutProblem(const Layout& layout);
// Every row below the heading row; a cell that cannot be read refuses its row.
std::vector<PayImport::Candidate> read(const Layout& layout);

struct Outcome {
    PayImport::Result result;
};
Outcome run(const Layout& layout, PayImport::Target target, const QString& month, const QString& operatorName,
            bool skipBad);
void writeRefused(const Layout& layout, const QMap<int, QString>& refused, const QString& path);

} // namespace PayImportSheet
