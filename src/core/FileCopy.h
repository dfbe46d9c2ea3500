#pragma once

#include <QFileDevice>
#include <QString>

#include <optional>

// Copies files whole: the target is either left as it was or replaced by the complete copy.
namespace FileCopy {

// Why the copy failed, for the operator (the target is then unchanged); nothing when it was made.
// The copy is readable by its owner only; with `ownerOnly` false it may stay as its folder makes it
// (a USB stick's file system keeps no owners).
[[nodiscard]] std::optional<QString> copyWhole(const QString& source, const QString& target, bool ownerOnly = true);

// Puts a finished file in its place in one step (renamed, or copied whole across file systems),
// replacing the target; the reason when that failed, nothing when it is in place.
[[nodiscard]] std::optional<QString> moveInto(const QString& finished, const QString& target);

// Why writing `target` failed, for the operator: a full disk (the system's error `error`, or
// hardly any room left) is said as such, anything else in the system's words.
QString writeFailure(const QString& target, int error, const QString& systemText);

// A file name made from free text: characters that separate paths or that file names cannot hold
// become "_", and so does a leading dot, so the name always stays inside its folder.
QString safeFileName(const QString& text);

// The permissions of every file the program writes: its owner's only.
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace FileCopy
