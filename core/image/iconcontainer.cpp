/*
 * Packs finished PNG files into ICO and ICNS bytes in memory, with small helpers that append
 * integers in the byte order of each format. ICO puts a directory of sizes and offsets ahead of
 * the pictures, while ICNS gives each picture its own type and length. The PNG bytes are copied
 * unread, so the caller must give sides that match them. One unsupported side, or an empty list,
 * gives no file at all instead of a partial one.
 */
#include "iconcontainer.h"

#include <QtEndian>

namespace ostrel::image {

namespace {

void appendLE16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendLE32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendBE32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

std::optional<QByteArray> IconContainer::ico(const QList<Entry> &entries)
{
    constexpr int kHeader = 6;
    constexpr int kDirectoryEntry = 16;
    // The count is stored in 16 bits, so 65535 entries is the limit.
    if (entries.isEmpty() || entries.size() > 0xFFFF) {
        return std::nullopt;
    }
    QByteArray out;
    appendLE16(out, 0); // reserved
    appendLE16(out, 1); // type: icon
    appendLE16(out, quint16(entries.size()));
    // Picture data begins after the whole directory: two entries give 6 + 2 × 16 = 38, so a first
    // PNG of 1000 bytes puts the second at 1038.
    qint64 offset = kHeader + kDirectoryEntry * qint64(entries.size());
    for (const Entry &entry : entries) {
        if (entry.side < 1 || entry.side > 256) {
            return std::nullopt;
        }
        const char side = char(entry.side == 256 ? 0 : entry.side); // 0 stands for 256
        out.append(side);
        out.append(side);
        out.append(char(0)); // no palette
        out.append(char(0)); // reserved
        appendLE16(out, 1);  // colour planes
        appendLE16(out, 32); // bits per pixel
        appendLE32(out, quint32(entry.png.size()));
        appendLE32(out, quint32(offset));
        offset += entry.png.size();
    }
    // Must follow the directory's order, since the offsets were summed in it.
    for (const Entry &entry : entries) {
        out.append(entry.png);
    }
    return out;
}

std::optional<QByteArray> IconContainer::icnsType(int side)
{
    switch (side) {
    case 16:
        return QByteArrayLiteral("icp4");
    case 32:
        return QByteArrayLiteral("icp5");
    case 64:
        return QByteArrayLiteral("icp6");
    case 128:
        return QByteArrayLiteral("ic07");
    case 256:
        return QByteArrayLiteral("ic08");
    case 512:
        return QByteArrayLiteral("ic09");
    case 1024:
        return QByteArrayLiteral("ic10");
    default:
        return std::nullopt;
    }
}

std::optional<QByteArray> IconContainer::icns(const QList<Entry> &entries)
{
    if (entries.isEmpty()) {
        return std::nullopt;
    }
    QByteArray body;
    for (const Entry &entry : entries) {
        const auto type = icnsType(entry.side);
        if (!type) {
            return std::nullopt;
        }
        body.append(*type);
        // The length counts the 8 bytes of type and length too: a PNG of 1000 bytes is stored as
        // 1008.
        appendBE32(body, quint32(entry.png.size() + 8));
        body.append(entry.png);
    }
    QByteArray out("icns");
    appendBE32(out, quint32(body.size() + 8));
    out.append(body);
    return out;
}

} // namespace ostrel::image
