#include "export/Zip.h"

#include <QFile>

#include <isa-l/crc.h>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace Zip {
namespace {
QString errorText(zip_error_t* error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}
} // namespace

bool read(const QByteArray& archive, Entries* entries, QString* error)
{
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &zerr);
    if (!source) {
        *error = errorText(&zerr);
        zip_error_fini(&zerr);
        return false;
    }
    zip_t* za = zip_open_from_source(source, ZIP_RDONLY, &zerr);
    if (!za) {
        *error = errorText(&zerr);
        zip_source_free(source);
        zip_error_fini(&zerr);
        return false;
    }
    zip_error_fini(&zerr);
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count && ok; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            ok = false;
            break;
        }
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t* file = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!file) {
            ok = false;
            break;
        }
        const zip_int64_t got = zip_fread(file, data.data(), st.size);
        zip_fclose(file);
        if (got != zip_int64_t(st.size)) {
            ok = false;
            break;
        }
        // Reading exactly the stated size need not reach the library's own check at the end.
        if ((st.valid & ZIP_STAT_CRC) &&
            crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(data.constData()), quint64(data.size())) != st.crc) {
            zip_error_set(zip_get_error(za), ZIP_ER_CRC, 0);
            ok = false;
            break;
        }
        entries->append({QString::fromUtf8(st.name), data});
    }
    if (!ok)
        *error = QString::fromLocal8Bit(zip_strerror(za));
    zip_discard(za);
    return ok;
}

bool readStreamed(const QString& path, const std::function<Next(const QString& name)>& begin,
                  const std::function<bool(QByteArrayView piece)>& piece, QString* error)
{
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za) {
        zip_error_t zerr;
        zip_error_init_with_code(&zerr, code);
        *error = errorText(&zerr);
        zip_error_fini(&zerr);
        return false;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count && ok; ++i) {
        zip_stat_t st;
        zip_file_t* file = zip_stat_index(za, zip_uint64_t(i), 0, &st) == 0 ? zip_fopen_index(za, zip_uint64_t(i), 0)
                                                                           : nullptr;
        if (!file) {
            *error = QString::fromLocal8Bit(zip_strerror(za));
            ok = false;
            break;
        }
        const QString name = QString::fromUtf8(st.name);
        const Next next = begin(name);
        ok = next != Next::Stop;
        if (next == Next::Skip) {
            zip_fclose(file);
            continue;
        }
        zip_int64_t got = 0;
        while (ok && (got = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()))) > 0)
            ok = piece(QByteArrayView(buffer.constData(), qsizetype(got)));
        if (ok && got < 0) { // the library checks the CRC once the entry is read to its end
            *error = u"%1：%2"_s.arg(name, QString::fromLocal8Bit(zip_file_strerror(file)));
            ok = false;
        }
        zip_fclose(file);
    }
    zip_discard(za);
    return ok;
}

} // namespace Zip
