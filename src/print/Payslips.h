#pragma once

#include "core/payroll/PayrollDb.h"

#include <QString>

class QPagedPaintDevice;

// 工资条: one slip per payment of a month, several to an A4 page with cut lines between them, each
// with the company, month, name, unit and department, the twelve items, 应发合计, 应扣合计 and 实发工资.
namespace Payslips {

struct Slips {
    QString company;
    QString month;
    std::vector<PayrollDb::Payment> payments;
};

// The month's payments; throws conn::DbError.
Slips ofMonth(const QString& month);
// Paints the slips on the device's pages (a PDF writer or a printer).
void paint(const Slips& slips, QPagedPaintDevice& device);
// Writes them as a PDF with its fonts embedded, through the home's private tmp/; throws AppError.
void writePdf(const Slips& slips, const QString& path);

} // namespace Payslips
