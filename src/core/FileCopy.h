#pragma once

#include <QString>

// Copies files whole: the target is either left as it was or replaced by the complete copy.
namespace FileCopy {

// False (with a reason for the operator) when the copy failed; the target is then unchanged.
bool copyWhole(const QString& source, const QString& target, QString* error);

} // namespace FileCopy
