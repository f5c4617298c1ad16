/*
 * Reduces a block of Photoshop resources to its IPTC records by walking the resources one after
 * another and copying those with the IPTC id. Sizes come from the data itself, so each is checked
 * against the block before it is used.
 */
#include "imageresources.h"

#include <QtEndian>

namespace ostrel::image {

namespace {

constexpr quint16 kIptcRecords = 1028;
constexpr char kIptcTag = 0x1C;

// Signatures of a resource: Photoshop's own, and those other programs wrote
// in the same layout.
bool isSignature(const QByteArray &block, qsizetype at)
{
    const QByteArray signature = block.mid(at, 4);
    return signature == "8BIM" || signature == "MeSa" || signature == "PHUT" || signature == "AgHg"
        || signature == "DCSR";
}

} // namespace

const QByteArray &ImageResources::photoshopHeader()
{
    // The length is explicit because the closing zero byte belongs to the header: 13 characters
    // and the zero make 14.
    static const QByteArray header("Photoshop 3.0\0", 14);
    return header;
}

QByteArray ImageResources::iptcOnly(const QByteArray &block)
{
    const qsizetype start = block.startsWith(photoshopHeader()) ? photoshopHeader().size() : 0;
    if (start == 0 && block.startsWith(kIptcTag)) {
        return block;
    }
    QByteArray records;
    qsizetype at = start;
    // Signature, id, a name of at least two bytes, the data's size.
    while (at + 12 <= block.size() && isSignature(block, at)) {
        const quint16 id = qFromBigEndian<quint16>(block.constData() + at + 4);
        const qsizetype nameLength = static_cast<unsigned char>(block[at + 6]);
        // The name is a length byte plus its characters, padded to an even total: length 0 takes 2
        // bytes, 3 takes 4, and 4 takes 6.
        const qsizetype sizeAt = at + 6 + ((nameLength + 2) & ~qsizetype(1));
        if (sizeAt + 4 > block.size()) {
            break;
        }
        const qint64 size = qFromBigEndian<quint32>(block.constData() + sizeAt);
        const qint64 dataAt = sizeAt + 4;
        if (size > block.size() - dataAt) {
            break;
        }
        if (id == kIptcRecords) {
            // Each kept resource gets a fresh 12-byte head with the 8BIM signature and an empty
            // name, whatever it had before.
            char head[12] = { '8', 'B', 'I', 'M', 0, 0, 0, 0, 0, 0, 0, 0 };
            qToBigEndian(kIptcRecords, head + 4);
            qToBigEndian(quint32(size), head + 8);
            records.append(head, sizeof head);
            records.append(block.constData() + dataAt, qsizetype(size));
            if (size % 2 != 0) {
                records.append('\0');
            }
        }
        // Odd data is followed by a padding byte, so 5 bytes advance by 6.
        at = qsizetype(dataAt + size + size % 2);
    }
    if (records.isEmpty()) {
        return {};
    }
    return block.left(start).append(records);
}

} // namespace ostrel::image
