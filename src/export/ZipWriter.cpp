/*
 * Builds a zip archive in one forward pass over a QIODevice. beginFile writes a local header with
 * a zero CRC and zero sizes, and write folds each chunk into the entry's CRC and size and gathers
 * the data into blocks of at least 1 MiB. endFile flushes the rest and writes a data descriptor.
 * Each block is deflated by deflateBlock on a std::async worker, and writeOldest puts the results
 * on the device oldest first, so the entry's deflate stream stays in order. put counts every byte
 * in m_written, which gives each entry's offset and the start of the central directory that finish
 * writes after the last endFile.
 */
#include "export/ZipWriter.h"

#include "export/ExportError.h"

#include <QIODevice>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

constexpr quint16 kVersion = 20;             // 2.0: deflate
constexpr quint16 kFlags = 0x0008 | 0x0800;  // sizes in a data descriptor; names in UTF-8
constexpr quint16 kDeflated = 8;
constexpr quint16 kDosTime = 0;              // 00:00:00
constexpr quint16 kDosDate = (46 << 9) | (1 << 5) | 1; // 2026-01-01: a fixed stamp, the files are new
constexpr quint64 kLimit = 0xFFFFFFFFull;
constexpr qsizetype kBlock = 1 << 20;

void le16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xff)).append(char(v >> 8));
}

void le32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// One block deflated on its own by ISA-L (several times zlib's speed at a like size): raw
// deflate, ending with a sync flush (an empty stored block, so the next block may follow at once)
// or, for the entry's last block, with the final block. Zip levels 1–9 map to ISA-L's 1–3.
QByteArray deflateBlock(const QByteArray& block, int level, bool last)
{
    isal_zstream stream;
    isal_deflate_init(&stream);
    // Example: the default zip level 6 gives ISA-L level 3, level 4 gives 2, and 0 or 1 gives 1.
    stream.level = level <= 1 ? 1 : level < 6 ? 2 : 3;
    const std::size_t workSize = stream.level == 1 ? ISAL_DEF_LVL1_DEFAULT
                                 : stream.level == 2 ? ISAL_DEF_LVL2_DEFAULT
                                                     : ISAL_DEF_LVL3_DEFAULT;
    // Each call has its own stream and work buffer, so blocks share no history and can be
    // compressed on any threads at once.
    const std::unique_ptr<uint8_t[]> work(new uint8_t[workSize]);
    stream.level_buf = work.get();
    stream.level_buf_size = uint32_t(workSize);
    stream.flush = last ? NO_FLUSH : SYNC_FLUSH;
    stream.end_of_stream = last ? 1 : 0;
    // Incompressible input is stored: its size plus a few bytes per 64 KiB stored block.
    QByteArray out(block.size() + block.size() / 64 + 1024, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(block.constData()));
    stream.avail_in = uint32_t(block.size());
    stream.next_out = reinterpret_cast<uint8_t*>(out.data());
    stream.avail_out = uint32_t(out.size());
    // Unconsumed input means the output buffer filled. A last block that did not reach ZSTATE_END
    // did not write its final block. In either case the empty result tells writeOldest that
    // compression failed.
    if (isal_deflate(&stream) != COMP_OK || stream.avail_in != 0 ||
        (last && stream.internal_state.state != ZSTATE_END))
        return {};
    out.truncate(qsizetype(stream.total_out));
    return out;
}

} // namespace

ZipWriter::ZipWriter(QIODevice* device) : m_device(device) {}

ZipWriter::~ZipWriter()
{
    for (auto& block : m_blocks)
        block.wait();
}

void ZipWriter::fail(const QString& why)
{
    throw Workbook::ExportError(u"写入导出文件失败（%1）。"_s.arg(why));
}

void ZipWriter::put(const QByteArray& bytes)
{
    if (m_device->write(bytes) != bytes.size())
        fail(m_device->errorString());
    m_written += quint64(bytes.size());
    // The bytes are already on the device when this throws. The check keeps every offset and size
    // within the 32-bit fields.
    if (m_written > kLimit)
        fail(u"文件超过 4 GB"_s);
}

void ZipWriter::addFile(const QString& name, const QByteArray& data, int level)
{
    beginFile(name, level);
    write(data);
    endFile();
}

