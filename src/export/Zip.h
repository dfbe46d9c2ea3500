#pragma once

#include "core/AppError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// Whole zip archives through libzip: what the spreadsheet files are made of.
namespace Zip {

struct Entry {
    QString name;
    QByteArray data;
};
using Entries = QList<Entry>; // in archive order

// An archive or an entry that cannot be read; the message is the zip library's reason, for the
// caller to say what it was reading.
class Unreadable : public AppError {
public:
    using AppError::AppError;
};

// The entries of the archive; throws Unreadable when it is no readable zip.
Entries read(const QByteArray& archive);
// Reads the archive at `path` entry by entry, each in pieces of at most a mebibyte, so a large
// entry never lies whole in memory: `begin` is called with each entry's name and says whether to
// read it, skip it or stop; then `piece` gets its content in order and may return false to stop.
// False when a callback stopped; throws Unreadable when the archive or an entry cannot be read (a
// wrong checksum included).
enum class Next { Read, Skip, Stop };
bool readStreamed(const QString& path, const std::function<Next(const QString& name)>& begin,
                  const std::function<bool(QByteArrayView piece)>& piece);

} // namespace Zip
