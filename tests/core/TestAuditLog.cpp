// The audit log: an entry for each change, with its old and new values, written with the change.
#include "core/Backup.h"
#include "core/Connection.h"
#include "core/ProgramHome.h"
#include "core/postgresql/PostgresConnection.h"
#include "core/audit/AuditLog.h"
#include "core/archive/ArchiveDb.h"
#include "core/organisation/OrganisationDb.h"
#include "core/payroll/InsuranceDb.h"
#include "core/payroll/PayImport.h"
#include "core/payroll/PayrollDb.h"
#include "core/users/OperatorsDb.h"
#include "export/ArchiveExport.h"
#include "export/BankListExport.h"
#include "export/PayrollExport.h"
#include "export/TaxFilingExport.h"
#include "support/InsuranceFixtures.h"
#include "support/TaxFixtures.h"
#include "support/TestHome.h"

#include <QDir>
#include <QSettings>
#include <QUuid>
#include <QtTest>

using namespace Qt::StringLiterals;

using Step = std::function<void()>;
// Registering Step lets a std::function sit in a QTest data column, so each row carries the code
// that prepares the home and the code that makes the change.
Q_DECLARE_METATYPE(Step)

namespace {

// init sets this operator before every test. The checks compare each new entry's operator column
// with it.
const QString kClerk = u"王会计"_s;

// On a fresh home this is the first employee added, which is why the steps and the expected keys
// refer to id 1.
ArchiveDb::Employee zhangSan()
{
    ArchiveDb::Employee e;
    e.number = u"001"_s;
    e.name = u"张三"_s;
    e.sex = u"男"_s;
    return e;
}

// The payment's two amounts reappear in the expected details as 3000.00 and 12.34.
PayrollDb::Payment paymentOfZhangSan()
{
    PayrollDb::Payment p;
    p.employeeId = 1;
    p.month = u"202603"_s;
    p.name = u"张三"_s;
    p.unit = u"总厂"_s;
    p.recorder = kClerk;
    p.amounts.postPay = *Money::parse(u"3000"_s);
    p.amounts.tax = *Money::parse(u"12.34"_s);
    return p;
}

// The bank and account here appear in the expected entry text of a standing record.
PayrollDb::SalaryRecord standingOfZhangSan()
{
    PayrollDb::SalaryRecord r;
    r.employeeId = 1;
    r.name = u"张三"_s;
    r.bank = u"中国银行"_s;
    r.account = u"6222"_s;
    r.amounts.postPay = *Money::parse(u"2000"_s);
    return r;
}

// The member belongs to employee 1. Only the member's name and relation show in the entry.
SubRecordEntry wifeOfZhangSan()
{
    SubRecordEntry entry;
    entry.employeeId = 1;
    entry.employeeName = u"张三"_s;
    entry.memberName = u"李梅"_s;
    entry.relation = u"妻子"_s;
    return entry;
}

// The viewer's rows: each the texts under the log's headings.
QList<QStringList> shownEntries(const AuditLog::Filter& filter = {})
{
    // Rows are read back through the model's display role. The tests therefore compare the texts a
    // user would see, not the stored values.
    TextTableModel model(AuditLog::headers());
    model.setRows(AuditLog::entries(filter));
    QList<QStringList> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList texts;
        for (int c = 0; c < model.columnCount(); ++c)
            texts << model.data(model.index(r, c), Qt::DisplayRole).toString();
        rows << texts;
    }
    return rows;
}

// Looks up a heading's position in AuditLog::headers(), so the checks do not depend on the column
// order.
int column(const QString& heading)
{
    return int(AuditLog::headers().indexOf(heading));
}

// Where the exports of the table write; the expected entries say {file} for it.
QString exportFile()
{
    return QDir(ProgramHome::exportsDir()).filePath(u"导出.xlsx"_s);
}

// An opening that covers 2026 through its third month. The texts are parsed as amounts, so "480.5"
// later shows as 480.50.
WageTax::Opening openingOf2026(const QString& earnings, const QString& tax)
{
    WageTax::Opening o;
    o.throughMonth = 202603;
    o.months = 3;
    o.earnings = *Money::parse(earnings);
    o.tax = *Money::parse(tax);
    return o;
}

TaxDb::DeclarationRow declaration(SpecialDeductions::Category category, int fromMonth, const QString& monthly)
{
    TaxDb::DeclarationRow row;
    // The declaration holds a category, the month it starts from and the parsed monthly amount.
    row.declaration = {category, fromMonth, *Money::parse(monthly)};
    return row;
}

// The restore's own entry, as the viewer shows it: table, key, action and content.
QString restoreEntryOf(const QString& backup)
{
    // The key is the backup's file name. The content carries its native path and its modification
    // time to the second.
    const QFileInfo file(backup);
    return u"数据库 %1 还原 文件：%2；修改时间：%3"_s.arg(file.fileName(), QDir::toNativeSeparators(file.absoluteFilePath()),
                                                      file.lastModified().toString(u"yyyy-MM-dd HH:mm:ss"_s));
}

QString describe(const QStringList& row)
{
    // Joins the table, key, action and content cells with spaces, which is the same shape
    // restoreEntryOf builds.
    return QStringList({row.at(column(u"表"_s)), row.at(column(u"键"_s)), row.at(column(u"动作"_s)),
                        row.at(column(u"内容"_s))})
        .join(u' ');
}

// Adds an entry of the given time and operator as it is stored, without a change behind it.
void storeEntry(const QString& time, const QString& operatorName)
{
    // Writes straight into the log table with a fixed machine, table, key and action. This lets a
    // test set times and operators the program itself would not.
    conn::Session cn;
    cn->execute(u"INSERT INTO 审计日志 (时间, 操作员, 机器, 表名, 键, zgid, 职工, 动作, 内容) "
                u"VALUES (?, ?, 'pc1', '基础档案表', '1', 0, '', '修改', '')"_s,
                {time, operatorName});
}

} // namespace

class TestAuditLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init before each test function and data row, so every one starts with the same
    // operator.
    void init() { AuditLog::setOperator(kClerk); }
    void eachChangeIsRecorded_data();
    void eachChangeIsRecorded();
    void aFailedChangeLeavesNoEntry();
    void aChangeWhoseEntryCannotBeWrittenIsUndone();
    void unchangedSaveLeavesNoEntry();
    void filters();
    void homeWithoutTheLogGetsItWithTheFirstEntry();
    void aRestoreKeepsTheEntriesMadeAfterItsBackup();
    void aRestoredLogKeepsTheOrderOfTimes();
    void theProgramsServerRoleMayOnlyAddEntries();
};

void TestAuditLog::eachChangeIsRecorded_data()
{
    // Each row holds two steps and one expected entry. prepare runs before the entries are
    // counted, and act makes the change. The other columns describe the newest entry act must
    // leave.
    QTest::addColumn<Step>("prepare");
    QTest::addColumn<Step>("act");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("employee");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("details");
    QTest::addColumn<QString>("changeBefore"); // an import: the entry of the record it changed first

    const Step nothing = [] {};
    const Step addZhangSan = [] { ArchiveDb::addEmployee(zhangSan()); };
    // An addition lists only filled fields. The employee's unit is empty here, so it is left out.
    QTest::newRow("employee added") << nothing << addZhangSan << u"基础档案表"_s << u"1"_s << u"张三"_s << u"新增"_s
                                    << u"编号：001；姓名：张三；性别：男"_s << QString();
    // A change lists only the fields that differ, each as old → new. An empty old value shows
    // nothing before the arrow. The employee column takes the new name.
    QTest::newRow("employee changed") << addZhangSan << Step([] {
        ArchiveDb::Employee e = *ArchiveDb::employee(1);
        e.name = u"张三丰"_s;
        e.unit = u"总厂"_s;
        ArchiveDb::updateEmployee(1, e);
    }) << u"基础档案表"_s << u"1"_s << u"张三丰"_s << u"修改"_s
                                      << u"姓名：张三 → 张三丰；单位： → 总厂"_s << QString();
    // A deletion lists the removed record's fields the same way an addition would.
    QTest::newRow("employee deleted") << addZhangSan << Step([] { ArchiveDb::deleteEmployee(1); }) << u"基础档案表"_s
                                      << u"1"_s << u"张三"_s << u"删除"_s << u"编号：001；姓名：张三；性别：男"_s << QString();

    const Step addWife = [] { ArchiveDb::addEntry(SubRecordKind::family(), wifeOfZhangSan()); };
    QTest::newRow("family member added") << addZhangSan << addWife << u"家庭成员表"_s << u"1"_s << u"张三"_s
                                         << u"新增"_s << u"成员姓名：李梅；关系：妻子"_s << QString();
    QTest::newRow("family member deleted")
        << Step([=] { addZhangSan(); addWife(); }) << Step([] { ArchiveDb::deleteEntry(SubRecordKind::family(), 1); })
        << u"家庭成员表"_s << u"1"_s << u"张三"_s << u"删除"_s << u"成员姓名：李梅；关系：妻子"_s << QString();

    const Step addPayment = [] { PayrollDb::addPayment(paymentOfZhangSan()); };
    // Amounts in the details always show two decimals.
    QTest::newRow("payment added") << nothing << addPayment << u"工资发放表"_s << u"1"_s << u"张三"_s << u"新增"_s
                                   << u"月度：202603；单位：总厂；岗位工资：3000.00；代扣税：12.34"_s << QString();
    // The month stays in the details though unchanged, while the unchanged unit is dropped. A zero
    // amount shows as 0.00 and 3100.5 as 3100.50.
    QTest::newRow("payment changed") << addPayment << Step([] {
        PayrollDb::Payment p = *PayrollDb::payment(1);
        p.amounts.postPay = *Money::parse(u"3100.5"_s);
        p.amounts.tax = Money();
        p.remark = u"补发"_s;
        PayrollDb::updatePayment(p);
    }) << u"工资发放表"_s << u"1"_s << u"张三"_s << u"修改"_s
                                     << u"月度：202603；岗位工资：3000.00 → 3100.50；代扣税：12.34 → 0.00；备注： → 补发"_s << QString();
    QTest::newRow("payment deleted") << addPayment << Step([] { PayrollDb::deletePayment(1); }) << u"工资发放表"_s
                                     << u"1"_s << u"张三"_s << u"删除"_s
                                     << u"月度：202603；单位：总厂；岗位工资：3000.00；代扣税：12.34"_s << QString();

    const Step addStanding = [] {
        PayrollDb::SalaryRecord r = standingOfZhangSan();
        PayrollDb::saveSalaryRecord(r);
    };
    QTest::newRow("standing record added") << nothing << addStanding << u"工资管理表"_s << u"1"_s << u"张三"_s
                                           << u"新增"_s << u"开户银行：中国银行；银行帐号：6222；岗位工资：2000.00"_s << QString();
    QTest::newRow("standing record changed") << addStanding << Step([] {
        PayrollDb::SalaryRecord r = *PayrollDb::salaryRecord(1);
        r.account = u"6228"_s;
        r.amounts.allowance = *Money::parse(u"150"_s);
        PayrollDb::saveSalaryRecord(r);
    }) << u"工资管理表"_s << u"1"_s << u"张三"_s << u"修改"_s
                                             << u"银行帐号：6222 → 6228；补贴：0.00 → 150.00"_s << QString();
    QTest::newRow("standing record deleted")
        << addStanding << Step([] { PayrollDb::deleteSalaryRecord(1); }) << u"工资管理表"_s << u"1"_s << u"张三"_s
        << u"删除"_s << u"开户银行：中国银行；银行帐号：6222；岗位工资：2000.00"_s << QString();
    // An import leaves two entries. The first is the ordinary change entry of the record it
    // altered. Then comes its own summary, with no key and no employee, counting changed,
    // unchanged and skipped rows.
    QTest::newRow("standing records imported") << addStanding << Step([] {
        PayImport::Candidate row;
        row.line = 2;
        row.name = u"张三"_s;
        row.items[0] = *Money::parse(u"2500"_s);
        PayImport::apply(PayImport::Target::Salaries, {}, {row}, false, kClerk, false);
    }) << u"工资管理表"_s << QString() << QString() << u"导入"_s << u"改动 1 条，未变 0 条，未导入 0 行"_s
       << u"工资管理表 1 张三 修改 岗位工资：2000.00 → 2500.00"_s;

    const Step runApril = [] { PayrollDb::runMonth(u"202604"_s, kClerk, false); };
    // A month run is keyed by the month, not by an employee. Its details give the record count and
    // the net total.
    QTest::newRow("month run") << addStanding << runApril << u"工资发放表"_s << u"202604"_s << QString() << u"发放"_s
                               << u"1 条发放记录，实发合计 2000.00"_s << QString();
    // Undoing the month deletes the run's payment and reports the same count and total.
    QTest::newRow("month undone") << Step([=] { addStanding(); runApril(); })
                                  << Step([] { PayrollDb::deleteMonth(u"202604"_s); }) << u"工资发放表"_s
                                  << u"202604"_s << QString() << u"撤销"_s << u"删除 1 条发放记录，实发合计 2000.00"_s << QString();

    const Step addBonus = [=] {
        addZhangSan();
        TaxDb::addBonus(TaxFixtures::bonus(1, 202601, Money::fromCents(1200000), BonusTax::Method::Separate));
    };
    // Both bonus rows expect this text: 1200000 cents shows as 12000.00 along with the tax that
    // was computed.
    const QString bonusText = u"月度：202601；发放日期：2026-01-20；金额：12000.00；计税方式：单独计税；代扣税：360.00"_s;
    QTest::newRow("bonus added") << addZhangSan << Step([] {
        TaxDb::addBonus(TaxFixtures::bonus(1, 202601, Money::fromCents(1200000), BonusTax::Method::Separate));
    }) << u"全年一次性奖金"_s << u"1"_s << u"张三"_s << u"新增"_s << bonusText << QString();
    QTest::newRow("bonus deleted") << addBonus << Step([] { TaxDb::deleteBonus(1); }) << u"全年一次性奖金"_s << u"1"_s
                                   << u"张三"_s << u"删除"_s << bonusText << QString();

    using Insurance::BaseKind;
    const Step addBase = [=] {
        addZhangSan();
        InsuranceDb::setBase(1, BaseKind::Social, {202607, Money::fromCents(900000)});
    };
    QTest::newRow("base added") << addZhangSan << Step([] {
        InsuranceDb::setBase(1, BaseKind::Social, {202607, Money::fromCents(900000)});
    }) << u"缴费基数"_s << u"1"_s << u"张三"_s << u"新增"_s << u"社保基数 202607：9000.00"_s << QString();
    QTest::newRow("base changed") << addBase << Step([] {
        InsuranceDb::setBase(1, BaseKind::Social, {202607, Money::fromCents(950050)});
    }) << u"缴费基数"_s << u"1"_s << u"张三"_s << u"修改"_s << u"社保基数 202607：9000.00 → 9500.50"_s << QString();
    // An empty amount stops the base from that month. The change pairs the old amount with the
    // stopped state rather than with a number.
    QTest::newRow("base stopped") << addBase << Step([] { InsuranceDb::setBase(1, BaseKind::Social, {202607, {}}); })
                                  << u"缴费基数"_s << u"1"_s << u"张三"_s << u"修改"_s
                                  << u"社保基数 202607：9000.00 → 停缴"_s << QString();
    QTest::newRow("base deleted") << addBase << Step([] { InsuranceDb::deleteBase(1, BaseKind::Social, 202607); })
                                  << u"缴费基数"_s << u"1"_s << u"张三"_s << u"删除"_s << u"社保基数 202607：9000.00"_s
                                  << QString();

    const Step addPension = [] {
        InsuranceDb::saveSchemeRow(InsuranceFixtures::schemeRow(u"养老保险"_s, 202607, 800, 1600, u"6821"_s, u"35283"_s));
    };
    // The rate arguments 800 and 1600 show as 8.00% and 16.00%. The two limits are parsed as
    // amounts.
    const QString pensionText = u"项目：养老保险；起始月度：202607；个人比例：8.00%；单位比例：16.00%；个人固定额：0.00；"
                                u"单位固定额：0.00；基数下限：6821.00；基数上限：35283.00；舍入单位：分；舍入方式：四舍五入；"
                                u"计入项目：养老金；缴费基数：社保基数"_s;
    QTest::newRow("scheme row added") << nothing << addPension << u"社保公积金方案"_s << u"1"_s << QString() << u"新增"_s
                                      << pensionText << QString();
    // The edited row reuses rowId 1 so the save updates the first row. Its cleared upper limit
    // shows nothing after the arrow.
    QTest::newRow("scheme row changed") << addPension << Step([] {
        InsuranceDb::SchemeRow row = InsuranceFixtures::schemeRow(u"养老保险"_s, 202607, 850, 1600, u"6821"_s, QString());
        row.rowId = 1;
        InsuranceDb::saveSchemeRow(row);
    }) << u"社保公积金方案"_s << u"1"_s << QString() << u"修改"_s << u"个人比例：8.00% → 8.50%；基数上限：35283.00 → "_s
                                        << QString();
    QTest::newRow("scheme row deleted") << addPension << Step([] { InsuranceDb::deleteSchemeRow(1); })
                                        << u"社保公积金方案"_s << u"1"_s << QString() << u"删除"_s << pensionText
                                        << QString();

    const Step addLiSi = [] { OperatorsDb::addOperator(u"李四"_s, u"pw123456"_s, u"100000"_s); };
    // Operator entries are keyed by the operator's name and have no employee.
    QTest::newRow("operator added") << nothing << addLiSi << u"系统用户表"_s << u"李四"_s << QString() << u"新增"_s
                                    << u"权限：100000"_s << QString();
    QTest::newRow("rights changed") << addLiSi << Step([] { OperatorsDb::saveRights(u"李四"_s, u"110001"_s); })
                                    << u"系统用户表"_s << u"李四"_s << QString() << u"修改"_s
                                    << u"权限：100000 → 110001"_s << QString();
    // A password change records only that it happened. Neither the old nor the new password
    // appears in the entry.
    QTest::newRow("password changed") << addLiSi << Step([] { OperatorsDb::setPassword(u"李四"_s, u"new-secret"_s); })
                                      << u"系统用户表"_s << u"李四"_s << QString() << u"修改"_s << u"密码已更改"_s << QString();
    QTest::newRow("operator deleted") << addLiSi << Step([] { OperatorsDb::deleteOperator(u"李四"_s); })
                                      << u"系统用户表"_s << u"李四"_s << QString() << u"删除"_s << u"权限：100000"_s << QString();

    // Exports: one entry each, naming what was written and where.
    const QDateTime exportTime(QDate(2026, 4, 1), QTime(9, 0));
    // Export rows write {file}. The test replaces it with the native path of exportFile() before
    // comparing.
    QTest::newRow("archive exported") << addZhangSan << Step([=] { ArchiveExport::write(u"全部"_s, exportFile(), exportTime); })
                                      << u"职工档案"_s << u"全部"_s << QString() << u"导出"_s << u"1 人，写入 {file}"_s
                                      << QString();
    QTest::newRow("payments exported") << addPayment << Step([=] {
        PayrollExport::writeMonth(u"202603"_s, exportFile(), exportTime);
    }) << u"工资发放"_s << u"202603"_s << QString() << u"导出"_s << u"1 条，写入 {file}"_s << QString();
    QTest::newRow("standing records exported") << addStanding << Step([=] {
        PayrollExport::writeSalaryRecords(exportFile(), exportTime);
    }) << u"职工工资档案"_s << QString() << QString() << u"导出"_s << u"1 条，写入 {file}"_s << QString();
    QTest::newRow("summary exported") << addPayment << Step([=] {
        PayrollExport::writeSummary(PayrollDb::summarise(u"2026"_s, true), u"2026"_s, exportFile(), exportTime);
    }) << u"工资汇总"_s << u"2026 按职工"_s << QString() << u"导出"_s << u"1 行，写入 {file}"_s << QString();
    QTest::newRow("bank list exported") << addPayment << Step([=] {
        // The payment has no bank, so the list counts it among the records without one and writes
        // no account.
        BankListExport::write(u"202603"_s, exportFile(), exportTime);
    }) << u"代发工资清单"_s << u"202603"_s << QString() << u"导出"_s
                                        << u"0 个帐号，未填银行 1 条，待处理 0 个帐号，写入 {file}"_s << QString();
    QTest::newRow("tax filing exported") << Step([=] { addZhangSan(); addPayment(); }) << Step([=] {
        TaxFilingExport::writeWages(202603, exportFile(), exportTime);
    }) << u"个税申报"_s << u"202603"_s << QString() << u"导出"_s << u"1 人，写入 {file}"_s << QString();

    // The wage tax's own records.
    const Step childEducation = [] {
        TaxDb::saveDeclarations(1, {declaration(SpecialDeductions::Category::ChildEducation, 202601, u"2000"_s)});
    };
    // Declarations are recorded as one list per employee. The first save counts as an addition.
    QTest::newRow("special deductions declared") << addZhangSan << childEducation << u"专项附加扣除明细"_s << u"1"_s
                                                 << u"张三"_s << u"新增"_s << u"专项附加扣除：子女教育 202601 2000.00"_s
                                                 << QString();
    // A change compares the whole list, showing the old list and the new list after the arrow.
    QTest::newRow("special deductions changed") << Step([=] { addZhangSan(); childEducation(); }) << Step([] {
        TaxDb::saveDeclarations(1, {declaration(SpecialDeductions::Category::ChildEducation, 202601, u"2000"_s),
                                    declaration(SpecialDeductions::Category::ElderlySupport, 202604, u"1500"_s)});
    }) << u"专项附加扣除明细"_s << u"1"_s << u"张三"_s << u"修改"_s
       << u"专项附加扣除：子女教育 202601 2000.00 → 子女教育 202601 2000.00、赡养老人 202604 1500.00"_s << QString();
    // Saving an empty list is recorded as a deletion of the declared items.
    QTest::newRow("special deductions removed") << Step([=] { addZhangSan(); childEducation(); })
                                                << Step([] { TaxDb::saveDeclarations(1, {}); }) << u"专项附加扣除明细"_s
                                                << u"1"_s << u"张三"_s << u"删除"_s
                                                << u"专项附加扣除：子女教育 202601 2000.00"_s << QString();
    QTest::newRow("single deduction set") << addZhangSan << Step([] { PayrollDb::setSpecialDeduction(1, *Money::parse(u"1000"_s)); })
                                          << u"专项附加扣除"_s << u"1"_s << u"张三"_s << u"新增"_s
                                          << u"每月金额：1000.00"_s << QString();

    const Step setOpening = [] { TaxDb::setOpening(1, openingOf2026(u"30000"_s, u"450"_s)); };
    const QString openingText = u"年度：2026；截至月度：202603；已计月数：3；累计收入：30000.00；累计已扣税：450.00"_s;
    QTest::newRow("opening set") << addZhangSan << setOpening << u"期初累计"_s << u"1"_s << u"张三"_s << u"新增"_s
                                 << openingText << QString();
    // Only the changed total shows, with the year kept to tell which opening changed.
    QTest::newRow("opening changed") << Step([=] { addZhangSan(); setOpening(); })
                                     << Step([] { TaxDb::setOpening(1, openingOf2026(u"30000"_s, u"480.5"_s)); })
                                     << u"期初累计"_s << u"1"_s << u"张三"_s << u"修改"_s
                                     << u"年度：2026；累计已扣税：450.00 → 480.50"_s << QString();
    QTest::newRow("opening deleted") << Step([=] { addZhangSan(); setOpening(); })
                                     << Step([] { TaxDb::deleteOpening(1, 2026); }) << u"期初累计"_s << u"1"_s
                                     << u"张三"_s << u"删除"_s << openingText << QString();
    // importOpenings returns the lines it could not take, so an empty result means employee 001
    // was matched. The addition entry for the new opening comes just before the import's own
    // entry.
    QTest::newRow("openings imported") << addZhangSan << Step([] {
        QVERIFY(TaxDb::importOpenings({{u"001"_s, openingOf2026(u"30000"_s, u"450"_s)}}).isEmpty());
    }) << u"期初累计"_s << QString() << QString() << u"导入"_s << u"1 人"_s << u"期初累计 1 张三 新增 "_s + openingText;

    QTest::newRow("yearly allowance granted") << addZhangSan << Step([] { TaxDb::setYearlyAllowance(1, 2026, true, kClerk); })
                                              << u"六万元减除"_s << u"1"_s << u"张三"_s << u"新增"_s << u"年度：2026"_s
                                              << QString();
    // Confirming the year with an empty list withdraws the grant made in prepare, and this is
    // recorded as a deletion.
    QTest::newRow("yearly allowance withdrawn")
        << Step([=] { addZhangSan(); TaxDb::setYearlyAllowance(1, 2026, true, kClerk); })
        << Step([] { TaxDb::confirmYearlyAllowance(2026, {}, kClerk); }) << u"六万元减除"_s << u"1"_s << u"张三"_s
        << u"删除"_s << u"年度：2026"_s << QString();
    // The id is passed twice, yet the count check in the test allows only one new entry.
    QTest::newRow("yearly allowance confirmed") << addZhangSan << Step([] { TaxDb::confirmYearlyAllowance(2026, {1, 1}, kClerk); })
                                                << u"六万元减除"_s << u"1"_s << u"张三"_s << u"新增"_s << u"年度：2026"_s
                                                << QString();
    // The run in prepare leaves the tax at 0.00. Recomputing the month writes 450.00, recorded as
    // a change to payment 1.
    QTest::newRow("tax recomputed") << Step([=] {
        addZhangSan();
        TaxFixtures::standing(1, u"张三"_s, u"20000"_s);
        PayrollDb::runMonth(u"202604"_s, kClerk, false);
    }) << Step([] { PayrollDb::recomputeMonthTax(u"202604"_s, true); }) << u"工资发放表"_s << u"1"_s << u"张三"_s
                                    << u"修改"_s << u"重算个税 202604；代扣税：0.00 → 450.00"_s << QString();
    // Program settings are keyed by the setting's name. The first write is an addition, and false
    // shows as value 0.
    QTest::newRow("month run's tax setting") << nothing << Step([] { PayrollDb::setTaxByDefault(false); })
                                             << u"程序设置"_s << u"计算个税"_s << QString() << u"新增"_s << u"值：0"_s
                                             << QString();
    // prepare sets a first cut-off, so act is a change from 2027-12-31 rather than an addition.
    QTest::newRow("bonus cut-off set") << Step([] { TaxDb::setSeparateCutOff(QDate(2027, 12, 31)); })
                                       << Step([] { TaxDb::setSeparateCutOff(QDate(2026, 12, 31)); }) << u"程序设置"_s
                                       << u"单独计税截止日"_s << QString() << u"修改"_s
                                       << u"值：2027-12-31 → 2026-12-31"_s << QString();

    // The organisation.
    QTest::newRow("unit added") << nothing << Step([] { OrganisationDb::addUnit(u"分厂"_s); }) << u"单位设置"_s
                                << u"分厂"_s << QString() << u"新增"_s << u"单位名称：分厂"_s << QString();
    // A department is keyed by its unit and name joined with a slash.
    QTest::newRow("department added") << Step([] { OrganisationDb::addUnit(u"分厂"_s); })
                                      << Step([] { OrganisationDb::addDepartment(u"分厂"_s, u"车间"_s); })
                                      << u"单位设置"_s << u"分厂/车间"_s << QString() << u"新增"_s
                                      << u"单位名称：分厂；部门名称：车间"_s << QString();
    QTest::newRow("department deleted") << Step([] {
        OrganisationDb::addUnit(u"分厂"_s);
        OrganisationDb::addDepartment(u"分厂"_s, u"车间"_s);
    }) << Step([] {
        // Finds the department's row by name among the organisation rows and deletes it by rowId.
        for (const OrganisationDb::OrgRow& row : OrganisationDb::orgRows())
            if (row.name == u"车间"_s)
                OrganisationDb::deleteRow(row.rowId);
    }) << u"单位设置"_s << u"分厂/车间"_s << QString() << u"删除"_s << u"单位名称：分厂；部门名称：车间"_s << QString();
    QTest::newRow("unit deleted") << Step([] { OrganisationDb::addUnit(u"分厂"_s); }) << Step([] {
        QVERIFY(OrganisationDb::deleteUnitWithoutDepartments(u"分厂"_s));
    }) << u"单位设置"_s << u"分厂"_s << QString() << u"删除"_s << u"单位名称：分厂"_s << QString();
    QTest::newRow("lookup value added") << nothing << Step([] { OrganisationDb::addLookupValue(u"职务"_s, u"钳工"_s); })
                                        << u"参数设置表"_s << u"职务"_s << QString() << u"新增"_s << u"值：钳工"_s
                                        << QString();
    QTest::newRow("lookup value deleted") << Step([] { OrganisationDb::addLookupValue(u"职务"_s, u"钳工"_s); })
                                          << Step([] { OrganisationDb::deleteLookupValue(u"职务"_s, u"钳工"_s); })
                                          << u"参数设置表"_s << u"职务"_s << QString() << u"删除"_s << u"值：钳工"_s
                                          << QString();
    QTest::newRow("company changed") << nothing << Step([] {
        OrganisationDb::Company company = *OrganisationDb::company();
        company.address = u"长江路 1 号"_s;
        company.phone = u"010-1234"_s;
        OrganisationDb::saveCompany(company, false);
    }) << u"公司信息"_s << u"测试公司"_s << QString() << u"修改"_s << u"公司地址： → 长江路 1 号；联系电话： → 010-1234"_s
                                     << QString();
    // Bank entries carry the bank's name as their key and no details.
    QTest::newRow("bank added") << nothing << Step([] { PayrollDb::addBank(u"招商银行"_s); }) << u"银行设置"_s
                                << u"招商银行"_s << QString() << u"新增"_s << QString() << QString();
    QTest::newRow("bank deleted") << Step([] { PayrollDb::addBank(u"招商银行"_s); })
                                  << Step([] { QVERIFY(PayrollDb::deleteBank(u"招商银行"_s)); }) << u"银行设置"_s
                                  << u"招商银行"_s << QString() << u"删除"_s << QString() << QString();
}

