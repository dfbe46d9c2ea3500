/*
 * Imports salary records, or one month's payments, from a workbook in three steps. openFile reads
 * the sheet layout, readAndCheck reads the candidate rows, and check asks PayImport::check for a
 * plan that showPlan lays out as preview lines. State fills in that order: m_layout, then m_rows
 * with m_rowsRead, then m_plan. Each earlier step clears the later ones, so the import button only
 * acts on a plan built from the current file and target. importRows refuses while any row is
 * refused. Otherwise it applies the rows through PayImport::apply and re-checks if rows were
 * refused since the preview.
 */
#include "gui/payroll/PayImportDialog.h"
#include "ui_PayImportDialog.h"

#include "core/TextTableModel.h"
#include "export/ImportSheet.h"
#include "gui/FormParts.h"
#include "gui/ImportFiles.h"
#include "gui/Services.h"
#include "gui/Twips.h"

#include <QDir>
#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// Preview columns: sheet line, number, name, item, old value, new value, and a note holding a
// refusal reason or the recompute mark.
const QStringList kPreviewHeaders{u"行"_s, u"编号"_s, u"姓名"_s, u"项目"_s, u"原值"_s, u"新值"_s, u"说明"_s};

} // namespace

PayImportDialog::PayImportDialog(const Operator& who, const QString& month, QWidget* parent)
    : QDialog(parent), m_ui(new Ui::PayImportDialog), m_operator(who), m_month(month)
{
    m_ui->setupUi(this);
    FormParts::setUpDialog(this, u"PayImportDialog"_s, u"导入本月数据"_s, {});
    m_preview = new TextTableModel(kPreviewHeaders, this);
    ImportFiles::setUpPreview(m_ui->previewList, m_preview);
    // Without a month there are no payments to import into, so only salary records can be chosen.
    if (m_month.isEmpty()) {
        m_ui->paymentsRadio->setEnabled(false);
        m_ui->salariesRadio->setChecked(true);
    } else {
        m_ui->paymentsRadio->setText(u"%1 月的发放记录"_s.arg(m_month));
    }
    // Both stay off until a file's layout has been read.
    m_ui->importButton->setEnabled(false);
    m_ui->checkButton->setEnabled(false);
    connect(m_ui->chooseFileButton, &QPushButton::clicked, this, &PayImportDialog::chooseFile);
    connect(m_ui->templateButton, &QPushButton::clicked, this, &PayImportDialog::writeTemplate);
    connect(m_ui->checkButton, &QPushButton::clicked, this, &PayImportDialog::readAndCheck);
    connect(m_ui->importButton, &QPushButton::clicked, this, &PayImportDialog::importRows);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // target() depends on salariesRadio alone, so its toggled signal fires on every switch of
    // target and re-checks the rows already read.
    connect(m_ui->salariesRadio, &QRadioButton::toggled, this, &PayImportDialog::check);
    resize(twipsSize(12000, 8000));
}

PayImportDialog::~PayImportDialog() = default;

PayImport::Target PayImportDialog::target() const
{
    return m_ui->salariesRadio->isChecked() ? PayImport::Target::Salaries : PayImport::Target::Payments;
}

void PayImportDialog::chooseFile()
{
    // An empty path means the clerk cancelled the file chooser.
    if (const QString path = ImportFiles::choose(this); !path.isEmpty())
        openFile(path);
}

void PayImportDialog::openFile(const QString& path)
{
    // Everything from the previous file is dropped first, so a failed open leaves no layout, rows
    // or plan, and 检查 stays disabled.
    m_layout.reset();
    m_rows.clear();
    m_rowsRead = false;
    m_ui->fileEdit->setText(QDir::toNativeSeparators(path));
    m_ui->checkButton->setEnabled(false);
    clearPreview({});
    PayImportSheet::Layout layout;
    if (!Messages::attempt(this, [&] { layout = PayImportSheet::open(path); }, u"不能导入该文件："_s))
        return;
    m_layout = std::move(layout);
    m_ui->checkButton->setEnabled(true);
    readAndCheck();
}

void PayImportDialog::clearPreview(const QString& why)
{
    m_plan.reset();
    m_preview->clear();
    m_ui->importButton->setEnabled(false);
    m_ui->summaryLabel->setText(why);
}

void PayImportDialog::readAndCheck()
{
    if (!m_layout)
        return;
    clearPreview({});
    // A layout problem is shown in the summary line rather than a message box, and no rows are
    // read.
    if (const QString problem = PayImportSheet::layoutProblem(*m_layout); !problem.isEmpty()) {
        m_ui->summaryLabel->setText(problem);
        return;
    }
    if (!Messages::attempt(this, [&] { m_rows = PayImportSheet::read(*m_layout); }, u"不能导入该文件："_s))
        return;
    m_rowsRead = true;
    check();
}

void PayImportDialog::check()
{
    // Nothing to check until rows have been read; this also covers the radio toggling before any
    // file is chosen.
    if (!m_layout || !m_rowsRead)
        return;
    clearPreview({});
    PayImport::Plan plan;
    if (!Messages::attempt(this, [&] { plan = PayImport::check(target(), m_month, m_rows, m_layout->numberColumn > 0); },
                           u"检查失败："_s))
        return;
    // m_plan was reset by clearPreview, so a failed check leaves no plan and import stays
    // disabled.
    showPlan(plan);
    m_plan = std::move(plan);
}

