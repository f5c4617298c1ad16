#include "exifblock.h"

#include <QtEndian>

namespace ostrel::image {

QByteArray ExifBlock::withoutThumbnail(const QByteArray &block)
{
    const qsizetype tiff = block.startsWith(QByteArray("Exif\0\0", 6)) ? 6 : 0;
    if (block.size() < tiff + 8) {
        return block;
    }
    const QByteArray order = block.mid(tiff, 2);
    const bool little = order == "II";
    if (!little && order != "MM") {
        return block;
    }
    const auto read16 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint16>(block.constData() + at) : qFromBigEndian<quint16>(block.constData() + at);
    };
    const auto read32 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint32>(block.constData() + at) : qFromBigEndian<quint32>(block.constData() + at);
    };
    const qsizetype size = block.size() - tiff;
    const quint32 ifd0 = read32(tiff + 4);
    if (ifd0 < 8 || qint64(ifd0) + 2 > size) {
        return block;
    }
    const quint16 entries = read16(tiff + ifd0);
    const qint64 next = qint64(ifd0) + 2 + 12 * qint64(entries);
    if (next + 4 > size) {
        return block;
    }
    QByteArray out = block;
    char *link = out.data() + tiff + next;
    if (little) {
        qToLittleEndian(quint32(0), link);
    } else {
        qToBigEndian(quint32(0), link);
    }
    return out;
}

} // namespace ostrel::image
