#include "core/archive/SubRecordKind.h"

using namespace Qt::StringLiterals;

const SubRecordKind& SubRecordKind::family()
{
    static const SubRecordKind kind{
        u"FamilyDialog"_s, u"家庭成员"_s, u"家庭成员编辑"_s, u"familyList"_s, u"家庭成员表"_s, u"cyid"_s, u"czgid"_s, 7080,
        {{u"memberNameEdit"_s, u"成员姓名"_s, 10, u"成员姓名"_s, u"请填写成员姓名！"_s},
         {u"relationBox"_s, u"关        系"_s, 0, u"关系"_s, u"请选择或填写成员关系！"_s, false, true},
         {u"workplaceEdit"_s, u"所在单位"_s, 50, u"所在单位"_s, {}}},
        {u"成员姓名"_s, u"关系"_s, u"所在单位"_s},
        {u"职工姓名"_s, u"成员姓名"_s, u"关系"_s, u"所在单位"_s},
        {2000, 2000, 2000, 4700},
    };
    return kind;
}

const SubRecordKind& SubRecordKind::resume()
{
    static const SubRecordKind kind{
        u"ResumeDialog"_s, u"个人简历"_s, u"个人简历编辑"_s, u"resumeList"_s, u"个人简历表"_s, u"jlid"_s, u"jzgid"_s, 7545,
        {{u"startDateEdit"_s, u"开始时间"_s, 10, u"开始时间"_s, u"请填写开始时间！"_s, true},
         {u"endDateEdit"_s, u"结束时间"_s, 10, u"结束时间"_s, u"请填写结束时间！"_s, true},
         {u"workplaceEdit"_s, u"所在单位"_s, 50, u"所在单位"_s, u"请填写所在单位！"_s},
         {u"dutyEdit"_s, u"职    务"_s, 10, u"职务"_s, {}},
         {u"witnessEdit"_s, u"证 明 人"_s, 10, u"证明人"_s, {}}},
        {u"开始时间"_s, u"结束时间"_s, u"所在单位"_s, u"证明人"_s},
        {u"职工姓名"_s, u"开始时间"_s, u"结束时间"_s, u"所在单位"_s, u"职务"_s, u"证明人"_s},
        {1500, 1500, 1500, 3200, 1500, 1500},
    };
    return kind;
}

const SubRecordKind& SubRecordKind::honours()
{
    static const SubRecordKind kind{
        u"HonoursDialog"_s, u"所获荣誉"_s, u"记录编辑"_s, u"honoursList"_s, u"个人荣誉表"_s, u"ryid"_s, u"rzgid"_s, 7080,
        {{u"awardDateEdit"_s, u"获得时间"_s, 10, u"获得时间"_s, u"请填写获得时间！"_s, true},
         {u"honourEdit"_s, u"所获称号"_s, 0, u"所获称号"_s, u"请填写所获得的称号！"_s},
         {u"awardedByEdit"_s, u"颁发单位"_s, 50, u"颁发单位"_s, {}}},
        {u"获得时间"_s, u"所获称号"_s, u"颁发单位"_s},
        {u"职工姓名"_s, u"获得时间"_s, u"所获称号"_s, u"颁发单位"_s},
        {2000, 2000, 2000, 4700},
    };
    return kind;
}
