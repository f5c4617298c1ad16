#include "pngmetadata.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <array>

namespace ostrel::image {

namespace {

const QByteArray &signature()
{
    static const QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    return bytes;
}

bool decoderNeeds(const QByteArray &type)
{
    static const std::array<const char *, 19> kept
        = { "IHDR", "PLTE", "IDAT", "IEND", "tRNS", "cHRM", "gAMA", "iCCP", "sBIT", "sRGB",
            "cICP", "mDCV", "cLLI", "bKGD", "hIST", "pHYs", "acTL", "fcTL", "fdAT" };
    return std::any_of(kept.begin(), kept.end(), [&](const char *name) { return type == name; });
}

void appendChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    char head[8];
    qToBigEndian(quint32(data.size()), head);
    std::copy(type, type + 4, head + 4);
    out.append(head, sizeof head);
    out.append(data);
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
    char tail[4];
    qToBigEndian(quint32(crc), tail);
    out.append(tail, sizeof tail);
}

} // namespace

std::optional<QByteArray> PngMetadata::withOnly(const QByteArray &file, const QByteArray &exif)
{
    if (!file.startsWith(signature())) {
        return std::nullopt;
    }
    QByteArray out;
    out.reserve(file.size());
    out.append(signature());
    qsizetype at = signature().size();
    bool first = true;
    while (at < file.size()) {
        if (at + 12 > file.size()) {
            return std::nullopt;
        }
        const qint64 length = qFromBigEndian<quint32>(file.constData() + at);
        const QByteArray type = file.mid(at + 4, 4);
        if (length > file.size() - at - 12 || (first && type != "IHDR")) {
            return std::nullopt;
        }
        const qsizetype size = qsizetype(12 + length);
        if (decoderNeeds(type)) {
            out.append(file.constData() + at, size);
        }
        if (first && !exif.isEmpty()) {
            appendChunk(out, "eXIf", exif);
        }
        first = false;
        at += size;
        if (type == "IEND") {
            return out;
        }
    }
    return std::nullopt;
}

} // namespace ostrel::image
