/*
 * Imports rows of an employee sheet, and optional further sheets of sub-record entries, into the
 * archive. Archive reads once what rows are checked against: the 编号 in use, units, departments and
 * the lookup lists the sheet fills. RowChecker gives each row a verdict, remembering earlier rows'
 * 编号 and the names the archive lacks. check() and checkEntries() only report. apply() checks again
 * inside one exclusive transaction and writes employees, then entries, then missing names and an
 * audit record; a refused row without skipBad throws KeptOut, so the transaction undoes
 * everything.
 */
#include "core/archive/ArchiveImport.h"

#include "core/archive/IdentityNumber.h"
#include "core/audit/AuditLog.h"
#include "core/organisation/OrganisationDb.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <map>
#include <optional>

using namespace Qt::StringLiterals;

namespace ArchiveImport {
namespace {

using ArchiveDb::Employee;

// Positions in ArchiveDb::employeeFields(), which follow Employee's member order; for example 性别
// is the sixth field, so it is 5.
constexpr int kSex = 5;
constexpr int kMarital = 6;
constexpr int kIdNumber = 10;
constexpr int kBirthDate = 11;
constexpr int kUnit = 13;
constexpr int kDepartment = 14;
// 出生日期, 参加工作, 入本单位, 合同开始日 and 合同终止日.
constexpr int kDateFields[] = {kBirthDate, 17, 18, 29, 30};

// The fields filled from a lookup list, as the employee editor offers them.
const std::pair<int, const char16_t*> kLookupFields[] = {
    {8, u"民族"},  {9, u"政治面貌"}, {12, u"职工类型"}, {19, u"学历"}, {20, u"学历"}, {22, u"岗位"},
    {23, u"岗别"}, {24, u"档次"},    {25, u"职务"},     {26, u"职称"}, {27, u"来源"}, {28, u"用工形式"},
};

// The fields with a fixed choice of values.
struct FixedChoice {
    int field;
    QStringList allowed;
};
// Built on the first call and shared by every later one; an empty value passes these checks, only
// a non-empty one outside the list is refused.
const std::array<FixedChoice, 2>& fixedChoices()
{
    static const std::array<FixedChoice, 2> choices{
        FixedChoice{kSex, {u"男"_s, u"女"_s}}, FixedChoice{kMarital, {u"未婚"_s, u"已婚"_s}}};
    return choices;
}

QString heading(int field)
{
    return ArchiveDb::employeeFields().at(field).column;
}

const QString& value(const Employee& e, int field)
{
    return e.*ArchiveDb::employeeFields().at(field).member;
}

// Values to look a row's values up in (units, departments, a lookup list's entries): sorted and
// searched by halves. A handful to a few hundred values; cheaper than hashing a dozen values of
// every row of a long sheet.
template <typename Value>
class SortedValues {
public:
    // Appends without ordering, so contains() is only right after sort() has run.
    void insert(Value value) { m_values.push_back(std::move(value)); }
    // Once every value is in.
    void sort()
    {
        std::sort(m_values.begin(), m_values.end());
        // Drops duplicates, so a value inserted twice is kept once; for example {B, A, B} becomes
        // {A, B}.
        m_values.erase(std::unique(m_values.begin(), m_values.end()), m_values.end());
    }
    bool contains(const Value& value) const { return std::binary_search(m_values.cbegin(), m_values.cend(), value); }

private:
    std::vector<Value> m_values;
};

// What the archive holds that rows are checked against, read once for all rows.
struct Archive {
    QHash<QString, QList<qint64>> numbers;
    SortedValues<QString> units;
    SortedValues<std::pair<QString, QString>> departments;
    SortedValues<QString> departmentNames;
    std::map<QString, SortedValues<QString>> lists;
    // The lookup fields the sheet fills, with their list's name and values: looked up once, not
    // for every row.
    struct LookupField {
        int field;
        QString listName;
        const SortedValues<QString>* values;
    };
    std::vector<LookupField> lookupFields;