void TestAuditLog::eachChangeIsRecorded()
{
    QFETCH(Step, prepare);
    QFETCH(Step, act);
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(QString, employee);
    QFETCH(QString, action);
    QFETCH(QString, details);
    QFETCH(QString, changeBefore);
    TestHome home;
    prepare();
    // Entries left by prepare are counted first, so only those from act are checked.
    const qsizetype before = shownEntries().size();
    // Times are kept as text in the log's own format, which sorts the same as the times do. Both
    // bounds are inclusive because the log stores whole seconds.
    const QString started = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    act();
    const QString ended = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);

    const QList<QStringList> rows = shownEntries();
    // act must add exactly one entry, or two for an import.
    QCOMPARE(rows.size(), before + (changeBefore.isEmpty() ? 1 : 2));
    if (!changeBefore.isEmpty()) {
        // For an import, the next-to-last row is the changed record's own entry, compared cell by
        // cell against changeBefore.
        const QStringList& change = rows.at(rows.size() - 2);
        QCOMPARE(QStringList({change.at(column(u"表"_s)), change.at(column(u"键"_s)), change.at(column(u"职工"_s)),
                              change.at(column(u"动作"_s)), change.at(column(u"内容"_s))})
                     .join(u' '),
                 changeBefore);
    }
    const QStringList& last = rows.last();
    QVERIFY2(last.at(column(u"时间"_s)) >= started && last.at(column(u"时间"_s)) <= ended,
             qPrintable(last.at(column(u"时间"_s))));
    QCOMPARE(last.at(column(u"操作员"_s)), kClerk);
    QCOMPARE(last.at(column(u"机器"_s)), AuditLog::machineName());
    QCOMPARE(last.at(column(u"表"_s)), table);
    QCOMPARE(last.at(column(u"键"_s)), key);
    QCOMPARE(last.at(column(u"职工"_s)), employee);
    QCOMPARE(last.at(column(u"动作"_s)), action);
    // {file} in the expected text becomes the export path in native separators, matching what the
    // export recorded.
    QCOMPARE(last.at(column(u"内容"_s)), QString(details).replace(u"{file}"_s, QDir::toNativeSeparators(exportFile())));
}

