/*
 * Opens a workbook archive with libzip and reads its parts in chunks, turning every failure into a
 * ReadError that names the workbook and the part. open finds a part by name regardless of case and
 * refuses an encrypted one. A deflated part with a known CRC is read raw and inflated with ISA-L
 * here; any other part is inflated by libzip. Every read passes the running total to judge, which
 * enforces the size and ratio limits. open calls judge with the stated size first, so a part
 * announced as too large fails before a byte is inflated.
 */
#include "export/ZipReader.h"

#include <QFile>

#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace Workbook {

namespace {
QString libraryText(zip_error_t* error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}
} // namespace

// The message is built from the row, the place and the reason only; the heading is kept in its
// field and does not appear in the text.
ReadError::ReadError(int row, const QString& heading, const QString& place, const QString& reason)
    : AppError(u"第 %1 行%2：%3"_s.arg(row).arg(place, reason)), m_row(row), m_heading(heading), m_reason(reason)
{
}

ZipReader::ZipReader(const QString& path, const QString& fileName, const ReadLimits& limits)
    : m_fileName(fileName), m_limits(limits)
{
    int code = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (m_zip)
        return;
    // It begins as a zip archive does: one whose directory is missing was cut short.
    if (code == ZIP_ER_NOZIP)
        throw ReadError(u"工作簿“%1”已损坏或不完整，无法读取。"_s.arg(fileName));
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString why = libraryText(&error);
    zip_error_fini(&error);
    throw ReadError(u"工作簿“%1”已损坏，无法读取（%2）。"_s.arg(fileName, why));
}

ZipReader::~ZipReader()
{
    // zip_discard closes the archive without writing anything back.
    zip_discard(m_zip);
}

bool ZipReader::contains(const QString& name) const
{
    return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

std::unique_ptr<ZipReader::Part> ZipReader::open(const QString& name) const
{
    const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        throw ReadError(u"工作簿“%1”已损坏：缺少 %2。"_s.arg(m_fileName, name));
    zip_stat_t st;
    zip_stat_init(&st);
    // Both sizes are needed: the stated size for the checks in read and judge, the compressed size
    // for judge's ratio.
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        !(st.valid & ZIP_STAT_COMP_SIZE))
        throw ReadError(u"工作簿“%1”已损坏，无法读取 %2（%3）。"_s.arg(m_fileName, name,
                                                                        QString::fromLocal8Bit(zip_strerror(m_zip))));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        throw ReadError(u"工作簿“%1”设有密码（已加密），无法读取。请在电子表格程序中取消密码，另存为 .xlsx 后再导入。"_s
                            .arg(m_fileName));
    // A deflated part (what every spreadsheet program writes) is read as it lies and inflated here.
    const bool deflated = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE &&
                          (st.valid & ZIP_STAT_CRC);
    // ZIP_FL_COMPRESSED makes libzip hand over the raw deflate bytes and skip its own CRC check,
    // which is why `deflated` requires a known CRC for inflate to check instead.
    zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), deflated ? ZIP_FL_COMPRESSED : 0);
    if (!file)
        throw ReadError(u"工作簿“%1”已损坏，无法读取 %2（%3）。"_s.arg(m_fileName, name,
                                                                        QString::fromLocal8Bit(zip_strerror(m_zip))));
    // From here the Part owns `file`, and its destructor closes it, so a throw from judge still
    // closes the entry.
    std::unique_ptr<Part> part(new Part(*this, file, name, st.size, st.comp_size));
    if (deflated)
        part->inflateRaw(st.crc);
    // What the archive states is judged before a byte is inflated; what is inflated, as it comes.
    part->judge(st.size);
    return part;
}

ZipReader::Part::Part(const ZipReader& archive, zip_file* file, QString name, quint64 statedSize,
                      quint64 compressedSize)
    : m_archive(archive), m_file(file), m_name(std::move(name)), m_statedSize(statedSize),
      m_compressedSize(compressedSize)
{
}

struct ZipReader::Part::Inflater {
    inflate_state state;
    std::vector<uint8_t> input = std::vector<uint8_t>(64 * 1024);
    quint32 crc = 0;
    bool inputEnded = false;
    bool finished = false;
};

ZipReader::Part::~Part()
{
    zip_fclose(m_file);
}

