#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <deque>
#include <future>

class QIODevice;

// Writes a zip archive front to back onto a device, so an entry can be streamed in as it is made
// (a worksheet row by row) without a temporary copy. Entries are deflated (ISA-L) in blocks of
// 1 MiB on the machine's cores (each block on its own, ending on a byte boundary, as pigz does), and each
// entry's sizes follow it in a data descriptor. Archives up to 4 GiB (no zip64).
class ZipWriter final {
    Q_DISABLE_COPY_MOVE(ZipWriter)
public:
    explicit ZipWriter(QIODevice* device);
    ~ZipWriter();

    // level: 1 (fast) to 9 (small). Each returns false on failure; errorString() says why.
    bool addFile(const QString& name, const QByteArray& data, int level = 6);
    bool beginFile(const QString& name, int level);
    bool write(QByteArrayView data);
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
    bool put(const QByteArray& bytes);
    // Hands a block to a core; the oldest finished blocks are written in order.
    bool submit(QByteArray block, bool last);
    bool writeOldest();
    bool fail(const QString& why);

    QIODevice* m_device;
    quint64 m_written = 0;
    QList<Entry> m_entries;
    bool m_open = false; // an entry is being written
    int m_level = 6;
    QByteArray m_pending;
    std::deque<std::future<QByteArray>> m_blocks; // being compressed, oldest first
    QString m_error;
};
