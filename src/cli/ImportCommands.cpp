// Commands that bring data in from a sheet: --import archive, payments and salaries.
#include "cli/Command.h"
#include "cli/CommandLine.h"

#include "export/ArchiveImportSheet.h"
#include "export/ImportSheet.h"
#include "export/PayImportSheet.h"

#include <QDir>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace CommandLine {
namespace {

// Lists the refused rows (of further sheets: named by sheet), writes them beside the file read and
// says where.
void reportRefused(const Invocation& run, const QMap<int, QString>& refused,
                   const std::function<void(const QString&)>& write,
                   const QMap<QString, QMap<int, QString>>& refusedOfSheets = {})
{
    // QMap iterates in ascending key order, so rows are listed by row number. The main sheet comes
    // first, then each further sheet in name order.
    for (auto it = refused.cbegin(); it != refused.cend(); ++it)
        run.err << u"第 %1 行：%2"_s.arg(it.key()).arg(it.value()) << Qt::endl;
    for (auto sheet = refusedOfSheets.cbegin(); sheet != refusedOfSheets.cend(); ++sheet)
        for (auto it = sheet->cbegin(); it != sheet->cend(); ++it)
            run.err << u"工作表“%1”第 %2 行：%3"_s.arg(sheet.key()).arg(it.key()).arg(it.value()) << Qt::endl;
    // The refused rows go to a path derived from the file read. It is checked with force set, so
    // an existing workbook there is replaced. When refuseTarget rejects the path, the rows appear
    // only on the error stream.
    const QString path = ImportSheet::refusedPath(run.commandValue);
    if (const QString why = refuseTarget(path, true); !why.isEmpty()) {
        run.err << u"未导入的行没有写入工作簿："_s << why << Qt::endl;
        return;
    }
    // The caller's write callback knows the sheet layout; this function only chooses and checks
    // the path.
    write(path);
    run.err << u"未导入的行及错误原因已写入 %1"_s.arg(QDir::toNativeSeparators(path)) << Qt::endl;
}

// Used when nothing was written: it reports the refused count and returns Failed.
int nothingImported(const Invocation& run, qsizetype refused)
{
    run.err << u"有 %1 行有误，整个文件均未导入，未做任何改动；改正后重新导入，或加 --skip-bad 只导入无误的行。"_s.arg(refused)
            << Qt::endl;
    return Failed;
}

int importArchive(const Invocation& run)
{
    const ArchiveImportSheet::Layout layout = ArchiveImportSheet::open(run.commandValue);
    // A sheet whose layout is unusable fails before any row is imported.
    if (const QString problem = ArchiveImportSheet::layoutProblem(layout); !problem.isEmpty()) {
        run.err << run.command.failurePrefix << problem << Qt::endl;
        return Failed;
    }
    ArchiveImport::Options options;
    // Rows whose number already exists are skipped unless --update is set.
    options.existing = run.isSet(u"update"_s) ? ArchiveImport::Existing::Update : ArchiveImport::Existing::Skip;
    options.skipBad = run.isSet(u"skip-bad"_s);
    const ArchiveImportSheet::Outcome outcome = ArchiveImportSheet::run(layout, options, run.user);
    // Refused rows, including those of the further sheets, are reported and written out before the
    // written check. They are reported whether or not the other rows were imported.
    if (outcome.result.refusedInAll() > 0)
        reportRefused(
            run, outcome.refused, [&](const QString& path) { ArchiveImportSheet::writeRefused(layout, outcome, path); },
            outcome.refusedEntries);
    if (!outcome.result.written)
        return nothingImported(run, outcome.result.refusedInAll());
    // Warnings are printed only when the import was written.
    for (auto it = outcome.warnings.cbegin(); it != outcome.warnings.cend(); ++it)
        run.out << u"请核对第 %1 行（已导入）：%2"_s.arg(it.key()).arg(it.value().join(u"；"_s)) << Qt::endl;
    run.out << u"职工档案已导入："_s << ArchiveImport::summary(outcome.result) << u"。"_s << Qt::endl;
    return Done;
}

int importPay(const Invocation& run, PayImport::Target target)
{
    const PayImportSheet::Layout layout = PayImportSheet::open(run.commandValue);
    if (const QString problem = PayImportSheet::layoutProblem(layout); !problem.isEmpty()) {
        run.err << run.command.failurePrefix << problem << Qt::endl;
        return Failed;
    }
    const QString month = run.value(u"month"_s);
    // salaries declares no --month option, so for it month is the value of an option never given.
    const PayImportSheet::Outcome outcome =
        PayImportSheet::run(layout, target, month, run.user, run.isSet(u"skip-bad"_s));
    const PayImport::Plan& plan = outcome.result.plan;
    if (!plan.refused.isEmpty())
        reportRefused(run, plan.refused,
                      [&](const QString& path) { PayImportSheet::writeRefused(layout, plan.refused, path); });
    // When nothing is written, the count passed on is the number of rows the plan refused.
    if (!outcome.result.written)
        return nothingImported(run, plan.refused.size());
    run.out << PayImport::summary(target, month, outcome.result) << Qt::endl;
    return Done;
}

int importPayments(const Invocation& run)
{
    return importPay(run, PayImport::Target::Payments);
}

int importSalaries(const Invocation& run)
{
    return importPay(run, PayImport::Target::Salaries);
}

} // namespace

