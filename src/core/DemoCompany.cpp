/*
 * Fills a new database with a made-up company whose every value comes from a fixed-seed xorshift
 * generator, so the same Options always give the same rows. fill() writes the lookups, the
 * company, its operator and units, then the insurance scheme for the paid months. It then writes
 * each employee's records through the bulk Writers and, for all but the newest few, contribution
 * bases, a standing salary record and one payment per month with its insurance shares. Payment
 * keys are reserved up front and handed out in order, because a share recorded for a payment needs
 * that payment's key while the rows are still buffered. Every draw happens in a fixed order, so
 * adding or moving a draw changes every later person.
 */
#include "core/DemoCompany.h"

#include "core/Connection.h"
#include "core/Passwords.h"
#include "core/Schema.h"
#include "core/archive/IdentityNumber.h"
#include "core/payroll/InsuranceDb.h"

#include <QFile>
#include <QStringList>

#include <cstdint>

using namespace Qt::StringLiterals;

namespace DemoCompany {
namespace {

// A small generator of our own, so the demo is the same on every machine and library.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next()
    {
        // An xorshift step with shifts 13, 7 and 17, followed by returning the new state; the seed
        // must not be zero, because a zero state stays zero.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    // Takes the remainder of the next draw, so n must be positive; between() is inclusive, e.g.
    // between(18, 24) gives 18 + below(7).
    int below(int n) { return int(next() % std::uint64_t(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    template <typename List>
    const auto& pick(const List& list)
    {
        return list.at(below(int(list.size())));
    }

private:
    std::uint64_t m_state;
};

QStringList words(const char16_t* text)
{
    // Splits on spaces and drops empty pieces, so doubled spaces between words do not add entries.
    return QString::fromUtf16(text).split(u' ', Qt::SkipEmptyParts);
}

struct Unit {
    QString name;
    QStringList departments;
};

QString dateText(const QDate& d)
{
    return d.toString(u"yyyy-MM-dd"_s);
}

// A valid number that agrees with the birth date and 性别. Two draws, as before, so the rest of the
// demo stays the same.
QString idNumber(Random& rng, const QDate& birth, bool male)
{
    static const char16_t* const regions[] = {u"110105", u"310104", u"440106", u"320102", u"510107", u"420102"};
    // Draws one of the six region prefixes, then a number from 100 to 999, halved to 50 to 499,
    // and passes both with the birth date and sex to IdentityNumber::make.
    const QString region = QString::fromUtf16(regions[rng.below(6)]);
    return IdentityNumber::make(region, birth, rng.between(100, 999) / 2, male);
}

// A large city's social insurance and housing fund, changed in July 2024 (floor and ceiling of the
// social base): an example, which the help says to replace by the city's own figures.
QList<Insurance::SchemeItem> insuranceScheme()
{
    using namespace Insurance;
    struct Item {
        const char16_t* name;
        int personal, employer;
        qint64 personalFixed;
        Target target;
        BaseKind base;
    };
    const Item items[] = {
        {u"养老保险", 800, 1600, 0, Target::Pension, BaseKind::Social},
        {u"医疗保险", 200, 950, 0, Target::Medical, BaseKind::Social},
        {u"大病医疗", 0, 0, 300, Target::Medical, BaseKind::Social},
        {u"失业保险", 50, 50, 0, Target::Unemployment, BaseKind::Social},
        {u"工伤保险", 0, 40, 0, Target::None, BaseKind::Social},
        {u"生育保险", 0, 100, 0, Target::None, BaseKind::Social},
        {u"住房公积金", 700, 700, 0, Target::HousingFund, BaseKind::HousingFund},
    };
    // Each period applies from its yyyyMM month on; the floor and ceiling are in cents, so 632600
    // is 6326.00.
    const struct {
        int from;
        qint64 floor, ceiling;
    } periods[] = {{202307, 632600, 3389100}, {202407, 682100, 3528300}};
    QList<SchemeItem> scheme;
    // Every item is repeated for each period, which gives 14 scheme items. The housing fund uses
    // its own floor of 254000 cents and rounds to the yuan; the other items use the period's
    // social floor and round to the cent.
    for (const auto& period : periods)
        for (const Item& item : items) {
            SchemeItem s;
            s.item = QString::fromUtf16(item.name);
            s.fromMonth = period.from;
            s.personalRate = item.personal;
            s.employerRate = item.employer;
            s.personalFixed = Money::fromCents(item.personalFixed);
            s.baseFloor = Money::fromCents(item.base == BaseKind::HousingFund ? 254000 : period.floor);
            s.baseCeiling = Money::fromCents(period.ceiling);
            s.roundTo = item.base == BaseKind::HousingFund ? RoundTo::Yuan : RoundTo::Cent;
            s.target = item.target;
            s.base = item.base;
            scheme << s;
        }
    return scheme;
}

// Rounds half up in tenths of a percent, for example 12345 cents at 80: (987600 + 500) / 1000 =
// 988 cents, that is 8 %.
qint64 percentOf(qint64 cents, int tenthsOfPercent)
{
    return (cents * tenthsOfPercent + 500) / 1000;
}

// What the demo draws its people from.
struct Vocabulary {
    QList<Unit> units;
    QStringList surnames, given, places, streets, schools, politics, types, education, posts, grades, steps, duties,
        titles, sources, forms, relations, workplaces, honours, banks;
};

const Vocabulary& vocabulary()
{
    // Built once, on the first call. Repeated words weight the draws: 群众 is four of the nine
    // political entries, so pick() returns it 4 times in 9.
    static const Vocabulary v{
        {
            {u"总经理办公室"_s, {u"行政科"_s, u"秘书科"_s}},
            {u"财务部"_s, {u"会计科"_s, u"出纳科"_s}},
            {u"人力资源部"_s, {u"招聘培训科"_s, u"薪酬福利科"_s}},
            {u"第一制造厂"_s, {u"机加车间"_s, u"装配车间"_s, u"质检科"_s}},
            {u"第二制造厂"_s, {u"铸造车间"_s, u"热处理车间"_s}},
            {u"销售公司"_s, {u"华北销售部"_s, u"华东销售部"_s, u"华南销售部"_s}},
        },
        words(u"王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗 郑 梁 谢 宋 唐 许 韩 冯 邓 曹"),
        words(u"伟 芳 娜 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 秀英 霞 平 刚 桂英 建华 志强 "
              u"晓东 海燕 国庆 丹 萍 鑫 宇 浩 玉兰 文 斌 红 建国 春梅 婷 凯"),
        words(u"北京市 上海市 天津市 河北省石家庄市 山东省济南市 江苏省南京市 浙江省杭州市 "
              u"河南省郑州市 湖北省武汉市 四川省成都市 辽宁省沈阳市 陕西省西安市"),
        words(u"人民路 解放路 建设路 中山路 和平街 朝阳路 新华街 胜利路 长江路 黄河路"),
        words(u"清华大学 北京理工大学 华中科技大学 西安交通大学 哈尔滨工业大学 本市职业技术学院 "
              u"本市第一中学 山东大学 四川大学 东北大学"),
        words(u"中共党员 中共党员 共青团员 群众 群众 群众 群众 民盟盟员 无党派人士"),
        words(u"正式职工 正式职工 正式职工 合同制职工 合同制职工 临时工 退休返聘"),
        words(u"硕士研究生 大学本科 大学本科 大学本科 大学专科 大学专科 中等专科 高中"),
        words(u"管理岗位 专业技术岗位 工勤技能岗位 工勤技能岗位"),
        words(u"一级岗 二级岗 三级岗 四级岗 五级岗"),
        words(u"一档 二档 三档 四档 五档"),
        words(u"部门经理 部门副经理 主管 班组长 职员 职员 职员 职员 职员"),
        words(u"高级工程师 工程师 工程师 助理工程师 技术员 会计师 经济师 技师 无 无"),
        words(u"应届毕业生 社会招聘 社会招聘 部队转业 内部调动"),
        words(u"固定期限劳动合同 固定期限劳动合同 无固定期限劳动合同 劳务派遣"),
        words(u"父亲 母亲 丈夫 妻子 儿子 女儿"),
        words(u"市第一人民医院 市实验小学 本市供电公司 区人民政府 个体经营 退休 在读 市自来水公司"),
        words(u"先进工作者 优秀共产党员 技术能手 岗位标兵 三八红旗手 优秀员工 安全生产先进个人"),
        words(u"中国工商银行 中国建设银行 中国农业银行 中国银行"),
    };
    return v;
}

// The lookup lists, the company, its operator and its units with their departments.
void writeCompany(conn::Connection& cn, const QList<Unit>& units)
{
    // The standard lookup lists come first, then the company row and an operator with hashed
    // password and all rights, so the demo can be opened as kOperator with kPassword.
    Schema::fillStandardLookups(cn);
    cn.execute(u"INSERT INTO 公司信息 VALUES (?, ?, ?, ?, ?, ?)"_s,
               {u"华夏精密机械有限公司"_s, u"北京市经济技术开发区科创街18号"_s, u"100176"_s, u"赵国栋"_s,
                u"010-67856000"_s, u"13901012345"_s});
    cn.execute(u"INSERT INTO 系统用户表 (czy, pass, czyqx) VALUES (?, ?, ?)"_s,
               {QString::fromLatin1(kOperator), Passwords::hash(QString::fromLatin1(kPassword)),
                QString::fromLatin1(Schema::kAllRights)});
    // Each unit gets a row of its own with Root 0 and its name repeated as the department, then
    // one row with Root 1 for each of its departments.
    for (const Unit& unit : units) {
        cn.execute(u"INSERT INTO 单位设置 (单位名称, 部门名称, Root) VALUES (?, ?, 0)"_s, {unit.name, unit.name});
        for (const QString& department : unit.departments)
            cn.execute(u"INSERT INTO 单位设置 (单位名称, 部门名称, Root) VALUES (?, ?, 1)"_s, {unit.name, department});
    }
}

// The statements that write an employee and what belongs to them, in bulk: every column but the
// key, which the engine gives, except for payments, whose keys the shares need first.
struct Writers {
    // Each Inserter takes the table's columns from the schema. mid(1) drops the first column, the
    // key, for the engine to fill. Payments bind every column because fill() reserves their keys
    // beforehand.
    explicit Writers(conn::Connection& cn)
        : employee(cn, u"基础档案表"_s, Schema::columnsOf(u"基础档案表"_s).mid(1)),
          family(cn, u"家庭成员表"_s, Schema::columnsOf(u"家庭成员表"_s).mid(1)),
          resume(cn, u"个人简历表"_s, Schema::columnsOf(u"个人简历表"_s).mid(1)),
          honour(cn, u"个人荣誉表"_s, Schema::columnsOf(u"个人荣誉表"_s).mid(1)),
          salary(cn, u"工资管理表"_s, Schema::columnsOf(u"工资管理表"_s).mid(1)),
          payment(cn, u"工资发放表"_s, Schema::columnsOf(u"工资发放表"_s))
    {
    }
    void finish()
    {
        for (conn::Inserter* each : {&employee, &family, &resume, &honour, &salary, &payment})
            each->finish();
    }
    conn::Inserter employee, family, resume, honour, salary, payment;
    // Filled by fill() and consumed front to back; paymentsWritten is the index of the next unused
    // key.
    std::vector<qint64> paymentKeys;
    size_t paymentsWritten = 0;
};

// The months paid and the insurance scheme in force in each; the scheme is written as well.
struct PaidMonths {
    QStringList keys;
    QHash<QString, QList<Insurance::SchemeItem>> scheme;
    QList<Insurance::SchemeItem> schemeNow; // of the last month, for the standing records
};

PaidMonths writeScheme(conn::Connection& cn, const Options& options)
{
    PaidMonths months;
    // Counts back from the first day of today's month. For example, today 2024-09-15 with months 3
    // gives 2024-07-01, and the keys 202407, 202408 and 202409.
    const QDate firstMonth = QDate(options.today.year(), options.today.month(), 1).addMonths(1 - options.months);
    for (int m = 0; m < options.months; ++m)
        months.keys << firstMonth.addMonths(m).toString(u"yyyyMM"_s);
    const QList<Insurance::SchemeItem> scheme = insuranceScheme();
    for (const Insurance::SchemeItem& item : scheme)
        InsuranceDb::addSchemeItem(cn, item);
    for (const QString& month : std::as_const(months.keys))
        months.scheme.insert(month, Insurance::schemeInForce(scheme, month.toInt()));
    // keys.last() requires options.months to be at least one.
    months.schemeNow = Insurance::schemeInForce(scheme, months.keys.last().toInt());
    return months;
}

// What the salary records and payments repeat of an employee.
struct Hire {
    qint64 employeeId = 0;
    QString name;
    const Unit* unit = nullptr;
    QString department;
    QString duty;
};

// The `index`th employee's master record, family, resume and honours.
Hire writeEmployee(Writers& writers, Random& rng, int index, int numberWidth)
{
    const Vocabulary& v = vocabulary();
    // The key the master row is expected to get from the engine when employees are added in order
    // to an empty table; the family, resume and honour rows refer to it.
    const qint64 zgid = index + 1;
    const Unit& unit = v.units.at(index % v.units.size());
    // Units take turns, and each unit's departments take turns every six employees. For example,
    // index 7 goes to units[1] 财务部, and its department index is (7 / 6) % 2 = 1, which is 出纳科.
    const QString department = unit.departments.at((index / v.units.size()) % unit.departments.size());
    // Every rng call advances one shared sequence. The braced list below is evaluated left to
    // right, so the order of these lines fixes every later employee.
    const bool male = rng.below(100) < 58;
    const QString name = rng.pick(v.surnames) + rng.pick(v.given);
    // Birth dates run from 1962-01-01 over just under forty years. Work starts 18 to 24 years
    // later plus up to 299 days, and joining follows 0 to 5 years after that.
    const QDate birth = QDate(1962, 1, 1).addDays(rng.below(365 * 40));
    const QDate started = birth.addYears(rng.between(18, 24)).addDays(rng.below(300));
    const QDate joined = started.addYears(rng.below(6));
    const QDate contractStart = QDate(2024, 1, 1).addDays(rng.below(700));
    const QString duty = rng.pick(v.duties);
    const QString highest = rng.pick(v.education);
    // Draws a new name at each call, for the family and resume rows.
    auto person = [&] { return QString(rng.pick(v.surnames) + rng.pick(v.given)); };
    const QString mobile = u"13"_s + QString::number(rng.between(100000000, 999999999));
    // The staff number is the position, zero-padded: index 6 with numberWidth 4 gives "0007". The
    // contract ends one day before its third anniversary.
    writers.employee.add({QString::number(index + 1).rightJustified(numberWidth, u'0'), name, rng.pick(v.places),
                          QString(rng.pick(v.places) + rng.pick(v.streets) + QString::number(rng.between(1, 300)) + u"号"_s),
                          QString::number(rng.between(100000, 850000)), male ? u"男"_s : u"女"_s,
                          rng.below(100) < 75 ? u"已婚"_s : u"未婚"_s, u"健康"_s,
                          rng.below(100) < 92 ? u"汉族"_s : u"回族"_s, rng.pick(v.politics), idNumber(rng, birth, male),
                          dateText(birth), rng.pick(v.types), unit.name, department,
                          QString(u"010-6"_s + QString::number(rng.between(1000000, 9999999))), mobile, dateText(started),
                          dateText(joined), rng.pick(v.education), highest, rng.pick(v.schools), rng.pick(v.posts),
                          rng.pick(v.grades), rng.pick(v.steps), duty, rng.pick(v.titles), rng.pick(v.sources),
                          rng.pick(v.forms), dateText(contractStart), dateText(contractStart.addYears(3).addDays(-1)),
                          QString(), QString::fromLatin1(kOperator), QString()});

    // One to three relatives are written; relations cycle from the employee's index, so
    // neighbouring employees start on different relations.
    for (int f = 0, n = rng.between(1, 3); f < n; ++f)
        writers.family.add({zgid, name, person(), v.relations.at((index + f) % v.relations.size()), rng.pick(v.workplaces)});
    // Two resume rows are written: earlier work up to the day before joining, then this company
    // from joining on with no end date.
    writers.resume.add({zgid, name, dateText(started), dateText(joined.addDays(-1)), rng.pick(v.workplaces), u"职员"_s,
                        person()});
    writers.resume.add({zgid, name, dateText(joined), QString(), u"华夏精密机械有限公司"_s, duty, person()});
    // Forty in a hundred get one honour, dated one to five years after joining.
    if (rng.below(100) < 40)
        writers.honour.add({zgid, name, dateText(joined.addYears(rng.between(1, 5))), rng.pick(v.honours),
                            u"华夏精密机械有限公司"_s});
    return {zgid, name, &unit, department, duty};
}

// The employee's contribution bases (nine in ten have them), standing salary record and a payment
// for each month, with the insurance shares of each as a month run records them.
void writePayroll(Writers& writers, Random& rng, const Hire& hire, const PaidMonths& months,
                  InsuranceDb::BaseWriter& bases, InsuranceDb::ShareRecorder& shares)
{
    // All amounts are in cents: post pay is 2800 to 9800 whole yuan, the allowance 100.50 to
    // 600.50, and performance pay 0 to 3000 yuan.
    const qint64 postPay = qint64(rng.between(2800, 9800)) * 100;
    const qint64 allowance = qint64(rng.between(2, 12)) * 5000 + 50;
    const qint64 performance = qint64(rng.between(0, 3000)) * 100;
    const qint64 gross = postPay + allowance + performance;
    // The base: the month's wage without overtime, to the yuan.
    std::optional<Money> base;
    // Employees whose id ends in 8 get no base. For the rest, gross is rounded to the yuan, e.g.
    // 612350 becomes (612350 + 50) / 100 * 100 = 612400, and written once for both kinds,
    // effective from the first paid month.
    if (hire.employeeId % 10 != 8) {
        base = Money::fromCents((gross + 50) / 100 * 100);
        for (const Insurance::BaseKind kind : {Insurance::BaseKind::Social, Insurance::BaseKind::HousingFund})
            bases.write(hire.employeeId, kind, {months.keys.first().toInt(), base});
    }
    // The standing deductions come from the last month's scheme. Any slot with no computed amount
    // falls back to the typed share of post pay: 8 %, 0.5 %, 2 % or 7 %.
    const std::array<std::optional<Money>, Insurance::kTargets> computed =
        Insurance::contributions(months.schemeNow, base, base).deductions;
    auto deduction = [&computed](int target, qint64 typed) {
        return computed[std::size_t(target)] ? computed[std::size_t(target)]->cents() : typed;
    };
    const qint64 pension = deduction(0, percentOf(postPay, 80));
    const qint64 unemployment = deduction(1, percentOf(postPay, 5));
    const qint64 medical = deduction(2, percentOf(postPay, 20));
    const qint64 housing = deduction(3, percentOf(postPay, 70));
    const qint64 utilities = qint64(rng.between(0, 3)) * 4550;
    // Subtracts the deductions and a further 500000 cents, then takes 3 %; a result of zero or
    // less means no tax. For example, 32350 cents taxable gives (970500 + 500) / 1000 = 971.
    const qint64 taxable = gross - pension - unemployment - medical - housing - 500000;
    const qint64 tax = taxable > 0 ? percentOf(taxable, 30) : 0;
    const QString bank = rng.pick(vocabulary().banks);
    const QString account = u"62"_s + QString::number(rng.between(10000000, 99999999)) +
                            QString::number(rng.between(10000000, 99999999));
    const QString& unit = hire.unit->name;
    writers.salary.add({hire.employeeId, hire.name, hire.duty, unit, hire.department, bank, account, postPay, allowance,
                        qint64(0), performance, qint64(0), pension, unemployment, medical, housing, utilities, qint64(0),
                        tax});
    // Each month draws its own overtime of 0 to 8 times 125.75 and uses that month's scheme.
    // Deductions it cannot compute fall back to the standing record's amounts.
    for (const QString& month : months.keys) {
        const qint64 overtime = qint64(rng.between(0, 8)) * 12575;
        const Insurance::Contributions paid = Insurance::contributions(months.scheme.value(month), base, base);
        auto paidDeduction = [&paid](int target, qint64 typed) {
            return paid.deductions[std::size_t(target)] ? paid.deductions[std::size_t(target)]->cents() : typed;
        };
        // at() throws std::out_of_range if the reserved keys run out. fill() reserves exactly one
        // key per month for each employee that reaches this function.
        const qint64 paymentId = writers.paymentKeys.at(writers.paymentsWritten++);
        writers.payment.add({paymentId, hire.employeeId, month, hire.name, hire.duty, unit, hire.department, bank, account, postPay,
                             allowance, overtime, performance, qint64(0), paidDeduction(0, pension),
                             paidDeduction(1, unemployment), paidDeduction(2, medical), paidDeduction(3, housing),
                             utilities, qint64(0), tax, QString::fromLatin1(kOperator), QString()});
        // Shares are recorded only when the scheme computed them, under the payment's reserved
        // key.
        if (paid.computed())
            shares.record(paymentId, paid);
    }
}

void fill(conn::Connection& cn, const Options& options)
{
    // A fixed seed: the same options give the same company on every run.
    Random rng(20070109);
    writeCompany(cn, vocabulary().units);
    Writers writers(cn);
    const PaidMonths months = writeScheme(cn, options);
    InsuranceDb::BaseWriter bases(cn);
    InsuranceDb::ShareRecorder shares(cn);
    // Wide enough for the largest staff number, and never under four digits: 60 employees give 4,
    // and 12345 give 5.
    const int numberWidth = qMax(4, int(QString::number(options.employees).size()));
    // The newest hires have no standing salary record yet.
    const int withoutSalary = qMin(5, options.employees / 12);
    // The last withoutSalary employees get no payroll; with 60 employees that is min(5, 5) = 5,
    // and with 11 it is 0. That leaves 55 × 3 = 165 keys for three months.
    writers.paymentKeys = cn.takeKeys(u"工资发放表"_s, u"ffid"_s,
                                      qint64(options.employees - withoutSalary) * qint64(months.keys.size()));
    for (int i = 0; i < options.employees; ++i) {
        const Hire hire = writeEmployee(writers, rng, i, numberWidth);
        if (i < options.employees - withoutSalary)
            writePayroll(writers, rng, hire, months, bases, shares);
    }
    // Writes out whatever the Inserters still buffer, then the recorded shares.
    writers.finish();
    shares.finish();
}

} // namespace

void create(const QString& file, const QString& databasePassword, const Options& options)
{
    // The schema builder makes the file and runs fill on its connection.
    Schema::buildDatabase(file, databasePassword, [&options](conn::Connection& cn) { fill(cn, options); });
}

void createOnServer(conn::Connection& cn, const Options& options)
{
    // The same fill, run through the server's initialisation.
    Schema::initialiseServer(cn, [&options](conn::Connection& db) { fill(db, options); });
}

} // namespace DemoCompany
