#pragma once

#include "core/archive/ArchiveImport.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

// A sheet of employees for the archive import: its columns matched to the archive's fields by the
// headings of the archive's own export, or as the clerk maps them, and its rows read as candidates.
namespace ArchiveImportSheet {

// A further sheet of the workbook with an employee's entries (家庭成员, 个人简历, 所获荣誉), found
// by its name and keyed by 编号; its columns matched by the headings of the entry lists.
struct EntryLayout {
    const SubRecordKind* kind = nullptr;
    QString sheetName;
    QStringList headingsToFind; // empty: the sheet has no 编号 column
    int numberColumn = 0;
    QMap<int, int> columns;     // position in kind->fields → its column, from 1
};

struct Layout {
    QString path;
    QString sheetName;           // empty: the first worksheet
    QStringList headingsToFind;  // to find the heading row again
    int headingRow = 0;
    QStringList headings;        // the sheet's, by column from 1 (index 0)
    QMap<int, int> columns;      // field (ArchiveDb::employeeFields()) → its column, from 1
    QList<EntryLayout> entrySheets;
    QList<int> fields() const { return columns.keys(); }
};

// The sheet names that hold entries of `kind`: its title (家庭成员, 个人简历, 所获荣誉) and a short form.
QStringList entrySheetNames(const SubRecordKind& kind);

// Opens the sheet (its heading row holds 编号 and 姓名, else 姓名, else it is the first row with
// anything) and matches its headings (blanks, full-width forms and case aside) with the
// archive's fields. Throws Workbook::ReadError.
Layout open(const QString& path, const QString& sheetName = {});

// Reads every row below the heading row with the layout's columns: texts trimmed, dates as
// yyyy-MM-dd; a cell that cannot be read refuses its row ("“出生日期”：…"). Throws
// Workbook::ReadError when the file itself cannot be read.
std::vector<ArchiveImport::Candidate> read(const Layout& layout);

// Why the layout cannot be imported (no 编号 column, in the employees' sheet or a sheet of
// entries); empty when it can.
QString layoutProblem(const Layout& layout);

// Reads, checks and writes as ArchiveImport::apply does, a row at a time (the sheet is never
// held in memory).
// The entries of the further sheets go in the same transaction.
struct Outcome {
    ArchiveImport::Result result;
    QMap<int, QString> refused;  // row → why
    QMap<int, QStringList> warnings; // row → what to check in rows imported all the same
    QMap<QString, QMap<int, QString>> refusedEntries; // sheet → row → why
};
Outcome run(const Layout& layout, const ArchiveImport::Options& options, const QString& operatorName);
// The same for employees' rows read already (a preview's), with the further sheets read now; the
// result's plan has a verdict for each row.
Outcome run(const Layout& layout, const std::vector<ArchiveImport::Candidate>& rows,
            const ArchiveImport::Options& options, const QString& operatorName);
// A row of a further sheet that would not be imported, and why.
struct EntryRefusal {
    QString sheetName;
    int line = 0;
    QString number;
    QString reason;
};
// Reads the further sheets and checks their rows as run() would with the employees' `rows` and
// their verdicts in `plan` (a preview's); writes nothing. Throws Workbook::ReadError and
// conn::DbError.
QList<EntryRefusal> checkEntries(const Layout& layout, const std::vector<ArchiveImport::Candidate>& rows,
                                 const ArchiveImport::Plan& plan);

// Writes the refused rows to `path` (ImportSheet::refusedPath(layout.path) as a rule): a sheet of
// the employees' rows, and one for each further sheet with refused rows.
void writeRefused(const Layout& layout, const Outcome& outcome, const QString& path);

} // namespace ArchiveImportSheet
