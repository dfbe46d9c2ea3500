/*
 * Reads zip archives through libzip in two ways. read opens an archive held in memory and copies
 * each entry whole into the returned list, checking each entry's CRC-32 itself with ISA-L.
 * readStreamed opens an archive file and hands each entry to the callbacks in pieces through one
 * reused buffer. Both throw Unreadable with the library's message, and both hold the archive in a
 * unique_ptr with Discard, so every throw and early return releases it.
 */
#include "export/Zip.h"

#include <QFile>

#include <memory>

#include <isa-l/crc.h>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace Zip {
namespace {
QString errorText(zip_error_t* error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

struct Discard {
    void operator()(zip_t* za) const { zip_discard(za); }
};
} // namespace

Entries read(const QByteArray& archive)
{
    zip_error_t zerr;
    zip_error_init(&zerr);
    // The last flag of 0 makes the source borrow the archive's bytes without freeing them, so
    // `archive` must outlive the open archive; when opening fails, the source is freed here.
    zip_source_t* source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &zerr);
    zip_t* za = source ? zip_open_from_source(source, ZIP_RDONLY, &zerr) : nullptr;
    if (!za) {
        const QString why = errorText(&zerr);
        if (source)
            zip_source_free(source);
        zip_error_fini(&zerr);
        throw Unreadable(why);
    }
    zip_error_fini(&zerr);
    const std::unique_ptr<zip_t, Discard> archiveOpen(za);
    Entries entries;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        // The data buffer is sized from st.size before reading, so an entry whose size is unknown
        // cannot be read and is refused.
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            throw Unreadable(QString::fromLocal8Bit(zip_strerror(za)));
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t* file = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!file)
            throw Unreadable(QString::fromLocal8Bit(zip_strerror(za)));
        const zip_int64_t got = zip_fread(file, data.data(), st.size);
        zip_fclose(file);
        // A short read throws, so an entry never keeps the uninitialized bytes left at the end of
        // its buffer.
        if (got != zip_int64_t(st.size))
            throw Unreadable(QString::fromLocal8Bit(zip_strerror(za)));
        // Reading exactly the stated size need not reach the library's own check at the end.
        if ((st.valid & ZIP_STAT_CRC) &&
            crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(data.constData()), quint64(data.size())) != st.crc) {
            // Sets the archive's error to a CRC error, so that zip_strerror gives the library's
            // own checksum message.
            zip_error_set(zip_get_error(za), ZIP_ER_CRC, 0);
            throw Unreadable(QString::fromLocal8Bit(zip_strerror(za)));
        }
        entries.append({QString::fromUtf8(st.name), data});
    }
    return entries;
}

bool readStreamed(const QString& path, const std::function<Next(const QString& name)>& begin,
                  const std::function<bool(QByteArrayView piece)>& piece)
{
    int code = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency as it opens.
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za) {
        zip_error_t zerr;
        zip_error_init_with_code(&zerr, code);
        const QString why = errorText(&zerr);
        zip_error_fini(&zerr);
        throw Unreadable(why);
    }
    const std::unique_ptr<zip_t, Discard> archiveOpen(za);
    // One mebibyte buffer serves every entry, and each zip_fread overwrites it, so a piece's view
    // is valid only during its callback.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_file_t* file = zip_stat_index(za, zip_uint64_t(i), 0, &st) == 0 ? zip_fopen_index(za, zip_uint64_t(i), 0)
                                                                           : nullptr;
        if (!file)
            throw Unreadable(QString::fromLocal8Bit(zip_strerror(za)));
        // The entry is closed on every way out: a skip, a stop, a throw or the next pass of the
        // loop.
        const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> entryOpen(file, zip_fclose);
        const QString name = QString::fromUtf8(st.name);
        const Next next = begin(name);
        if (next == Next::Stop)
            return false;
        if (next == Next::Skip)
            continue;
        zip_int64_t got = 0;
        while ((got = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()))) > 0)
            if (!piece(QByteArrayView(buffer.constData(), qsizetype(got))))
                return false;
        // A zero from zip_fread ends the loop normally; a negative one, such as a checksum
        // mismatch found at the entry's end, falls through to this throw.
        if (got < 0) // the library checks the CRC once the entry is read to its end
            throw Unreadable(u"%1：%2"_s.arg(name, QString::fromLocal8Bit(zip_file_strerror(file))));
    }
    return true;
}

} // namespace Zip