// None of these changes finds its target. The first two throw, while saving rights for an unknown
// operator and deleting payment 7 return quietly. Either way no entry may appear.
void TestAuditLog::aFailedChangeLeavesNoEntry()
{
    TestHome home;
    QVERIFY_THROWS_EXCEPTION(conn::DbError, ArchiveDb::updateEmployee(42, zhangSan()));
    QVERIFY_THROWS_EXCEPTION(conn::DbError, PayrollDb::updatePayment(paymentOfZhangSan()));
    OperatorsDb::saveRights(u"无此人"_s, u"111111"_s);
    PayrollDb::deletePayment(7);
    QCOMPARE(shownEntries().size(), 0);
}

void TestAuditLog::aChangeWhoseEntryCannotBeWrittenIsUndone()
{
    TestHome home;
    ArchiveDb::addEmployee(zhangSan());
    {
        // A log table the entry does not fit: the insert of the entry fails.
        conn::Session cn;
        // Renaming the real log away and putting a one-column table under its name makes every
        // entry insert fail, while the rest of the database stays as it was.
        cn->execute(u"ALTER TABLE 审计日志 RENAME TO 旧日志"_s);
        cn->execute(u"CREATE TABLE 审计日志 (rzid INTEGER)"_s);
    }
    ArchiveDb::Employee renamed = *ArchiveDb::employee(1);
    renamed.name = u"李四"_s;
    // Each change must throw and leave its data as before, so a change and its entry succeed or
    // fail together.
    QVERIFY_THROWS_EXCEPTION(conn::DbError, ArchiveDb::updateEmployee(1, renamed));
    QCOMPARE(ArchiveDb::employee(1)->name, u"张三"_s);
    QVERIFY_THROWS_EXCEPTION(conn::DbError, PayrollDb::runMonth(u"202604"_s, kClerk, false));
    QVERIFY_THROWS_EXCEPTION(conn::DbError, OperatorsDb::addOperator(u"李四"_s, u"pw123456"_s, u"100000"_s));
    // The operator list must still hold only admin, as it did before the attempt.
    QCOMPARE(OperatorsDb::operatorNames(), QStringList{u"admin"_s});
    QVERIFY_THROWS_EXCEPTION(conn::DbError, TaxDb::setOpening(1, openingOf2026(u"30000"_s, u"450"_s)));
    QVERIFY(!TaxDb::opening(1, 2026));
    QVERIFY_THROWS_EXCEPTION(conn::DbError, OrganisationDb::addUnit(u"分厂"_s));
    QVERIFY(!OrganisationDb::units().contains(u"分厂"_s));
    // An export that cannot be recorded leaves no file behind.
    QVERIFY_THROWS_EXCEPTION(conn::DbError, ArchiveExport::write(u"全部"_s, exportFile(), QDateTime::currentDateTime()));
    QVERIFY(!QFileInfo::exists(exportFile()));
    conn::Session cn;
    // The failed month run must have left the payment table empty.
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 工资发放表"_s), 0);
}