    // Only the lists of lookup fields in `fields` are read, and each list only once: 曾经学历 and 最高学历
    // (19 and 20) share 学历.
    Archive(const QList<int>& fields)
    {
        numbers = ArchiveDb::numbersInUse();
        for (const QString& unit : OrganisationDb::units())
            units.insert(unit);
        units.sort();
        for (const OrganisationDb::OrgRow& row : OrganisationDb::departments()) {
            departments.insert({row.unit, row.name});
            departmentNames.insert(row.name);
        }
        departments.sort();
        departmentNames.sort();
        for (const auto& [field, list] : kLookupFields) {
            const QString name = QString::fromUtf16(list);
            if (fields.contains(field) && !lists.contains(name)) {
                SortedValues<QString>& values = lists[name];
                for (const QString& value : OrganisationDb::lookupValues(name))
                    values.insert(value);
                values.sort();
            }
        }
        // The pointers into `lists` stay valid because std::map does not move its nodes, and the
        // map is not changed after this.
        for (const auto& [field, list] : kLookupFields)
            if (fields.contains(field)) {
                const QString name = QString::fromUtf16(list);
                lookupFields.push_back({field, name, &lists.at(name)});
            }
    }
    // A copy would keep pointers into the other object's `lists`.
    Q_DISABLE_COPY_MOVE(Archive)
};

// Why the row's own values cannot go into the archive; the missing entries it names are noted.
QString valueProblem(const Employee& e, const QList<int>& fields, const Options& options, const Archive& archive,
                     Missing& missing, bool isNew)
{
    // Checked whatever the sheet fills; the other checks look only at the fields in `fields`.
    if (value(e, kNumber).isEmpty())
        return u"编号为空"_s;
    // An update may leave 姓名 out of the sheet, but a new employee needs one.
    if ((isNew || fields.contains(kName)) && value(e, kName).isEmpty())
        return u"姓名为空"_s;
    for (const auto& [field, allowed] : fixedChoices())
        if (fields.contains(field) && !value(e, field).isEmpty() && !allowed.contains(value(e, field)))
            return u"“%1”只能是 %2，不能是“%3”"_s.arg(heading(field), allowed.join(u" 或 "_s), value(e, field));
    const QString unit = value(e, kUnit);
    const QString department = value(e, kDepartment);
    if (fields.contains(kUnit) && !unit.isEmpty() && !archive.units.contains(unit)) {
        if (!options.createMissing)
            return u"单位“%1”不存在"_s.arg(unit);
        if (!missing.units.contains(unit))
            missing.units << unit;
    }
    // With a unit column, the department must exist under that unit; without one, any unit holding
    // a department of that name will do.
    if (fields.contains(kDepartment) && !department.isEmpty()) {
        if (fields.contains(kUnit) && unit.isEmpty())
            return u"有部门“%1”，却没有单位"_s.arg(department);
        const bool known = fields.contains(kUnit) ? archive.departments.contains({unit, department})
                                                  : archive.departmentNames.contains(department);
        if (!known) {
            // A department can only be created under a named unit, so without the unit column it
            // is refused even with createMissing.
            if (!options.createMissing || !fields.contains(kUnit))
                return fields.contains(kUnit) ? u"单位“%1”没有部门“%2”"_s.arg(unit, department)
                                              : u"部门“%1”不存在"_s.arg(department);
            if (!missing.departments.contains({unit, department}))
                missing.departments.append({unit, department});
        }
    }
    // Each field's list was looked up once by Archive; an empty value is never refused here.
    for (const Archive::LookupField& lookup : archive.lookupFields) {
        const QString& v = value(e, lookup.field);
        if (v.isEmpty() || lookup.values->contains(v))
            continue;
        const int field = lookup.field;
        const QString& listName = lookup.listName;
        if (!options.createMissing)
            return u"“%1”的值“%2”不在列表“%3”中"_s.arg(heading(field), v, listName);
        if (!missing.lookupValues.contains({listName, v}))
            missing.lookupValues.append({listName, v});
    }
    return {};
}

// Checks rows one after another: what earlier rows of the sheet hold (their 编号) and name that
// the archive lacks is kept, nothing else.
class RowChecker {
public:
    RowChecker(const Archive& archive, const QList<int>& fields, const Options& options)
        : m_archive(archive), m_fields(fields), m_options(options)
    {
    }

