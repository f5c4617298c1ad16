/*
 * Builds a new PNG from the chunk list PngChunks::of() returns: the signature, then the kept
 * chunks copied in file order, with a fresh eXIf chunk put in behind the header when there is Exif
 * to write. A file the walk rejects yields nullopt before any output is made.
 */
#include "pngmetadata.h"

#include "pngchunks.h"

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

// An allow list: a type not named here is dropped, an eXIf already in the file included, so the
// old one cannot stand beside the new.
bool decoderNeeds(const PngChunks::Chunk &chunk)
{
    static const std::array<const char *, 19> kept
        = { "IHDR", "PLTE", "IDAT", "IEND", "tRNS", "cHRM", "gAMA", "iCCP", "sBIT", "sRGB",
            "cICP", "mDCV", "cLLI", "bKGD", "hIST", "pHYs", "acTL", "fcTL", "fdAT" };
    return std::any_of(kept.begin(), kept.end(), [&](const char *name) { return chunk.is(name); });
}

void appendChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    char head[8];
    qToBigEndian(quint32(data.size()), head);
    std::copy(type, type + 4, head + 4);
    out.append(head, sizeof head);
    out.append(data);
    // The CRC runs over type and data in two steps and leaves out the length field.
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
    char tail[4];
    qToBigEndian(quint32(crc), tail);
    out.append(tail, sizeof tail);
}

} // namespace

std::optional<QByteArray> PngMetadata::withOnly(const QByteArray &file, const QByteArray &exif)
{
    const auto chunks = PngChunks::of(file);
    if (!chunks) {
        return std::nullopt;
    }
    QByteArray out;
    out.reserve(file.size());
    out.append(signature());
    for (const PngChunks::Chunk &chunk : *chunks) {
        if (decoderNeeds(chunk)) {
            out.append(file.constData() + chunk.at, qsizetype(chunk.length));
        }
        if (chunk.is("IHDR") && !exif.isEmpty()) {
            appendChunk(out, "eXIf", exif);
        }
    }
    return out;
}

} // namespace ostrel::image
