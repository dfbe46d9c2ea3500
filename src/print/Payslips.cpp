#include "print/Payslips.h"

#include "core/AppError.h"
#include "core/FileCopy.h"
#include "core/ProgramHome.h"
#include "core/audit/AuditLog.h"
#include "core/organisation/OrganisationDb.h"
#include "core/payroll/TaxDb.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace Payslips {
namespace {

constexpr int kSlipsPerPage = 4;

// A font whose character map gives each glyph one character. Fonts that map the Kangxi and CJK
// radicals (⼯, ⻩ …) onto the glyphs of the ideographs (工, 黄 …), as Noto Sans CJK does, make the
// PDF's text layer read back as radicals, because the writer maps each glyph back to the first
// character found for it. WenQuanYi Micro Hei has no radicals; Zen Hei draws them apart.
QFont slipFont(int pointSize, bool bold = false)
{
    QFont font;
    font.setFamilies({u"WenQuanYi Micro Hei"_s, u"WenQuanYi Zen Hei"_s});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

// One slip inside `box` (device pixels).
void paintSlip(QPainter& painter, const QRectF& box, const QString& company, const PayrollDb::Payment& p,
               const QString& bonus)
{
    const double line = box.height() / 9.0;
    const double left = box.left();
    const double width = box.width();
    painter.setFont(slipFont(11, true));
    painter.drawText(QRectF(left, box.top(), width, line), Qt::AlignLeft | Qt::AlignVCenter,
                     u"%1　工资条　　月度：%2"_s.arg(company, p.month));
    painter.setFont(slipFont(9));
    painter.drawText(QRectF(left, box.top() + line, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                     u"姓名：%1　　单位：%2　　部门：%3"_s.arg(p.name, p.unit, p.department));

    // Two rows of six items, each a caption over its amount.
    const double cell = width / 6.0;
    for (int i = 0; i < PayrollDb::kItems; ++i) {
        const PayrollDb::Item& item = PayrollDb::items().at(std::size_t(i));
        const double top = box.top() + line * (2 + (i / 6) * 2);
        const QRectF caption(left + cell * (i % 6), top, cell, line);
        const QRectF amount(left + cell * (i % 6), top + line, cell, line);
        painter.drawRect(caption);
        painter.drawRect(amount);
        painter.drawText(caption, Qt::AlignCenter, item.name);
        painter.drawText(amount.adjusted(0, 0, -cell * 0.06, 0), Qt::AlignRight | Qt::AlignVCenter,
                         (p.amounts.*item.amount).toString());
    }
    painter.setFont(slipFont(10, true));
    painter.drawText(QRectF(left, box.top() + line * 6.2, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                     u"应发合计：%1　　应扣合计：%2　　实发工资：%3"_s.arg(p.amounts.earnings().toString(),
                                                                         p.amounts.deductions().toString(),
                                                                         p.amounts.net().toCurrency()));
    if (!bonus.isEmpty()) {
        painter.setFont(slipFont(9));
        painter.drawText(QRectF(left, box.top() + line * 7.3, width, line), Qt::AlignLeft | Qt::AlignVCenter, bonus);
    }
}

// The month's year-end bonuses by employee, as a slip's line.
QHash<qint64, QString> bonusLines(const QString& month)
{
    QHash<qint64, QString> lines;
    if (!PayrollDb::isMonth(month))
        return lines;
    for (const TaxDb::Bonus& b : TaxDb::bonusesOfMonth(month.toInt())) {
        QString& line = lines[b.employeeId];
        line += (line.isEmpty() ? QString() : u"；"_s) +
                u"全年一次性奖金：%1（%2，代扣税 %3，实发 %4）"_s.arg(b.amount.toCurrency(), TaxDb::methodName(b.method),
                                                                   b.tax.toCurrency(), (b.amount - b.tax).toCurrency());
    }
    return lines;
}

} // namespace

int paint(const PayrollDb::PaymentSelection& selection, QPagedPaintDevice& device, const Progress& progress)
{
    const QString company = OrganisationDb::companyName();
    const int total = progress ? PayrollDb::countPayments(selection) : 0;
    QPainter painter(&device);
    const QRectF page(0, 0, device.width(), device.height());
    const double slipHeight = page.height() / kSlipsPerPage;
    QPen cut(Qt::gray);
    cut.setStyle(Qt::DashLine);
    int done = 0;
    // A bonus shows on the employee's first slip of the month.
    QHash<qint64, QString> bonuses = bonusLines(selection.month);
    // Each page goes to the device when the next begins; only the slip being drawn is held.
    PayrollDb::streamPayments(selection, [&](const PayrollDb::Payment& p) {
        const int onPage = done % kSlipsPerPage;
        if (done > 0 && onPage == 0)
            device.newPage();
        const QRectF box = QRectF(page.left(), page.top() + slipHeight * onPage, page.width(), slipHeight)
                               .adjusted(0, slipHeight * 0.06, 0, -slipHeight * 0.06);
        painter.setPen(Qt::black);
        paintSlip(painter, box, company, p, p.employeeId != 0 ? bonuses.take(p.employeeId) : QString());
        if (onPage < kSlipsPerPage - 1) { // the line to cut along
            painter.setPen(cut);
            const double y = page.top() + slipHeight * (onPage + 1);
            painter.drawLine(QPointF(page.left(), y), QPointF(page.right(), y));
        }
        ++done;
        if (progress && (done % 200 == 0 || done == total))
            progress(done, total);
    });
    return done;
}

int writePdf(const PayrollDb::PaymentSelection& selection, const QString& path, const Progress& progress)
{
    const QString folder = ProgramHome::privateTempDir();
    QTemporaryFile file(folder + u"/payslips-XXXXXX.pdf"_s);
    if (!file.open())
        throw AppError(u"无法创建临时文件：%1"_s.arg(file.errorString()));
    int count = 0;
    {
        QPdfWriter pdf(&file);
        pdf.setTitle(u"%1 %2 工资条"_s.arg(OrganisationDb::companyName(), selection.month));
        pdf.setCreator(u"企业人事工资管理系统"_s);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12),
                                      QPageLayout::Millimeter));
        pdf.setResolution(300);
        count = paint(selection, pdf, progress);
    }
    if (!file.flush())
        throw AppError(u"写入工资条失败：%1"_s.arg(file.errorString()));
    file.close();
    if (const std::optional<QString> moved = FileCopy::moveInto(file.fileName(), path))
        throw AppError(u"无法写入 %1（%2）"_s.arg(path, *moved));
    file.setAutoRemove(false);
    QStringList which{selection.month, selection.unit, selection.department};
    if (selection.payments)
        which << u"所选 %1 人"_s.arg(selection.payments->size());
    which.removeAll(QString());
    AuditLog::recordExport(u"工资条 "_s + which.join(u' '), path, u"%1 张"_s.arg(count));
    return count;
}

} // namespace Payslips
