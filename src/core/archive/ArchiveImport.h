#pragma once

#include "core/archive/ArchiveDb.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

// Employees brought into the archive from a sheet: each row checked on its own and against the
// archive, then the good rows written in one transaction.
namespace ArchiveImport {

// Positions in ArchiveDb::employeeFields(): the fields a sheet may fill, 编号 to 备注. 建档人 is
// recognised as the export's column but never taken from a sheet, nor is 像片.
constexpr int kNumber = 0;
constexpr int kName = 1;
constexpr int kCreator = 32;
constexpr int kImportedFields = 32;
bool isDateField(int field);
// The field whose heading is `heading` (compared exactly); -1 when none.
int fieldOfHeading(const QString& heading);

// What an import does with a row whose 编号 the archive already holds.
enum class Existing { Skip, Update };

struct Options {
    Existing existing = Existing::Skip;
    // Units, departments and lookup list entries the rows name but the archive lacks are added
    // instead of refusing the rows.
    bool createMissing = false;
    // With refused rows, write the others (otherwise nothing is written).
    bool skipBad = false;
};

// One row of the sheet: the fields of the import filled, or why a cell could not be read.
struct Candidate {
    int line = 0; // as the spreadsheet program numbers the row
    ArchiveDb::Employee employee;
    QString refusal;
};

enum class Outcome { Add, Update, Skip, Refuse };

struct Verdict {
    Outcome outcome = Outcome::Refuse;
    QString reason;       // why refused or skipped
    QStringList warnings; // imported all the same (an identity number that does not check)
    qint64 employeeId = 0; // the employee updated
};

// What the rows name that the archive lacks: added with Options::createMissing.
struct Missing {
    QStringList units;
    QList<std::pair<QString, QString>> departments;  // unit, department
    QList<std::pair<QString, QString>> lookupValues; // list, value
    bool isEmpty() const { return units.isEmpty() && departments.isEmpty() && lookupValues.isEmpty(); }
};

struct Plan {
    std::vector<Verdict> verdicts; // one per candidate
    Missing missing;
    int count(Outcome outcome) const;
};

// Checks every row against the archive as it is now; `fields` are the fields the sheet fills
// (kNumber among them). Throws conn::DbError.
Plan check(const std::vector<Candidate>& rows, const QList<int>& fields, const Options& options);

// One row of a further sheet (家庭成员, 个人简历, 所获荣誉): an entry of the employee whose 编号 it
// names, in the archive already or among the sheet's rows.
struct EntryCandidate {
    int line = 0;
    QString number;
    SubRecordEntry entry; // the kind's fields
    QString refusal;      // why a cell could not be read
};

// A further sheet of entries, read after the employees in the same transaction.
struct EntrySheet {
    const SubRecordKind* kind = nullptr;
    // Fills in the next row; false at the end (it may throw, and then nothing is written).
    std::function<bool(EntryCandidate&)> next;
    // Hears each refused row and why.
    std::function<void(const EntryCandidate&, const QString&)> refused;
};

struct EntryCounts {
    QString title; // the kind's: 家庭成员 ...
    int added = 0;
    int held = 0;  // the employee had the entry already
    int refused = 0;
};

struct Result {
    Plan plan;
    int added = 0;
    int updated = 0;
    int unchanged = 0; // rows to update that held the archive's values already
    int skipped = 0;
    int refused = 0;
    bool written = false; // false: refused rows kept the whole sheet out
    std::vector<EntryCounts> entries; // one for each further sheet, in their order
    int refusedInAll() const;
};

// Checks the further sheets' rows as apply() would, against the archive as it is now and the
// verdicts `plan` gives the employees' `rows`, writing nothing: each refused row goes to its
// sheet's `refused`. Throws conn::DbError.
void checkEntries(const std::vector<Candidate>& rows, const Plan& plan, const std::vector<EntrySheet>& entrySheets);

// Checks again and writes in one transaction: the new rows (建档人 the operator), and the
// sheet's fields of the employees to update; nothing at all when a row is refused and
// Options::skipBad is not set. Throws conn::DbError, and then nothing is written.
Result apply(const std::vector<Candidate>& rows, const QList<int>& fields, const Options& options,
             const QString& operatorName, const std::vector<EntrySheet>& entrySheets = {});
// The same for rows read one at a time, so that a long sheet never sits in memory: `next` fills in
// the next row and returns false at the end (it may throw, and then nothing is written); `seen`
// hears each row's verdict. The result's plan has no verdicts.
Result apply(const std::function<bool(Candidate&)>& next, const QList<int>& fields, const Options& options,
             const QString& operatorName, const std::function<void(const Candidate&, const Verdict&)>& seen,
             const std::vector<EntrySheet>& entrySheets = {});

// "新增 3 人，更新 1 人，未变 0 人，跳过 0 人（编号已存在），未导入 2 行", then for each further
// sheet "；家庭成员新增 4 条，已有 0 条，未导入 1 行"
QString summary(const Result& result);

} // namespace ArchiveImport