    Verdict check(const Candidate& row)
    {
        Verdict verdict;
        const Employee& e = row.employee;
        const QString& number = value(e, kNumber);
        const auto inUse = m_archive.numbers.constFind(number);
        const bool isNew = inUse == m_archive.numbers.cend();
        // One look-up for both: whether an earlier row holds the 编号, and noting this one.
        int* firstLine = number.isEmpty() ? nullptr : &m_firstLine[number];
        const int earlier = firstLine ? *firstLine : 0;
        if (firstLine && earlier == 0)
            *firstLine = row.line;
        // Checked in this order: a cell that could not be read, a repeated 编号, an existing 编号 with
        // Skip, a 编号 held by several employees, then the row's values.
        if (!row.refusal.isEmpty()) {
            verdict.reason = row.refusal;
        } else if (earlier > 0) {
            verdict.reason = u"编号“%1”与第 %2 行重复"_s.arg(number).arg(earlier);
        } else if (!isNew && m_options.existing == Existing::Skip) {
            verdict.outcome = Outcome::Skip;
            verdict.reason = u"编号“%1”已存在"_s.arg(number);
        } else if (!isNew && inUse->size() > 1) {
            verdict.reason = u"档案中有 %1 个职工的编号都是“%2”，不能确定更新哪一个"_s.arg(inUse->size()).arg(number);
        } else {
            // Works on a copy so that a refused row leaves none of its noted missing names behind.
            Missing missing = m_missing;
            verdict.reason = valueProblem(e, m_fields, m_options, m_archive, missing, isNew);
            if (verdict.reason.isEmpty()) {
                m_missing = std::move(missing);
                verdict.outcome = isNew ? Outcome::Add : Outcome::Update;
                // Exactly one employee holds the 编号 here, since more than one was refused above.
                verdict.employeeId = isNew ? 0 : inUse->constFirst();
            }
        }
        const bool writes = verdict.outcome == Outcome::Add || verdict.outcome == Outcome::Update;
        // Identity numbers are checked only for rows to be written, and only give warnings. 出生日期
        // and 性别 are compared only when the sheet fills them.
        if (writes && m_fields.contains(kIdNumber) && !value(e, kIdNumber).isEmpty()) {
            const IdentityNumber::Check id = IdentityNumber::check(
                value(e, kIdNumber), m_fields.contains(kBirthDate) ? value(e, kBirthDate) : QString(),
                m_fields.contains(kSex) ? value(e, kSex) : QString());
            if (!id.valid())
                verdict.warnings << u"身份证号 %1：%2"_s.arg(id.number, id.problems.join(u"；"_s));
        }
        return verdict;
    }

