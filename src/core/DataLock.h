#pragma once

#include "core/AppError.h"

#include <QString>

#include <chrono>
#include <memory>

// The home's data lock, the one rule for everything that writes in a program home: every process
// that works with the database (the windows, every command) holds it shared for as long as it
// runs, and a restore holds it alone while it keeps the safety copy and puts the new file in
// place. So a restore waits for whatever is writing, and nothing can write to a file that a
// restore is replacing; what an interrupted process left behind is cleared only by one that holds
// the lock alone. It is a lock of the operating system on the home's data/ folder: a process that
// ends, however it ends, lets go of it.
namespace DataLock {

// The lock could not be had in the time allowed; nothing was changed.
class Busy : public AppError {
public:
    using AppError::AppError;
};

enum class Mode { Shared, Alone };

// How long a command or a restore waits for the lock before it gives up.
constexpr std::chrono::milliseconds kWait{30000};

// Holds the lock until destroyed. Holds of one process nest: a process that holds the lock shared
// may take it alone (a restore from the windows) and holds it shared again afterwards.
class Hold final {
    Q_DISABLE_COPY_MOVE(Hold)
public:
    // Waits at most `wait`; throws Busy (with a message for the operator) when the lock stayed
    // taken. Without a data/ folder there is no database to guard, and the hold is empty.
    explicit Hold(Mode mode, std::chrono::milliseconds wait = kWait);
    ~Hold();

    // The lock alone, when no other process holds it at all; nothing otherwise.
    static std::unique_ptr<Hold> aloneIfFree();

private:
    struct NoWait {};
    Hold(Mode mode, NoWait);
    QString m_folder;
    Mode m_mode;
    bool m_held = false;
};

} // namespace DataLock
