/*
 * Extracts the PNG and JPEG 2000 pictures from an icon file. read() loads a file of acceptable
 * size and parse() walks its chunks, recognising pictures by their first bytes rather than by
 * chunk type. Unreadable or foreign input gives an empty list.
 */
#include "icnsreader.h"
#include "foundation/localfiles.h"

#include <QFile>

namespace ostrel::image {

namespace {

// Icon files are small; anything bigger is not one.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

quint32 bigEndian32(const QByteArray &data, qsizetype offset)
{
    // Unsigned bytes keep values above 127 from being sign-extended. The caller ensures that four
    // bytes exist.
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData() + offset);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

} // namespace

QList<IcnsReader::Entry> IcnsReader::read(const QString &path)
{
    QFile file;
    if (!foundation::LocalFiles::open(file, path, QIODevice::ReadOnly) || file.size() > kMaxFileSize) {
        return {};
    }
    return parse(file.readAll());
}

QList<IcnsReader::Entry> IcnsReader::parse(const QByteArray &file)
{
    if (file.size() < 8 || !file.startsWith("icns")) {
        return {};
    }
    // The smaller size wins: a truncated file is read as far as it goes, and bytes after the
    // declared end are ignored.
    const qsizetype total = qMin<qsizetype>(file.size(), qsizetype(bigEndian32(file, 4)));
    QList<Entry> entries;
    qsizetype offset = 8;
    while (offset + 8 <= total) {
        const QByteArray type = file.mid(offset, 4);
        const quint32 length = bigEndian32(file, offset + 4);
        // The length includes the 8-byte chunk header, so a smaller one is invalid and 0 would
        // never advance the loop. Entries found before a bad chunk are kept.
        if (length < 8 || qsizetype(length) > total - offset) {
            break;
        }
        QByteArray data = file.mid(offset + 8, qsizetype(length) - 8);
        if (data.startsWith("\x89PNG\r\n\x1a\n")) {
            // The flag is true for PNG and false for JPEG 2000, whether boxed or a bare
            // codestream.
            entries.append({ type, std::move(data), true });
        } else if (data.startsWith(QByteArray("\x00\x00\x00\x0CjP  \r\n\x87\n", 12))
                   || data.startsWith(QByteArray("\xFF\x4F\xFF\x51", 4))) {
            entries.append({ type, std::move(data), false });
        }
        offset += qsizetype(length);
    }
    return entries;
}

} // namespace ostrel::image