void PayImportDialog::showPlan(const PayImport::Plan& plan)
{
    // Maps each sheet line to its change, so every candidate row finds its change in one lookup.
    QHash<int, const PayImport::Change*> changeOf;
    for (const PayImport::Change& change : plan.changes)
        changeOf.insert(change.line, &change);
    TextTableModel::Rows rows;
    int cells = 0;
    for (const PayImport::Candidate& row : m_rows) {
        const QString line = QString::number(row.line);
        // A refused row gets a single preview line with the reason in the note column and no item
        // columns.
        if (const auto refused = plan.refused.constFind(row.line); refused != plan.refused.cend()) {
            rows.append(row.line, {line, row.number, row.name, {}, {}, {}, *refused});
            continue;
        }
        // Rows that are neither refused nor changed are unchanged and get no preview line.
        const PayImport::Change* change = changeOf.value(row.line);
        if (!change)
            continue;
        // Reads each item through its member pointer and adds one line per amount that differs. A
        // change that alters two items gives two lines and adds 2 to cells.
        for (const PayrollDb::Item& item : PayrollDb::items()) {
            const Money before = change->before.*item.amount;
            const Money after = change->after.*item.amount;
            if (before == after)
                continue;
            // Only the tax line is marked 按月度重算, and only when the plan recomputes tax.
            const bool recomputed = item.amount == &PayrollDb::Amounts::tax && plan.taxRecomputed;
            rows.append(row.line, {line, row.number, change->name, item.name, before.toString(), after.toString(),
                                   recomputed ? u"按月度重算"_s : QString()});
            ++cells;
        }
    }
    m_preview->setRows(std::move(rows));
    m_ui->previewList->resizeColumnsToContents();
    // cells counts changed amounts across records: 3 changed records with 5 altered amounts read
    // 改动 3 条（5 处）.
    QString summary = u"改动 %1 条（%2 处），未变 %3 条，有误 %4 行"_s.arg(plan.changes.size())
                          .arg(cells)
                          .arg(plan.unchanged)
                          .arg(plan.refused.size());
    if (target() == PayImport::Target::Payments) {
        summary += u"；%1 月实发合计 %2 → %3"_s.arg(m_month, plan.totalBefore.toCurrency(), plan.totalAfter.toCurrency());
        if (plan.taxRecomputed)
            summary += u"；改动的发放将重算代扣税"_s;
    }
    summary += plan.refused.isEmpty() ? u"。"_s : u"。有误的行改正后才能导入。"_s;
    m_ui->summaryLabel->setText(summary);
    // Import stays enabled when rows are refused, so pressing it reports them and writes them out.
    // With no changes and no refusals there is nothing to do.
    m_ui->importButton->setEnabled(!plan.changes.empty() || !plan.refused.isEmpty());
}

void PayImportDialog::reportRefused(const QMap<int, QString>& refused)
{
    // The refused rows go to a workbook next to the path derived from the source. If writing that
    // fails, the warning still says nothing was imported.
    const QString path = ImportSheet::refusedPath(m_layout->path);
    QString text = u"有 %1 行有误，整个文件均未导入，未做任何改动。"_s.arg(refused.size());
    if (Messages::attempt(this, [&] { PayImportSheet::writeRefused(*m_layout, refused, path); },
                          u"未导入的行没有写入工作簿："_s))
        text += u"\n有误的行及错误原因已写入 %1，改正后重新导入。"_s.arg(QDir::toNativeSeparators(path));
    Messages::warn(this, u"提示"_s, text);
}

void PayImportDialog::importRows()
{
    if (!m_plan || !m_layout)
        return;
    // Any refused row blocks the whole file.
    if (!m_plan->refused.isEmpty()) {
        reportRefused(m_plan->refused);
        return;
    }
    if (!Messages::ask(this, u"提示"_s, u"确定导入吗？\n"_s + m_ui->summaryLabel->text()))
        return;
    PayImport::Result result;
    // apply works from m_rows and checks them again itself, rather than using m_plan; written
    // comes back false when rows are refused at that point.
    if (!Messages::attempt(this, [&] {
            result = PayImport::apply(target(), m_month, m_rows, m_layout->numberColumn > 0, m_operator.name, false);
        }, u"导入失败，未做任何改动："_s))
        return;
    if (!result.written) {
        reportRefused(result.plan.refused); // rows refused since the preview
        check();
        return;
    }
    Q_EMIT payrollChanged();
    Messages::info(this, u"提示"_s, PayImport::summary(target(), m_month, result));
    // The rows are dropped after a successful import so a re-check or target switch can't offer
    // them again; m_layout stays, so 检查 can read the file anew.
    m_rows.clear();
    m_rowsRead = false;
    clearPreview(u"已导入。"_s);
}

void PayImportDialog::writeTemplate()
{
    const bool payments = target() == PayImport::Target::Payments;
    // The template follows the chosen target: the payments template or the salary-records
    // template.
    ImportFiles::writeTemplate(this, payments ? u"本月工资数据导入模板"_s : u"工资档案导入模板"_s,
                               payments ? u"drff.xltx"_s : u"drgz.xltx"_s);
}
