#pragma once

#include <QFileDevice>
#include <QString>

// Copies files whole: the target is either left as it was or replaced by the complete copy.
namespace FileCopy {

// False (with a reason for the operator) when the copy failed; the target is then unchanged. The
// copy is readable by its owner only; with `ownerOnly` false it may stay as its folder makes it
// (a USB stick's file system keeps no owners).
bool copyWhole(const QString& source, const QString& target, QString* error, bool ownerOnly = true);

// Puts a finished file in its place in one step (renamed, or copied whole across file systems),
// replacing the target; false with a reason when that failed.
bool moveInto(const QString& finished, const QString& target, QString* error);

// Why writing `target` failed, for the operator: a full disk (the system's error `error`, or
// hardly any room left) is said as such, anything else in the system's words.
QString writeFailure(const QString& target, int error, const QString& systemText);

// A file name made from free text: characters that separate paths or that file names cannot hold
// become "_", and so does a leading dot, so the name always stays inside its folder.
QString safeFileName(const QString& text);

// The permissions of every file the program writes: its owner's only.
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace FileCopy
