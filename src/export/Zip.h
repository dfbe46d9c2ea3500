#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Whole zip archives through libzip: what the spreadsheet files are made of.
namespace Zip {

struct Entry {
    QString name;
    QByteArray data;
    QString file; // when set, the entry's content is read from this file instead of `data`
};
using Entries = QList<Entry>; // in archive order

// The entries of the archive; false (with a reason) when it is no readable zip.
bool read(const QByteArray& archive, Entries* entries, QString* error);
// Writes a new archive to `path`, replacing any file there; false (with a reason) on failure.
bool write(const QString& path, const Entries& entries, QString* error);

} // namespace Zip
