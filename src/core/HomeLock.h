#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// The lock that keeps one program, or one command that replaces the database, working in a
// program home at a time.
namespace HomeLock {

// Takes the home's lock; nothing when another running program holds it. A lock file that is empty,
// unreadable, or written on another computer is stale (its owner cannot be checked from here) and
// is taken over, so a crash never blocks the home for good. Throws AppError when the lock file
// cannot be written at all (a full disk, a folder without the right to write).
std::unique_ptr<QLockFile> acquire();

} // namespace HomeLock