void TestAuditLog::unchangedSaveLeavesNoEntry()
{
    TestHome home;
    ArchiveDb::addEmployee(zhangSan());
    PayrollDb::SalaryRecord r = standingOfZhangSan();
    // The returned id is kept so that the second save updates the same record instead of adding
    // one.
    r.salaryRecordId = PayrollDb::saveSalaryRecord(r);
    const qsizetype before = shownEntries().size();
    // Saving the employee and the standing record exactly as stored must add no entry.
    ArchiveDb::updateEmployee(1, *ArchiveDb::employee(1));
    PayrollDb::saveSalaryRecord(r);
    QCOMPARE(shownEntries().size(), before);
}

void TestAuditLog::filters()
{
    TestHome home;
    {
        conn::Session cn;
        ArchiveDb::addEmployee(zhangSan()); // makes the table where it is made on first use
        // Clearing the log removes the addition's entry, so only the four rows below remain.
        cn->execute(u"DELETE FROM 审计日志"_s);
        const QString insert = u"INSERT INTO 审计日志 (时间, 操作员, 机器, 表名, 键, zgid, 职工, 动作, 内容) "
                               u"VALUES (?, ?, 'pc1', ?, '1', 0, ?, '修改', '')"_s;
        // The times sit on both sides of the April month boundaries to test the edges of the date
        // filter.
        cn->execute(insert, {u"2026-03-31 23:59:59"_s, u"甲"_s, u"基础档案表"_s, u"张三"_s});
        cn->execute(insert, {u"2026-04-01 00:00:00"_s, u"乙"_s, u"工资发放表"_s, u"张三丰"_s});
        cn->execute(insert, {u"2026-04-30 23:59:59"_s, u"甲"_s, u"工资发放表"_s, u"李_四"_s});
        cn->execute(insert, {u"2026-05-01 00:00:00"_s, u"甲"_s, u"系统用户表"_s, QString()});
    }
    // Reduces each shown row to the MM-dd part of its time text, characters 5 to 9.
    auto times = [](const AuditLog::Filter& filter) {
        QStringList shown;
        for (const QStringList& row : shownEntries(filter))
            shown << row.at(column(u"时间"_s)).mid(5, 5);
        return shown;
    };
    QCOMPARE(times({}), (QStringList{u"03-31"_s, u"04-01"_s, u"04-30"_s, u"05-01"_s}));
    // The filter fields are from date, to date, operator, table and employee. A to date covers its
    // whole day, so 23:59:59 on 30 April is inside.
    QCOMPARE(times({QDate(2026, 4, 1), QDate(2026, 4, 30), {}, {}, {}}), (QStringList{u"04-01"_s, u"04-30"_s}));
    // With only a from date, everything from that day on is shown.
    QCOMPARE(times({QDate(2026, 4, 30), {}, {}, {}, {}}), (QStringList{u"04-30"_s, u"05-01"_s}));
    QCOMPARE(times({{}, QDate(2026, 3, 31), {}, {}, {}}), QStringList{u"03-31"_s});
    QCOMPARE(times({{}, {}, u"甲"_s, {}, {}}), (QStringList{u"03-31"_s, u"04-30"_s, u"05-01"_s}));
    // Operator and table filters combine. Only one entry matches both.
    QCOMPARE(times({{}, {}, u"甲"_s, u"工资发放表"_s, {}}), QStringList{u"04-30"_s});
    // The employee filter also finds the row whose name extends the given text, so it does not
    // demand an exact match.
    QCOMPARE(times({{}, {}, {}, {}, u"张三"_s}), (QStringList{u"03-31"_s, u"04-01"_s}));
    QCOMPARE(times({{}, {}, {}, {}, u"_"_s}), QStringList{u"04-30"_s}); // taken literally
    // Each operator and each table is listed once, however many entries name it.
    QCOMPARE(AuditLog::operatorsInLog(), (QStringList{u"乙"_s, u"甲"_s}));
    QCOMPARE(AuditLog::tablesInLog(), (QStringList{u"基础档案表"_s, u"工资发放表"_s, u"系统用户表"_s}));
}

