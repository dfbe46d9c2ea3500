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

    // level: 1 (fast) to 9 (small). Each throws Workbook::ExportError ("写入导出文件失败（…）。") when
    // the device refuses the bytes, the archive grows past 4 GiB or a call comes out of order.
    void addFile(const QString& name, const QByteArray& data, int level = 6);
    void beginFile(const QString& name, int level);
    void write(QByteArrayView data);
    void endFile();
    // Writes the central directory; the device then holds a complete archive.
    void finish();

private:
    struct Entry {
        QByteArray name;
        quint32 crc = 0;
        quint64 compressedSize = 0;
        quint64 size = 0;
        quint64 offset = 0;
    };
    void put(const QByteArray& bytes);
    // Hands a block to a core; the oldest finished blocks are written in order.
    void submit(QByteArray block, bool last);
    void writeOldest();
    [[noreturn]] static void fail(const QString& why);

    QIODevice* m_device;
    quint64 m_written = 0;
    QList<Entry> m_entries;
    bool m_open = false; // an entry is being written
    int m_level = 6;
    QByteArray m_pending;
    std::deque<std::future<QByteArray>> m_blocks; // being compressed, oldest first
};
