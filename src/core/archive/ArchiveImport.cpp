#include "core/archive/ArchiveImport.h"

#include "core/archive/IdentityNumber.h"
#include "core/organisation/OrganisationDb.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace ArchiveImport {
namespace {

using ArchiveDb::Employee;

constexpr int kSex = 5;
constexpr int kMarital = 6;
constexpr int kIdNumber = 10;
constexpr int kBirthDate = 11;
constexpr int kUnit = 13;
constexpr int kDepartment = 14;
constexpr int kDateFields[] = {kBirthDate, 17, 18, 29, 30};

// The fields filled from a lookup list, as the employee editor offers them.
const std::pair<int, const char16_t*> kLookupFields[] = {
    {8, u"民族"},  {9, u"政治面貌"}, {12, u"职工类型"}, {19, u"学历"}, {20, u"学历"}, {22, u"岗位"},
    {23, u"岗别"}, {24, u"档次"},    {25, u"职务"},     {26, u"职称"}, {27, u"来源"}, {28, u"用工形式"},
};

QString heading(int field)
{
    return ArchiveDb::employeeFields().at(field).column;
}

const QString& value(const Employee& e, int field)
{
    return e.*ArchiveDb::employeeFields().at(field).member;
}

// What the archive holds that rows are checked against, read once for all rows.
struct Archive {
    QHash<QString, QList<qint64>> numbers;
    QSet<QString> units;
    QSet<std::pair<QString, QString>> departments;
    QSet<QString> departmentNames;
    QHash<QString, QSet<QString>> lists;

    Archive(const QList<int>& fields)
    {
        numbers = ArchiveDb::numbersInUse();
        const QStringList unitNames = OrganisationDb::units();
        units = QSet<QString>(unitNames.begin(), unitNames.end());
        for (const OrganisationDb::OrgRow& row : OrganisationDb::departments()) {
            departments.insert({row.unit, row.name});
            departmentNames.insert(row.name);
        }
        for (const auto& [field, list] : kLookupFields) {
            const QString name = QString::fromUtf16(list);
            if (fields.contains(field) && !lists.contains(name)) {
                const QStringList values = OrganisationDb::lookupValues(name);
                lists.insert(name, QSet<QString>(values.begin(), values.end()));
            }
        }
    }
};

// Why the row's own values cannot go into the archive; the missing entries it names are noted.
QString valueProblem(const Employee& e, const QList<int>& fields, const Options& options, const Archive& archive,
                     Missing& missing, bool isNew)
{
    if (value(e, kNumber).isEmpty())
        return u"编号为空"_s;
    if ((isNew || fields.contains(kName)) && value(e, kName).isEmpty())
        return u"姓名为空"_s;
    const std::pair<int, QStringList> fixed[] = {{kSex, {u"男"_s, u"女"_s}}, {kMarital, {u"未婚"_s, u"已婚"_s}}};
    for (const auto& [field, allowed] : fixed)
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
    if (fields.contains(kDepartment) && !department.isEmpty()) {
        if (fields.contains(kUnit) && unit.isEmpty())
            return u"有部门“%1”，却没有单位"_s.arg(department);
        const bool known = fields.contains(kUnit) ? archive.departments.contains({unit, department})
                                                  : archive.departmentNames.contains(department);
        if (!known) {
            if (!options.createMissing || !fields.contains(kUnit))
                return fields.contains(kUnit) ? u"单位“%1”没有部门“%2”"_s.arg(unit, department)
                                              : u"部门“%1”不存在"_s.arg(department);
            if (!missing.departments.contains({unit, department}))
                missing.departments.append({unit, department});
        }
    }
    for (const auto& [field, list] : kLookupFields) {
        const QString& v = value(e, field);
        if (!fields.contains(field) || v.isEmpty())
            continue;
        const QString listName = QString::fromUtf16(list);
        if (archive.lists.value(listName).contains(v))
            continue;
        if (!options.createMissing)
            return u"“%1”的值“%2”不在列表“%3”中"_s.arg(heading(field), v, listName);
        if (!missing.lookupValues.contains({listName, v}))
            missing.lookupValues.append({listName, v});
    }
    return {};
}

Plan checkWith(const Archive& archive, const std::vector<Candidate>& rows, const QList<int>& fields,
               const Options& options)
{
    Plan plan;
    plan.verdicts.reserve(rows.size());
    QHash<QString, int> firstLine; // 编号 → the sheet's first row holding it
    for (const Candidate& row : rows) {
        Verdict verdict;
        const Employee& e = row.employee;
        const QString& number = value(e, kNumber);
        const auto inUse = archive.numbers.constFind(number);
        const bool isNew = inUse == archive.numbers.cend();
        if (!row.refusal.isEmpty()) {
            verdict.reason = row.refusal;
        } else if (const int earlier = firstLine.value(number); earlier > 0 && !number.isEmpty()) {
            verdict.reason = u"编号“%1”与第 %2 行重复"_s.arg(number).arg(earlier);
        } else if (!isNew && options.existing == Existing::Skip) {
            verdict.outcome = Outcome::Skip;
            verdict.reason = u"编号“%1”已存在"_s.arg(number);
        } else if (!isNew && inUse->size() > 1) {
            verdict.reason = u"档案中有 %1 个职工的编号都是“%2”，不能确定更新哪一个"_s.arg(inUse->size()).arg(number);
        } else {
            Missing missing = plan.missing;
            verdict.reason = valueProblem(e, fields, options, archive, missing, isNew);
            if (verdict.reason.isEmpty()) {
                plan.missing = std::move(missing);
                verdict.outcome = isNew ? Outcome::Add : Outcome::Update;
                verdict.employeeId = isNew ? 0 : inUse->constFirst();
            }
        }
        if (!number.isEmpty() && !firstLine.contains(number))
            firstLine.insert(number, row.line);
        const bool writes = verdict.outcome == Outcome::Add || verdict.outcome == Outcome::Update;
        if (writes && fields.contains(kIdNumber) && !value(e, kIdNumber).isEmpty()) {
            const IdentityNumber::Check id =
                IdentityNumber::check(value(e, kIdNumber), fields.contains(kBirthDate) ? value(e, kBirthDate) : QString(),
                                      fields.contains(kSex) ? value(e, kSex) : QString());
            if (!id.valid())
                verdict.warnings << u"身份证号 %1：%2"_s.arg(id.number, id.problems.join(u"；"_s));
        }
        plan.verdicts.push_back(std::move(verdict));
    }
    return plan;
}

} // namespace