void TestAuditLog::homeWithoutTheLogGetsItWithTheFirstEntry()
{
    SKIP_ON_SERVER();
    TestHome home; // made as before the log: the table is made on first use
    {
        conn::Session cn;
        // The home has no log table, and reading the log must not create one. The viewer and the
        // operator list return empty.
        QVERIFY(!cn->hasTable(AuditLog::tableName()));
    }
    QCOMPARE(shownEntries().size(), 0);
    QVERIFY(AuditLog::operatorsInLog().isEmpty());
    // The first change creates the table together with its entry, and the change itself goes
    // through.
    ArchiveDb::addEmployee(zhangSan());
    QCOMPARE(shownEntries().size(), 1);
    QCOMPARE(ArchiveDb::employee(1)->name, u"张三"_s);
}

void TestAuditLog::aRestoreKeepsTheEntriesMadeAfterItsBackup()
{
    TestHome home;
    ArchiveDb::addEmployee(zhangSan());
    // The backup holds the employee under the original name and one log entry.
    const QString backup = Backup::makeBackup(QDate(2026, 12, 13));
    ArchiveDb::Employee renamed = *ArchiveDb::employee(1);
    renamed.name = u"张三丰"_s;
    ArchiveDb::updateEmployee(1, renamed);
    AuditLog::setOperator(u"李出纳"_s);
    PayrollDb::addPayment(paymentOfZhangSan());
    // Three entries: the addition, the rename, and the payment made under the second operator.
    const QList<QStringList> before = shownEntries();
    QCOMPARE(before.size(), 3);

    // After the restore the data is the backup's. The log keeps all three entries in order and
    // gains one for the restore, by the current operator on this machine.
    Backup::restore(backup, QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    QCOMPARE(ArchiveDb::employee(1)->name, u"张三"_s); // the backup's data
    const QList<QStringList> after = shownEntries();
    QCOMPARE(after.size(), 4);
    QCOMPARE(after.mid(0, 3), before);
    QCOMPARE(after.last().at(column(u"操作员"_s)), u"李出纳"_s);
    QCOMPARE(after.last().at(column(u"机器"_s)), AuditLog::machineName());
    QCOMPARE(describe(after.last()), restoreEntryOf(backup));
}

void TestAuditLog::aRestoredLogKeepsTheOrderOfTimes()
{
    SKIP_ON_SERVER(); // the server keeps its own log as it is
    TestHome home;
    ArchiveDb::addEmployee(zhangSan()); // makes the table
    {
        conn::Session cn;
        // Clearing the log leaves only the entries that storeEntry writes.
        cn->execute(u"DELETE FROM 审计日志"_s);
    }
    storeEntry(u"2026-01-01 08:00:00"_s, u"甲"_s);
    storeEntry(u"2026-01-03 08:00:00"_s, u"丙"_s);
    // The backup holds the 01-01 and 01-03 entries.
    const QString backup = Backup::makeBackup(QDate(2026, 1, 3));
    {
        conn::Session cn;
        // After this delete, only the backup still has the 01-03 entry.
        cn->execute(u"DELETE FROM 审计日志 WHERE 操作员 = '丙'"_s);
    }
    storeEntry(u"2026-01-01 08:00:00"_s, u"甲"_s); // the same entry twice: both stay
    storeEntry(u"2026-01-02 08:00:00"_s, u"乙"_s);
    storeEntry(u"2026-01-04 08:00:00"_s, u"丁"_s);

    // The expected result is both 01-01 entries from the live log, then 01-02, then 01-03 from the
    // backup, then 01-04, and then the restore's entry: six in all, ordered by time. The backup's
    // 01-01 entry does not add a third copy.
    Backup::restore(backup, QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    QStringList shown;
    for (const QStringList& row : shownEntries())
        shown << row.at(column(u"时间"_s)).mid(5, 5) + row.at(column(u"操作员"_s));
    QCOMPARE(shown.mid(0, 5), (QStringList{u"01-01甲"_s, u"01-01甲"_s, u"01-02乙"_s, u"01-03丙"_s, u"01-04丁"_s}));
    QCOMPARE(shown.size(), 6);
    QCOMPARE(describe(shownEntries().last()), restoreEntryOf(backup));
}

void TestAuditLog::theProgramsServerRoleMayOnlyAddEntries()
{
    if (!TestServer::available())
        QSKIP("no PostgreSQL test server (HRPAY_TEST_PGHOST unset): ./hrpay.sh test starts one");
    TestHome home(TestHome::OnServer);
    ArchiveDb::addEmployee(zhangSan());
    // The program's role as the administrator makes it: every right on the program's tables but
    // the log's, where it may read and add (the tables belong to the administrator).
    const QString role = u"hrpay_clerk_"_s + QUuid::createUuid().toString(QUuid::Id128);
    // The database name is read from the settings file so the cleanup can reach it after the user
    // setting has changed.
    const QString database = QSettings(ProgramHome::settingsFile(), QSettings::IniFormat).value(u"database/dbname"_s).toString();
    {
        conn::Session cn;
        // The role gets full rights on all tables and sequences, then loses UPDATE, DELETE and
        // TRUNCATE on the log, keeping SELECT and INSERT there.
        for (const QString& statement :
             {u"CREATE ROLE \"%1\" LOGIN"_s, u"GRANT USAGE ON SCHEMA public TO \"%1\""_s,
              u"GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO \"%1\""_s,
              u"GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO \"%1\""_s,
              u"REVOKE UPDATE, DELETE, TRUNCATE ON 审计日志 FROM \"%1\""_s})
            cn->execute(statement.arg(role));
    }
    // Runs even if a check fails. It points the settings back at the test server's user and
    // removes the role's grants with DROP OWNED in the program's database. It then drops the role
    // through the postgres database, since PostgreSQL refuses to drop a role that still holds
    // rights.
    const auto dropRole = qScopeGuard([&] {
        QSettings(ProgramHome::settingsFile(), QSettings::IniFormat).setValue(u"database/user"_s, TestServer::settings({}).user);
        conn::postgresql::connect(TestServer::settings(database))->execute(u"DROP OWNED BY \"%1\""_s.arg(role));
        conn::postgresql::connect(TestServer::settings(u"postgres"_s))->execute(u"DROP ROLE \"%1\""_s.arg(role));
    });
    // From here on, each new session connects as the restricted role.
    QSettings(ProgramHome::settingsFile(), QSettings::IniFormat).setValue(u"database/user"_s, role);

    const QString backup = Backup::makeBackup(QDate(2026, 12, 13));
    ArchiveDb::Employee renamed = *ArchiveDb::employee(1);
    renamed.name = u"张三丰"_s;
    ArchiveDb::updateEmployee(1, renamed);
    ArchiveDb::addEmployee(zhangSan());
    // Three entries: the addition made before the switch, the rename, and the second addition
    // keyed 2.
    QCOMPARE(shownEntries().size(), 3);
    QCOMPARE(shownEntries().last().at(column(u"键"_s)), u"2"_s);
    // A restore keeps the log as it is and adds its own entry.
    Backup::restore(backup, QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    // The restore brings back one employee. The log, which the role cannot rewrite, keeps its
    // three entries and gains the restore's.
    QCOMPARE(ArchiveDb::employeeCount(), 1);
    QCOMPARE(shownEntries().size(), 4);
    QCOMPARE(describe(shownEntries().last()), restoreEntryOf(backup));
    conn::Session cn;
    // Direct attempts to delete, update or empty the log are refused by the server for this role.
    QVERIFY_THROWS_EXCEPTION(conn::DbError, cn->execute(u"DELETE FROM 审计日志"_s));
    QVERIFY_THROWS_EXCEPTION(conn::DbError, cn->execute(u"UPDATE 审计日志 SET 操作员 = ''"_s));
    QVERIFY_THROWS_EXCEPTION(conn::DbError, cn->execute(u"TRUNCATE 审计日志"_s));
    // All four entries, the restore's included, carry the operator set by init.
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 审计日志 WHERE 操作员 = ?"_s, {kClerk}), 4);
}

QTEST_GUILESS_MAIN(TestAuditLog)
#include "TestAuditLog.moc"
