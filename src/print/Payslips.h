#pragma once

#include "core/payroll/PayrollDb.h"

#include <QString>

#include <functional>

class QPagedPaintDevice;

// 工资条: one slip per payment, several to an A4 page with cut lines between them, each with the
// company, month, name, unit and department, the twelve items, 应发合计, 应扣合计 and 实发工资.
// The payments are read as the pages are painted, so a month of any size takes little memory.
namespace Payslips {

// Called with the slips done and the total; may be empty.
using Progress = std::function<void(int done, int total)>;

// Paints the selected payments on the device's pages (a PDF writer or a printer); returns how many.
// Throws conn::DbError.
int paint(const PayrollDb::PaymentSelection& selection, QPagedPaintDevice& device, const Progress& progress = {});
// Writes them as a PDF through the home's private tmp/: the text of the PDF is the text drawn, so it
// can be searched and copied. Returns how many; throws AppError.
int writePdf(const PayrollDb::PaymentSelection& selection, const QString& path, const Progress& progress = {});

} // namespace Payslips
