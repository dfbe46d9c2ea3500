/*
 * Describes the three sub-record kinds as static tables, each built once on its first call. Each
 * kind names its dialog and its fields with their edit-field names, labels, length limits and
 * required messages. It also lists which members its entry list and the employee editor show, and
 * the editor's column widths. headingOf and headings turn member pointers into the headings over
 * those lists' columns.
 */
#include "core/archive/SubRecordKind.h"

#include <QStringList>

using namespace Qt::StringLiterals;

using E = SubRecordEntry;

QString SubRecordKind::headingOf(EntryValue value) const
{
    // employeeName is in no kind's fields, so its heading is given here; a member that none of the
    // fields holds gets empty text.
    if (value == &E::employeeName)
        return u"职工姓名"_s;
    for (const SubRecordField& field : fields)
        if (field.value == value)
            return field.heading;
    return {};
}

QStringList SubRecordKind::headings(const QList<EntryValue>& shown) const
{
    // The two key columns come first, so a list's column n + 2 holds the heading of shown[n].
    QStringList result{u"entryId"_s, u"employeeId"_s};
    for (EntryValue value : shown)
        result << headingOf(value);
    return result;
}

const SubRecordKind& SubRecordKind::family()
{
    // editorWidths holds one width for each member of inEditor: four here, for 职工姓名 and the three
    // fields.
    static const SubRecordKind kind{
        Id::Family, u"FamilyDialog"_s, u"家庭成员"_s, u"家庭成员编辑"_s, u"familyList"_s, 7080,
        {{&E::memberName, u"memberNameEdit"_s, u"成员姓名"_s, u"成员姓名"_s, 10, u"请填写成员姓名！"_s},
         {&E::relation, u"relationBox"_s, u"关        系"_s, u"关系"_s, 0, u"请选择或填写成员关系！"_s, false, true},
         {&E::workplace, u"workplaceEdit"_s, u"所在单位"_s, u"所在单位"_s, 50, {}}},
        {&E::memberName, &E::relation, &E::workplace},
        {&E::employeeName, &E::memberName, &E::relation, &E::workplace},
        {2000, 2000, 2000, 4700},
    };
    return kind;
}

const SubRecordKind& SubRecordKind::resume()
{
    static const SubRecordKind kind{
        Id::Resume, u"ResumeDialog"_s, u"个人简历"_s, u"个人简历编辑"_s, u"resumeList"_s, 7545,
        {{&E::startDate, u"startDateEdit"_s, u"开始时间"_s, u"开始时间"_s, 10, u"请填写开始时间！"_s, true},
         {&E::endDate, u"endDateEdit"_s, u"结束时间"_s, u"结束时间"_s, 10, u"请填写结束时间！"_s, true},
         {&E::workplace, u"workplaceEdit"_s, u"所在单位"_s, u"所在单位"_s, 50, u"请填写所在单位！"_s},
         {&E::duty, u"dutyEdit"_s, u"职    务"_s, u"职务"_s, 10, {}},
         {&E::witness, u"witnessEdit"_s, u"证 明 人"_s, u"证明人"_s, 10, {}}},
        {&E::startDate, &E::endDate, &E::workplace, &E::witness},
        {&E::employeeName, &E::startDate, &E::endDate, &E::workplace, &E::duty, &E::witness},
        {1500, 1500, 1500, 3200, 1500, 1500},
    };
    return kind;
}

const SubRecordKind& SubRecordKind::honours()
{
    static const SubRecordKind kind{
        Id::Honours, u"HonoursDialog"_s, u"所获荣誉"_s, u"记录编辑"_s, u"honoursList"_s, 7080,
        {{&E::awardDate, u"awardDateEdit"_s, u"获得时间"_s, u"获得时间"_s, 10, u"请填写获得时间！"_s, true},
         {&E::honour, u"honourEdit"_s, u"所获称号"_s, u"所获称号"_s, 0, u"请填写所获得的称号！"_s},
         {&E::awardedBy, u"awardedByEdit"_s, u"颁发单位"_s, u"颁发单位"_s, 50, {}}},
        {&E::awardDate, &E::honour, &E::awardedBy},
        {&E::employeeName, &E::awardDate, &E::honour, &E::awardedBy},
        {2000, 2000, 2000, 4700},
    };
    return kind;
}