    const Missing& missing() const { return m_missing; }

private:
    const Archive& m_archive;
    const QList<int>& m_fields;
    const Options& m_options;
    QHash<QString, int> m_firstLine; // 编号 → the sheet's first row holding it
    Missing m_missing;
};

// Why an entry cannot be added: its employee is not to be found, or a value is missing or too long.
// `sheetNumbers`: the outcome of the employees' sheet's first row with each 编号.
QString entryProblem(const EntryCandidate& row, const SubRecordKind& kind, const Archive& archive,
                     const QHash<QString, Outcome>& sheetNumbers)
{
    // In order: an unreadable cell, an empty 编号, an employee refused in the sheet, an ambiguous
    // 编号, an unknown 编号, then the kind's fields.
    if (!row.refusal.isEmpty())
        return row.refusal;
    if (row.number.isEmpty())
        return u"编号为空"_s;
    const auto inSheet = sheetNumbers.constFind(row.number);
    if (inSheet != sheetNumbers.cend() && *inSheet == Outcome::Refuse)
        return u"编号“%1”的职工有误，未导入"_s.arg(row.number);
    const auto inUse = archive.numbers.constFind(row.number);
    if (inUse != archive.numbers.cend() && inUse->size() > 1)
        return u"档案中有 %1 个职工的编号都是“%2”，不能确定是哪一个"_s.arg(inUse->size()).arg(row.number);
    // A 编号 found only among the sheet's rows is accepted, because that employee will have been
    // added by the time entries are written.
    if (inUse == archive.numbers.cend() && inSheet == sheetNumbers.cend())
        return u"档案中没有编号为“%1”的职工"_s.arg(row.number);
    for (const SubRecordField& field : kind.fields) {
        const QString& v = row.entry.*field.value;
        // A field counts as required when it has a requiredMessage.
        if (v.isEmpty() && !field.requiredMessage.isEmpty())
            return u"“%1”为空"_s.arg(field.heading);
        if (field.maxLength > 0 && v.size() > field.maxLength)
            return u"“%1”超过 %2 个字"_s.arg(field.heading).arg(field.maxLength);
    }
    return {};
}

// Thrown inside the transaction to undo what was written when a refused row keeps the sheet out.
struct KeptOut {};

// The further sheets' entries, after the employees (whose new keys they need) in the same
// transaction; once anything is refused without skipBad they are only checked.
void writeEntries(conn::Connection& cn, const std::vector<EntrySheet>& sheets, const Archive& archive,
                  const QHash<QString, Outcome>& sheetNumbers, const Options& options, Result& result)
{
    // Read at most once for all sheets, and only when an entry is to be written: by then
    // BulkWriter has written the sheet's employees in this transaction, so new employees have
    // keys.
    std::optional<QHash<QString, QList<ArchiveDb::NumberHolder>>> holders;
    for (const EntrySheet& sheet : sheets) {
        EntryCounts counts;
        counts.title = sheet.kind->title;
        std::optional<ArchiveDb::EntryWriter> writer;
        EntryCandidate row;
        while (sheet.next(row)) {
            const QString reason = entryProblem(row, *sheet.kind, archive, sheetNumbers);
            if (!reason.isEmpty()) {
                ++counts.refused;
                if (sheet.refused)
                    sheet.refused(row, reason);
                continue;
            }
            // Counts earlier sheets' refusals (already in result.entries) and this sheet's. Once
            // any row anywhere is refused without skipBad, nothing further is written because the
            // transaction will be undone.
            if (!options.skipBad && result.refusedInAll() + counts.refused > 0) {
                ++counts.added;
                continue;
            }
            if (!holders)
                holders = ArchiveDb::holdersOfNumbers(); // with the employees just added
            const QList<ArchiveDb::NumberHolder> holder = holders->value(row.number);
            // Throwing here makes the whole transaction fail, employees included.
            if (holder.size() != 1)
                throw conn::DbError(u"编号“%1”的职工已不在档案中。"_s.arg(row.number));
            row.entry.employeeId = holder.constFirst().employeeId;
            row.entry.employeeName = holder.constFirst().name;
            // Created only when the first entry of this sheet is written.
            if (!writer)
                writer.emplace(cn, *sheet.kind);
            // add() returns false for an entry the employee already has; it is counted as held.
            ++(writer->add(row.entry) ? counts.added : counts.held);
        }
        result.entries.push_back(counts);
    }
}

} // namespace

bool isDateField(int field)
{
    return std::find(std::begin(kDateFields), std::end(kDateFields), field) != std::end(kDateFields);
}

int fieldOfHeading(const QString& text)
{
    // Covers 0 to 32, so 建档人 is found but 像片 (33) is not.
    for (int field = 0; field <= kCreator; ++field)
        if (heading(field) == text)
            return field;
    return -1;
}

int Plan::count(Outcome outcome) const
{
    return int(std::count_if(verdicts.begin(), verdicts.end(), [outcome](const Verdict& v) { return v.outcome == outcome; }));
}

// Writes nothing. The same checker runs inside apply(), where the archive may have changed
// meanwhile.
Plan check(const std::vector<Candidate>& rows, const QList<int>& fields, const Options& options)
{
    const Archive archive(fields);
    RowChecker checker(archive, fields, options);
    Plan plan;
    plan.verdicts.reserve(rows.size());
    for (const Candidate& row : rows)
        plan.verdicts.push_back(checker.check(row));
    plan.missing = checker.missing();
    return plan;
}

void checkEntries(const std::vector<Candidate>& rows, const Plan& plan, const std::vector<EntrySheet>& entrySheets)
{
    if (entrySheets.empty())
        return;
    // Entry checks need only the 编号 in use, so no lookup list is read.
    const Archive archive({kNumber});
    QHash<QString, Outcome> sheetNumbers; // as apply() notes them: the first row with each 编号
    // Pairs rows and verdicts by position and stops at the shorter list; only the first row with
    // each 编号 counts, as in apply().
    for (std::size_t i = 0; i < rows.size() && i < plan.verdicts.size(); ++i) {
        const QString& number = value(rows[i].employee, kNumber);
        if (!number.isEmpty() && !sheetNumbers.contains(number))
            sheetNumbers.insert(number, plan.verdicts[i].outcome);
    }
    for (const EntrySheet& sheet : entrySheets) {
        EntryCandidate row;
        while (sheet.next(row))
            if (const QString reason = entryProblem(row, *sheet.kind, archive, sheetNumbers); !reason.isEmpty() && sheet.refused)
                sheet.refused(row, reason);
    }
}

// Employee rows refused plus the refusals of every further sheet.
int Result::refusedInAll() const
{
    int all = refused;
    for (const EntryCounts& counts : entries)
        all += counts.refused;
    return all;
}

Result apply(const std::vector<Candidate>& rows, const QList<int>& fields, const Options& options,
             const QString& operatorName, const std::vector<EntrySheet>& entrySheets)
{
    // Feeds the streaming apply() from `rows`, one copy at a time, and collects the verdicts that
    // the streaming form leaves out of its plan.
    std::size_t next = 0;
    std::vector<Verdict> verdicts;
    verdicts.reserve(rows.size());
    Result result = apply([&](Candidate& row) { return next < rows.size() ? (row = rows[next++], true) : false; },
                          fields, options, operatorName,
                          [&](const Candidate&, const Verdict& verdict) { verdicts.push_back(verdict); }, entrySheets);
    result.plan.verdicts = std::move(verdicts);
    return result;
}

Result apply(const std::function<bool(Candidate&)>& next, const QList<int>& fields, const Options& options,
             const QString& operatorName, const std::function<void(const Candidate&, const Verdict&)>& seen,
             const std::vector<EntrySheet>& entrySheets)
{
    Result result;
    conn::Session cn;
    try {
        cn->inTransaction([&] {
            // Taken before Archive reads anything, so the checks are against what this transaction
            // sees.
            cn->lockForTransaction(conn::Connection::Exclusive::BulkWork);
            const Archive archive(fields);
            RowChecker checker(archive, fields, options);
            // Updates never write 建档人, and a field named twice is written once.
            QList<int> updated;
            for (int field : fields)
                if (field != kCreator && !updated.contains(field))
                    updated << field;
            ArchiveDb::BulkWriter writer(*cn, updated);
            QHash<QString, Outcome> sheetNumbers; // kept only for entries to find their employee
            Candidate row;
            while (next(row)) {
                const Verdict verdict = checker.check(row);
                if (!entrySheets.empty()) {
                    const QString& number = value(row.employee, kNumber);
                    if (!number.isEmpty() && !sheetNumbers.contains(number))
                        sheetNumbers.insert(number, verdict.outcome);
                }
                switch (verdict.outcome) {
                case Outcome::Refuse:
                    ++result.refused;
                    break;
                case Outcome::Skip:
                    ++result.skipped;
                    break;
                case Outcome::Add:
                    // Once a row is refused without skipBad nothing is kept: the rest are only checked.
                    if (result.refused == 0 || options.skipBad) {
                        // New employees get the operator as 建档人 and no photo, whatever the sheet
                        // held.
                        row.employee.creator = operatorName;
                        row.employee.photo.clear();
                        writer.add(row.employee);
                    }
                    ++result.added;
                    break;
                case Outcome::Update:
                    if (result.refused == 0 || options.skipBad)
                        ++(writer.update(verdict.employeeId, row.employee) ? result.updated : result.unchanged);
                    else
                        ++result.updated;
                    break;
                }
                if (seen)
                    seen(row, verdict);
            }
            // Taken before writeEntries, which does not add to it.
            result.plan.missing = checker.missing();
            writeEntries(*cn, entrySheets, archive, sheetNumbers, options, result);
            // Thrown after entries so that their refusals are counted too.
            if (result.refusedInAll() > 0 && !options.skipBad)
                throw KeptOut();
            // Added only once nothing is refused, or skipBad is set, and within the same
            // transaction.
            if (options.createMissing) {
                for (const QString& unit : result.plan.missing.units)
                    OrganisationDb::addUnit(unit);
                for (const auto& [unit, department] : result.plan.missing.departments)
                    OrganisationDb::addDepartment(unit, department);
                for (const auto& [list, entry] : result.plan.missing.lookupValues)
                    OrganisationDb::addLookupValue(list, entry);
            }
            AuditLog::record(*cn, {u"基础档案表"_s, {}, AuditLog::Action::Import, 0, {}, summary(result)});
            // Set only when the transaction body completes; a conn::DbError is not caught here, so
            // it leaves apply() instead.
            result.written = true;
        });
    } catch (const KeptOut&) {
        // refused and skipped are kept so the caller can still see why; written stays false.
        result.added = result.updated = result.unchanged = 0; // undone
        for (EntryCounts& counts : result.entries)
            counts.added = counts.held = 0;
    }
    return result;
}

QString summary(const Result& result)
{
    QString text = u"新增 %1 人，更新 %2 人，未变 %3 人，跳过 %4 人（编号已存在），未导入 %5 行"_s.arg(result.added)
                       .arg(result.updated)
                       .arg(result.unchanged)
                       .arg(result.skipped)
                       .arg(result.refused);
    // One clause per further sheet, in their order.
    for (const EntryCounts& counts : result.entries)
        text += u"；%1新增 %2 条，已有 %3 条，未导入 %4 行"_s.arg(counts.title)
                    .arg(counts.added)
                    .arg(counts.held)
                    .arg(counts.refused);
    return text;
}

} // namespace ArchiveImport