void ZipWriter::beginFile(const QString& name, int level)
{
    if (m_open)
        fail(u"上一个压缩项尚未结束"_s);
    Entry entry;
    entry.name = name.toUtf8();
    entry.offset = m_written;
    entry.crc = 0;
    QByteArray header;
    le32(header, 0x04034b50);
    le16(header, kVersion);
    le16(header, kFlags);
    le16(header, kDeflated);
    le16(header, kDosTime);
    le16(header, kDosDate);
    le32(header, 0); // crc and sizes follow the data
    le32(header, 0);
    le32(header, 0);
    le16(header, quint16(entry.name.size()));
    le16(header, 0);
    header += entry.name;
    put(header);
    m_entries.append(entry);
    m_open = true;
    m_level = level;
}

void ZipWriter::writeOldest()
{
    // get waits for the oldest block even when younger ones are done, so compressed data reaches
    // the device in the order it was submitted.
    const QByteArray compressed = m_blocks.front().get();
    m_blocks.pop_front();
    if (compressed.isEmpty())
        fail(u"压缩失败"_s);
    m_entries.last().compressedSize += quint64(compressed.size());
    put(compressed);
}

void ZipWriter::submit(QByteArray block, bool last)
{
    // Computed once. hardware_concurrency may report 0, so at least one block is kept in flight.
    static const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    m_blocks.push_back(std::async(std::launch::async, deflateBlock, std::move(block), m_level, last));
    // Bounds threads and memory: with 8 cores, a ninth pending block waits until the oldest one is
    // written.
    while (m_blocks.size() > cores)
        writeOldest();
}

void ZipWriter::write(QByteArrayView data)
{
    if (!m_open)
        fail(u"没有打开的压缩项"_s);
    Entry& entry = m_entries.last();
    entry.crc = crc32_gzip_refl(entry.crc, reinterpret_cast<const unsigned char*>(data.data()), quint64(data.size()));
    entry.size += quint64(data.size());
    if (entry.size > kLimit)
        fail(u"文件超过 4 GB"_s);
    m_pending += data;
    // Data is appended whole, so a block can pass 1 MiB: 900 KiB pending plus a 300 KiB write
    // gives a 1200 KiB block.
    if (m_pending.size() < kBlock)
        return;
    QByteArray block;
    block.swap(m_pending);
    m_pending.reserve(kBlock + (1 << 16));
    submit(std::move(block), false);
}

void ZipWriter::endFile()
{
    if (!m_open)
        fail(u"没有打开的压缩项"_s);
    m_open = false;
    QByteArray block;
    block.swap(m_pending);
    // Submitted even when empty, because only this block ends with deflate's final block; every
    // earlier block ends with a sync flush.
    submit(std::move(block), true);
    // All blocks must be written before the descriptor so that compressedSize is complete.
    while (!m_blocks.empty())
        writeOldest();
    const Entry& entry = m_entries.last();
    QByteArray descriptor;
    le32(descriptor, 0x08074b50);
    le32(descriptor, entry.crc);
    le32(descriptor, quint32(entry.compressedSize));
    le32(descriptor, quint32(entry.size));
    put(descriptor);
}

void ZipWriter::finish()
{
    if (m_open)
        fail(u"压缩项尚未结束"_s);
    // The central directory starts where the last descriptor ended, and the end record points
    // here.
    const quint64 start = m_written;
    QByteArray directory;
    for (const Entry& entry : std::as_const(m_entries)) {
        le32(directory, 0x02014b50);
        le16(directory, kVersion);
        le16(directory, kVersion);
        le16(directory, kFlags);
        le16(directory, kDeflated);
        le16(directory, kDosTime);
        le16(directory, kDosDate);
        le32(directory, entry.crc);
        le32(directory, quint32(entry.compressedSize));
        le32(directory, quint32(entry.size));
        le16(directory, quint16(entry.name.size()));
        le16(directory, 0); // extra
        le16(directory, 0); // comment
        le16(directory, 0); // disk
        le16(directory, 0); // internal attributes
        le32(directory, 0); // external attributes
        le32(directory, quint32(entry.offset));
        directory += entry.name;
    }
    QByteArray end;
    le32(end, 0x06054b50);
    le16(end, 0);
    le16(end, 0);
    le16(end, quint16(m_entries.size()));
    le16(end, quint16(m_entries.size()));
    le32(end, quint32(directory.size()));
    le32(end, quint32(start));
    le16(end, 0);
    put(directory);
    put(end);
}
