#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QIODevice;

// Writes a zip archive front to back onto a device, so an entry can be streamed in as it is made
// (a worksheet row by row) without a temporary copy. Entries are deflated; each entry's sizes
// follow it in a data descriptor. Archives up to 4 GiB (no zip64).
class ZipWriter final {
    Q_DISABLE_COPY_MOVE(ZipWriter)
public:
    explicit ZipWriter(QIODevice* device);
    ~ZipWriter();

    // level: 1 (fast) to 9 (small). Each returns false on failure; errorString() says why.
    bool addFile(const QString& name, const QByteArray& data, int level = 6);
    bool beginFile(const QString& name, int level);
    bool write(const QByteArray& data);
    bool endFile();
    // Writes the central directory; the device then holds a complete archive.
    bool finish();
    QString errorString() const { return m_error; }

private:
    struct Entry {
        QByteArray name;
        quint32 crc = 0;
        quint64 compressedSize = 0;
        quint64 size = 0;
        quint64 offset = 0;
    };
    struct Deflater;
    bool put(const QByteArray& bytes);
    bool deflate(const char* data, qsizetype size, bool finishing);
    bool fail(const QString& why);

    QIODevice* m_device;
    quint64 m_written = 0;
    QList<Entry> m_entries;
    std::unique_ptr<Deflater> m_deflater; // set while an entry is open
    QByteArray m_pending;
    QString m_error;
};
