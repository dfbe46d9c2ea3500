#pragma once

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

// The entries of the archive; false (with a reason) when it is no readable zip.
bool read(const QByteArray& archive, Entries* entries, QString* error);
// Reads the archive at `path` entry by entry, each in pieces of at most a mebibyte, so a large
// entry never lies whole in memory: `begin` is called with each entry's name and says whether to
// read it, skip it or stop; then `piece` gets its content in order and may return false to stop.
// False (with a reason) when the archive or an entry cannot be read (a wrong checksum included) or
// a callback stopped.
enum class Next { Read, Skip, Stop };
bool readStreamed(const QString& path, const std::function<Next(const QString& name)>& begin,
                  const std::function<bool(QByteArrayView piece)>& piece, QString* error);

} // namespace Zip
