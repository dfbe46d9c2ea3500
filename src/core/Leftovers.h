#pragma once

#include <QString>

// What a process that was killed leaves in the program home: a database half made
// (data/.creating-*.mdb), a backup, safety copy or restore half written (backup/.*.part,
// data/.*.part), a write cut off midway (data/data.mdb-journal), the home's lock file.
namespace Leftovers {

// Clears what a dead process left, when no other process works in the home (the data lock is
// free): half-made files are removed, an interrupted write is settled by the engine (undone, as
// the journal says), a lock file of a process that is gone is removed. Returns one line for the
// operator saying what was cleared; empty when nothing was.
QString clear();

} // namespace Leftovers