bool isDateField(int field)
{
    return std::find(std::begin(kDateFields), std::end(kDateFields), field) != std::end(kDateFields);
}

int fieldOfHeading(const QString& text)
{
    for (int field = 0; field <= kCreator; ++field)
        if (heading(field) == text)
            return field;
    return -1;
}

int Plan::count(Outcome outcome) const
{
    return int(std::count_if(verdicts.begin(), verdicts.end(), [outcome](const Verdict& v) { return v.outcome == outcome; }));
}

Plan check(const std::vector<Candidate>& rows, const QList<int>& fields, const Options& options)
{
    return checkWith(Archive(fields), rows, fields, options);
}

Result apply(const std::vector<Candidate>& rows, const QList<int>& fields, const Options& options,
             const QString& operatorName)
{
    Result result;
    conn::Session cn;
    cn->inTransaction([&] {
        result.plan = checkWith(Archive(fields), rows, fields, options);
        const Plan& plan = result.plan;
        result.refused = plan.count(Outcome::Refuse);
        result.skipped = plan.count(Outcome::Skip);
        if (result.refused > 0 && !options.skipBad)
            return;
        if (options.createMissing) {
            for (const QString& unit : plan.missing.units)
                OrganisationDb::addUnit(unit);
            for (const auto& [unit, department] : plan.missing.departments)
                OrganisationDb::addDepartment(unit, department);
            for (const auto& [list, entry] : plan.missing.lookupValues)
                OrganisationDb::addLookupValue(list, entry);
        }
        QList<int> updated;
        for (int field : fields)
            if (field != kCreator && !updated.contains(field))
                updated << field;
        ArchiveDb::BulkWriter writer(*cn, updated);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Verdict& verdict = plan.verdicts[i];
            if (verdict.outcome == Outcome::Add) {
                Employee e = rows[i].employee;
                e.creator = operatorName;
                e.photo.clear();
                writer.add(e);
                ++result.added;
            } else if (verdict.outcome == Outcome::Update) {
                ++(writer.update(verdict.employeeId, rows[i].employee) ? result.updated : result.unchanged);
            }
        }
        result.written = true;
    });
    return result;
}

QString summary(const Result& result)
{
    QString text = u"新增 %1 人，更新 %2 人，未变 %3 人，跳过 %4 人（编号已存在），未导入 %5 行"_s.arg(result.added)
                       .arg(result.updated)
                       .arg(result.unchanged)
                       .arg(result.skipped)
                       .arg(result.refused);
    return text;
}

} // namespace ArchiveImport
