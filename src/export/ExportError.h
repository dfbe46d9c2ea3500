#pragma once

#include "core/AppError.h"

namespace Workbook {

// An export that could not be written, with the reason for the operator.
class ExportError : public AppError {
public:
    using AppError::AppError;
};

} // namespace Workbook
