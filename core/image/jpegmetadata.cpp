/*
 * Splits the file into pieces, decides each piece's fate from its marker and the signature its
 * payload starts with, then builds the output in one walk in file order. The IPTC records are
 * gathered from all the Photoshop pieces before that walk, because they are written where the
 * first such piece stood. Two flags carried through the walk keep a second Exif or Photoshop piece
 * from being written again.
 */
#include "jpegmetadata.h"

#include "imageresources.h"
#include "jpegmarkers.h"
#include "jpegsegments.h"

#include <vector>

namespace ostrel::image {

namespace {

// A segment's two-byte length counts itself as well, so the payload can have 65535 - 2 bytes.
constexpr qsizetype kLargestPayload = 65533;
// JFIF's header up to its thumbnail: identifier, version, units, densities
// and the thumbnail's width and height.
constexpr qsizetype kJfifHeader = 14;

using Piece = JpegSegments::Piece;

enum class Fate { keep, drop, jfif, exif, photoshop };

// Signatures that hold zero bytes are given with their length, as a plain C string would end at
// the first zero. The size test for JFIF is what lets withOnly take the first kJfifHeader bytes
// unchecked.
Fate fateOf(const Piece &piece, const QByteArray &file)
{
    if (piece.marker == jpegmarker::com) {
        return Fate::drop;
    }
    if (piece.marker < jpegmarker::app0 || piece.marker > jpegmarker::app15) {
        return Fate::keep;
    }
    const QByteArrayView payload = piece.payload(file);
    switch (piece.marker) {
    case jpegmarker::app0:
        return payload.startsWith(QByteArrayView("JFIF\0", 5)) && payload.size() >= kJfifHeader ? Fate::jfif : Fate::drop;
    case jpegmarker::app1:
        return payload.startsWith(QByteArrayView("Exif\0\0", 6)) ? Fate::exif : Fate::drop;
    case jpegmarker::app2:
        return payload.startsWith(QByteArrayView("ICC_PROFILE\0", 12)) ? Fate::keep : Fate::drop;
    case jpegmarker::app13:
        return payload.startsWith(ImageResources::photoshopHeader()) ? Fate::photoshop : Fate::drop;
    case jpegmarker::app14:
        return payload.startsWith("Adobe") ? Fate::keep : Fate::drop;
    default:
        return Fate::drop;
    }
}

// The payload must not exceed kLargestPayload, or the length's high byte is cut. The length goes
// high byte first: 300 bytes of payload give 302, written as 0x01 0x2E.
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
            block.append(piece.payload(file).sliced(ImageResources::photoshopHeader().size()));
        }
    }
    return block.isEmpty() ? block : QByteArray(ImageResources::photoshopHeader()).append(block);
}

// Starts past the block's own header, since each segment gets a fresh one; an empty block
// therefore writes nothing. One byte more than `room` makes a second segment carrying that single
// byte.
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
    const auto pieces = JpegSegments::of(file);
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
            // An empty replacement still sets the flag, which is how the file's own Exif gets
            // dropped without a new one.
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
            QByteArray header = piece.payload(file).first(kJfifHeader).toByteArray();
            // The last two header bytes are the thumbnail's width and height; they must be zero
            // now that its pixels are cut off.
            header[kJfifHeader - 2] = 0;
            header[kJfifHeader - 1] = 0;
            appendSegment(out, jpegmarker::app0, header);
            break;
        }
        case Fate::exif:
            // With a replacement given, the flag is already set here, so the file's own segment is
            // copied only when `kept.exif` is absent.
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
