#pragma once

#include "export/ReadError.h"

#include <QString>

#include <memory>

struct zip;
struct zip_file;

namespace Workbook {

// A zip archive from outside, read part by part in chunks: no part is ever inflated whole into
// memory, and a part that inflates past the limits (a zip bomb) is refused while it is read.
class ZipReader final {
    Q_DISABLE_COPY_MOVE(ZipReader)
public:
    // Opens the archive at `path`; `fileName` names it in messages. Throws ReadError when it is no
    // zip archive or damaged.
    ZipReader(const QString& path, const QString& fileName, const ReadLimits& limits);
    ~ZipReader();

    // Part names compare without case, as the spreadsheet formats have it.
    bool contains(const QString& name) const;

    class Part final {
        Q_DISABLE_COPY_MOVE(Part)
    public:
        ~Part();
        // Up to `size` inflated bytes, 0 at the end. Throws ReadError when the part is damaged
        // or inflates past its stated size, the size limit or the ratio limit.
        qint64 read(char* buffer, qint64 size);
        const QString& name() const { return m_name; }

    private:
        friend class ZipReader;
        Part(const ZipReader& archive, zip_file* file, QString name, quint64 statedSize, quint64 compressedSize);
        // Inflates the deflated bytes `file` gives as they are (ISA-L's inflater, several times
        // as fast as the one libzip uses); the inflated bytes' checksum must be `crc`.
        void inflateRaw(quint32 crc);
        qint64 inflate(char* buffer, qint64 size);
        // Refuses a part inflating to this many bytes.
        void judge(quint64 inflated) const;
        [[noreturn]] void refuse(const QString& why) const;
        [[noreturn]] void damaged(const QString& why) const;

        struct Inflater;
        const ZipReader& m_archive;
        zip_file* m_file;
        QString m_name;
        quint64 m_statedSize;
        quint64 m_compressedSize;
        quint64 m_read = 0;
        std::unique_ptr<Inflater> m_inflater; // null: libzip inflates
    };
    // Opens a part; throws ReadError when it is missing, encrypted or states a size past the limits.
    std::unique_ptr<Part> open(const QString& name) const;

    const QString& fileName() const { return m_fileName; }
    const ReadLimits& limits() const { return m_limits; }

private:
    zip* m_zip = nullptr;
    QString m_fileName;
    ReadLimits m_limits;
};

} // namespace Workbook