std::vector<Command> importCommands()
{
    Command archive;
    archive.name = u"import"_s;
    archive.subject = u"archive"_s;
    archive.value = Value::Path;
    archive.placeholder = u"FILE"_s;
    archive.options = {Option::flag(u"update"_s), Option::flag(u"skip-bad"_s)};
    archive.right = Operator::Right::Archive;
    archive.run = importArchive;
    archive.description = u"从工作簿（.xlsx）或 CSV 文件导入职工档案，按标题行匹配基础档案的各列（与导出的职工档案相同）；"
                          u"编号已存在的行跳过，加 --update 则更新；工作簿中名为“家庭成员”“个人简历”“所获荣誉”的工作表按编号一并导入；有误的行连同错误原因写入“FILE 未导入.xlsx”，"
                          u"有一行有误则全部不导入，加 --skip-bad 则只导入无误的行；需要基础档案权限"_s;
    archive.failurePrefix = u"导入失败，未做任何改动："_s;

    // payments copies archive, keeping its name import, its Path value, FILE placeholder and
    // failure prefix. It replaces the subject, options, right, handler and description.
    Command payments = archive;
    payments.subject = u"payments"_s;
    payments.options = {Option::mandatory(u"month"_s, Value::Month, u"YYYYMM"_s), Option::flag(u"skip-bad"_s)};
    payments.right = Operator::Right::Payroll;
    payments.run = importPayments;
    payments.description = u"把工作簿中的工资项目（标题为十二个工资项目中的任意几项）导入该月已发放的记录，按“编号”（没有编号列时按唯一的“姓名”）找到各人的发放记录；"
                           u"该月计算过个税时，改动的发放重算代扣税；有误的行写入“FILE 未导入.xlsx”，有一行有误则全部不导入，加 --skip-bad 则只导入无误的行；需要工资管理权限"_s;

    // salaries copies payments, so it keeps the Payroll right and failure prefix, and its options
    // drop --month.
    Command salaries = payments;
    salaries.subject = u"salaries"_s;
    salaries.options = {Option::flag(u"skip-bad"_s)};
    salaries.run = importSalaries;
    salaries.description = u"把工作簿中的工资项目导入工资档案（每月发放所依据的记录），按“编号”或唯一的“姓名”找到各人的记录；"
                           u"有误的行写入“FILE 未导入.xlsx”，有一行有误则全部不导入，加 --skip-bad 则只导入无误的行；需要工资管理权限"_s;
    return {archive, payments, salaries};
}

} // namespace CommandLine
