#include "jpegmetadata.h"

#include "imageresources.h"
#include "jpegmarkers.h"

#include <vector>

namespace ostrel::image {

namespace {

constexpr qsizetype kLargestPayload = 65533;
// JFIF's header up to its thumbnail: identifier, version, units, densities
// and the thumbnail's width and height.
constexpr qsizetype kJfifHeader = 14;

unsigned char byteAt(const QByteArray &data, qsizetype at)
{
    return static_cast<unsigned char>(data[at]);
}

// A stretch of the file: a marker segment (with its marker and length), a
// marker without a segment, or compressed data (marker 0).
struct Piece {
    unsigned char marker = 0;
    qsizetype at = 0;
    qsizetype length = 0;

    QByteArray payload(const QByteArray &file) const { return marker ? file.mid(at + 4, length - 4) : QByteArray(); }
};

// Where compressed data that starts at `at` ends: at the first marker that
// is neither a stuffed byte nor a restart marker, or at the end of the file.
qsizetype endOfScan(const QByteArray &file, qsizetype at)
{
    while (true) {
        const qsizetype ff = file.indexOf('\xFF', at);
        if (ff < 0 || ff + 1 >= file.size()) {
            return file.size();
        }
        const unsigned char next = byteAt(file, ff + 1);
        if (next == 0x00 || next == 0xFF || (next >= 0xD0 && next <= 0xD7)) {
            at = ff + 1;
            continue;
        }
        return ff;
    }
}

// The file cut into pieces up to the end-of-image marker (what follows it
// is not part of the picture). None when a segment before the first scan
// does not parse; a file cut short after it ends where it ends.
std::optional<std::vector<Piece>> piecesOf(const QByteArray &file)
{
    if (file.size() < 4 || byteAt(file, 0) != jpegmarker::prefix || byteAt(file, 1) != jpegmarker::soi) {
        return std::nullopt;
    }
    std::vector<Piece> pieces { { jpegmarker::soi, 0, 2 } };
    bool scanned = false;
    qsizetype at = 2;
    while (at < file.size()) {
        if (byteAt(file, at) != jpegmarker::prefix) {
            return std::nullopt;
        }
        qsizetype markerAt = at;
        while (markerAt + 1 < file.size() && byteAt(file, markerAt + 1) == jpegmarker::prefix) {
            ++markerAt;
        }
        if (markerAt + 1 >= file.size()) {
            break;
        }
        const unsigned char marker = byteAt(file, markerAt + 1);
        if (jpegmarker::standsAlone(marker)) {
            pieces.push_back({ marker, markerAt, 2 });
            at = markerAt + 2;
            if (marker == jpegmarker::eoi) {
                return pieces;
            }
            continue;
        }
        const qsizetype length = markerAt + 4 <= file.size()
            ? 2 + ((qsizetype(byteAt(file, markerAt + 2)) << 8) | byteAt(file, markerAt + 3))
            : 0;
        if (length < 4 || markerAt + length > file.size()) {
            if (!scanned) {
                return std::nullopt;
            }
            pieces.push_back({ 0, markerAt, file.size() - markerAt });
            return pieces;
        }
        pieces.push_back({ marker, markerAt, length });
        at = markerAt + length;
        if (marker == jpegmarker::sos) {
            scanned = true;
            const qsizetype end = endOfScan(file, at);
            pieces.push_back({ 0, at, end - at });
            at = end;
        }
    }
    if (!scanned) {
        return std::nullopt;
    }
    return pieces;
}

enum class Fate { keep, drop, jfif, exif, photoshop };

Fate fateOf(const Piece &piece, const QByteArray &file)
{
    if (piece.marker == jpegmarker::com) {
        return Fate::drop;
    }
    if (piece.marker < jpegmarker::app0 || piece.marker > jpegmarker::app15) {
        return Fate::keep;
    }
    const QByteArray payload = piece.payload(file);
    switch (piece.marker) {
    case jpegmarker::app0:
        return payload.startsWith(QByteArray("JFIF\0", 5)) && payload.size() >= kJfifHeader ? Fate::jfif : Fate::drop;
    case jpegmarker::app1:
        return payload.startsWith(QByteArray("Exif\0\0", 6)) ? Fate::exif : Fate::drop;
    case jpegmarker::app2:
        return payload.startsWith(QByteArray("ICC_PROFILE\0", 12)) ? Fate::keep : Fate::drop;
    case jpegmarker::app13:
        return payload.startsWith(ImageResources::photoshopHeader()) ? Fate::photoshop : Fate::drop;
    case jpegmarker::app14:
        return payload.startsWith("Adobe") ? Fate::keep : Fate::drop;
    default:
        return Fate::drop;
    }
}

void appendSegment(QByteArray &out, unsigned char marker, const QByteArray &payload)
{
    const qsizetype length = payload.size() + 2;
    out.append(char(0xFF));
    out.append(char(marker));
    out.append(char(length >> 8));
    out.append(char(length & 0xFF));
    out.append(payload);
}

// The image resources spread over the Photoshop segments (each repeats the
// header), as one block.
QByteArray photoshopBlock(const std::vector<Piece> &pieces, const QByteArray &file)
{
    QByteArray block;
    for (const Piece &piece : pieces) {
        if (fateOf(piece, file) == Fate::photoshop) {
            block.append(piece.payload(file).mid(ImageResources::photoshopHeader().size()));
        }
    }
    return block.isEmpty() ? block : QByteArray(ImageResources::photoshopHeader()).append(block);
}

void appendPhotoshopSegments(QByteArray &out, const QByteArray &block)
{
    const QByteArray &header = ImageResources::photoshopHeader();
    const qsizetype room = kLargestPayload - header.size();
    for (qsizetype at = header.size(); at < block.size(); at += room) {
        appendSegment(out, jpegmarker::app13, QByteArray(header).append(block.mid(at, room)));
    }
}

} // namespace

std::optional<QByteArray> JpegMetadata::withOnly(const QByteArray &file, const Kept &kept)
{
    const auto pieces = piecesOf(file);
    if (!pieces) {
        return std::nullopt;
    }
    if (kept.exif && kept.exif->size() > kLargestPayload) {
        return std::nullopt;
    }
    const QByteArray iptc = kept.iptc ? ImageResources::iptcOnly(photoshopBlock(*pieces, file)) : QByteArray();
    QByteArray out;
    out.reserve(file.size());
    out.append(file.left(2));
    bool exifWritten = false;
    bool photoshopWritten = false;
    for (size_t i = 1; i < pieces->size(); ++i) {
        const Piece &piece = (*pieces)[i];
        const Fate fate = piece.marker ? fateOf(piece, file) : Fate::keep;
        // A new Exif segment goes first, after a leading JFIF header.
        if (kept.exif && !exifWritten && !(i == 1 && fate == Fate::jfif)) {
            if (!kept.exif->isEmpty()) {
                appendSegment(out, jpegmarker::app1, *kept.exif);
            }
            exifWritten = true;
        }
        switch (fate) {
        case Fate::keep:
            out.append(file.constData() + piece.at, piece.length);
            break;
        case Fate::drop:
            break;
        case Fate::jfif: {
            QByteArray header = piece.payload(file).left(kJfifHeader);
            header[kJfifHeader - 2] = 0;
            header[kJfifHeader - 1] = 0;
            appendSegment(out, jpegmarker::app0, header);
            break;
        }
        case Fate::exif:
            if (!exifWritten) {
                out.append(file.constData() + piece.at, piece.length);
                exifWritten = true;
            }
            break;
        case Fate::photoshop:
            if (!photoshopWritten) {
                appendPhotoshopSegments(out, iptc);
                photoshopWritten = true;
            }
            break;
        }
    }
    return out;
}

} // namespace ostrel::image
