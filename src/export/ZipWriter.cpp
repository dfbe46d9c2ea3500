#include "export/ZipWriter.h"

#include <QIODevice>

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

constexpr quint16 kVersion = 20;             // 2.0: deflate
constexpr quint16 kFlags = 0x0008 | 0x0800;  // sizes in a data descriptor; names in UTF-8
constexpr quint16 kDeflated = 8;
constexpr quint16 kDosTime = 0;              // 00:00:00
constexpr quint16 kDosDate = (46 << 9) | (1 << 5) | 1; // 2026-01-01: a fixed stamp, the files are new
constexpr quint64 kLimit = 0xFFFFFFFFull;
constexpr qsizetype kChunk = 1 << 16;

void le16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xff)).append(char(v >> 8));
}

void le32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

} // namespace

struct ZipWriter::Deflater {
    z_stream stream{};
    bool ready = false;
    ~Deflater()
    {
        if (ready)
            deflateEnd(&stream);
    }
};

ZipWriter::ZipWriter(QIODevice* device) : m_device(device) {}

ZipWriter::~ZipWriter() = default;

bool ZipWriter::fail(const QString& why)
{
    if (m_error.isEmpty())
        m_error = why;
    return false;
}

bool ZipWriter::put(const QByteArray& bytes)
{
    if (m_device->write(bytes) != bytes.size())
        return fail(m_device->errorString());
    m_written += quint64(bytes.size());
    if (m_written > kLimit)
        return fail(u"文件超过 4 GB"_s);
    return true;
}

bool ZipWriter::addFile(const QString& name, const QByteArray& data, int level)
{
    return beginFile(name, level) && write(data) && endFile();
}

bool ZipWriter::beginFile(const QString& name, int level)
{
    if (m_deflater)
        return fail(u"上一个压缩项尚未结束"_s);
    Entry entry;
    entry.name = name.toUtf8();
    entry.offset = m_written;
    entry.crc = quint32(crc32(0, nullptr, 0));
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
    if (!put(header))
        return false;
    m_deflater = std::make_unique<Deflater>();
    if (deflateInit2(&m_deflater->stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        m_deflater.reset();
        return fail(u"压缩初始化失败"_s);
    }
    m_deflater->ready = true;
    m_entries.append(entry);
    return true;
}

bool ZipWriter::deflate(const char* data, qsizetype size, bool finishing)
{
    z_stream& z = m_deflater->stream;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(size);
    char out[kChunk];
    int rc = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = sizeof out;
        rc = ::deflate(&z, finishing ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR)
            return fail(u"压缩失败"_s);
        const qsizetype produced = qsizetype(sizeof out - z.avail_out);
        if (produced > 0) {
            m_entries.last().compressedSize += quint64(produced);
            if (!put(QByteArray::fromRawData(out, produced)))
                return false;
        }
    } while (z.avail_out == 0 || (finishing && rc != Z_STREAM_END));
    return true;
}

bool ZipWriter::write(const QByteArray& data)
{
    if (!m_deflater)
        return fail(u"没有打开的压缩项"_s);
    Entry& entry = m_entries.last();
    entry.crc = quint32(crc32(entry.crc, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    entry.size += quint64(data.size());
    if (entry.size > kLimit)
        return fail(u"文件超过 4 GB"_s);
    // Small pieces (a row) gather first: deflate is far quicker on larger blocks.
    m_pending += data;
    if (m_pending.size() < kChunk)
        return true;
    const bool ok = deflate(m_pending.constData(), m_pending.size(), false);
    m_pending.clear();
    return ok;
}

bool ZipWriter::endFile()
{
    if (!m_deflater)
        return fail(u"没有打开的压缩项"_s);
    const bool ok = deflate(m_pending.constData(), m_pending.size(), true);
    m_pending.clear();
    m_deflater.reset();
    if (!ok)
        return false;
    const Entry& entry = m_entries.last();
    QByteArray descriptor;
    le32(descriptor, 0x08074b50);
    le32(descriptor, entry.crc);
    le32(descriptor, quint32(entry.compressedSize));
    le32(descriptor, quint32(entry.size));
    return put(descriptor);
}

bool ZipWriter::finish()
{
    if (m_deflater)
        return fail(u"压缩项尚未结束"_s);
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
    return put(directory) && put(end);
}