void ZipReader::Part::inflateRaw(quint32 crc)
{
    m_inflater = std::make_unique<Inflater>();
    isal_inflate_init(&m_inflater->state);
    m_inflater->state.crc_flag = ISAL_GZIP_NO_HDR; // raw deflate, its output's CRC-32 kept
    m_inflater->crc = crc;
}

void ZipReader::Part::damaged(const QString& why) const
{
    throw ReadError(u"工作簿“%1”已损坏，无法读取 %2（%3）。"_s.arg(m_archive.fileName(), m_name, why));
}

qint64 ZipReader::Part::inflate(char* buffer, qint64 size)
{
    Inflater& in = *m_inflater;
    inflate_state& state = in.state;
    if (in.finished || size <= 0)
        return 0;
    state.next_out = reinterpret_cast<uint8_t*>(buffer);
    // avail_out is 32 bits wide, so one call fills at most 1 GiB even when `size` is larger.
    state.avail_out = uint32_t(std::min<qint64>(size, 1 << 30));
    const uint32_t room = state.avail_out;
    // Loops until at least one byte comes out or the stream finishes. For example, if the first 64
    // KiB of input yields no output yet, avail_out still equals room, and the next pass reads more
    // input.
    while (state.avail_out == room) {
        if (state.avail_in == 0 && !in.inputEnded) {
            const zip_int64_t got = zip_fread(m_file, in.input.data(), in.input.size());
            if (got < 0)
                damaged(QString::fromLocal8Bit(zip_file_strerror(m_file)));
            // A read of 0 bytes marks the end of the compressed input, and later passes do not
            // refill.
            in.inputEnded = got == 0;
            state.next_in = in.input.data();
            state.avail_in = uint32_t(got);
        }
        if (isal_inflate(&state) < 0)
            damaged(u"压缩数据无效"_s);
        if (state.block_state == ISAL_BLOCK_FINISH) {
            in.finished = true;
            break;
        }
        // No output, no input left and no final block means the compressed stream was cut short.
        if (state.avail_out == room && in.inputEnded && state.avail_in == 0)
            damaged(u"压缩数据不完整"_s);
    }
    const qint64 got = room - state.avail_out;
    // More than stated is refused by the caller as a hostile file; less, or other bytes, as damage.
    if (in.finished && m_read + quint64(got) < m_statedSize)
        damaged(u"解压后的大小与记录不符"_s);
    if (in.finished && m_read + quint64(got) == m_statedSize && state.crc != in.crc)
        damaged(u"CRC 校验不符"_s);
    return got;
}

void ZipReader::Part::refuse(const QString& why) const
{
    throw ReadError(u"工作簿“%1”中的 %2 %3，可能是恶意构造的文件，已拒绝读取。"_s.arg(m_archive.fileName(), m_name, why));
}

qint64 ZipReader::Part::read(char* buffer, qint64 size)
{
    qint64 got = 0;
    if (size > 0) {
        got = m_inflater ? inflate(buffer, size) : zip_fread(m_file, buffer, zip_uint64_t(size));
        if (got < 0)
            throw ReadError(u"工作簿“%1”已损坏，无法读取 %2（%3）。"_s.arg(
                m_archive.fileName(), m_name, QString::fromLocal8Bit(zip_file_strerror(m_file))));
        m_read += quint64(got);
    }
    // Checked on every call, even when `size` is 0, so the total is judged after each chunk.
    if (m_read > m_statedSize)
        refuse(u"解压后比记录的大小更大"_s);
    judge(m_read);
    return got;
}

void ZipReader::Part::judge(quint64 inflated) const
{
    const ReadLimits& limits = m_archive.limits();
    if (inflated > quint64(limits.partBytes))
        refuse(u"解压后超过 %1 MB"_s.arg(limits.partBytes >> 20));
    // Parts up to ratioFromBytes are exempt. Beyond that, integer division gives the ratio:
    // 10,485,760 inflated bytes from 10,240 compressed give 1024, refused when inflateRatio is
    // 1024 or less. The max with 1 avoids dividing by zero for a compressed size of 0.
    if (inflated > quint64(limits.ratioFromBytes) &&
        inflated / std::max<quint64>(m_compressedSize, 1) >= quint64(limits.inflateRatio))
        refuse(u"压缩比异常（超过 %1 倍）"_s.arg(limits.inflateRatio));
}

} // namespace Workbook
