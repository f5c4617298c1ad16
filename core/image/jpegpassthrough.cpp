/*
 * Reduces a JPEG to the stream needed to show its picture and reads the size and component count
 * from its frame header. The pieces before the first scan are filtered one by one, and from that
 * scan on everything is copied as a single run. A frame must have been accepted before the scan is
 * reached, so a returned stream has its dimensions filled in.
 */
#include "jpegpassthrough.h"

#include "jpegmarkers.h"
#include "jpegsegments.h"

namespace ostrel::image {

namespace {

using jpegmarker::app0;
using jpegmarker::app14;
using jpegmarker::com;
using jpegmarker::soi;
using jpegmarker::sos;

// 0xC4, 0xC8 and 0xCC lie inside the range but are not frames: Huffman tables, a reserved code and
// arithmetic conditioning.
bool isSOF(unsigned char marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Baseline, extended and progressive Huffman frames.
bool isSupportedSOF(unsigned char marker)
{
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
}

// APP14 stays because Adobe's segment there tells how the components are to be turned into
// colours.
bool isDropped(unsigned char marker)
{
    return (marker > app0 && marker <= jpegmarker::app15 && marker != app14) || marker == com;
}

// Without the cast, a byte from 0x80 up would turn negative where char is signed and spoil the
// sizes put together from it.
int byteAt(QByteArrayView data, qsizetype at)
{
    return static_cast<unsigned char>(data[at]);
}

} // namespace

std::optional<JpegPassthrough::Stream> JpegPassthrough::extract(const QByteArray &file)
{
    const auto pieces = JpegSegments::of(file);
    if (!pieces) {
        return std::nullopt;
    }
    Stream stream;
    stream.data.reserve(pieces->back().end());
    stream.data.append(file.left(2));
    bool sawFrame = false;
    for (const JpegSegments::Piece &piece : *pieces) {
        if (piece.marker == sos) {
            if (!sawFrame) {
                return std::nullopt;
            }
            // The scans and the markers between them, to the end of the
            // picture, are passed on unchanged.
            stream.data.append(file.constData() + piece.at, pieces->back().end() - piece.at);
            return stream;
        }
        if (jpegmarker::standsAlone(piece.marker)) {
            // Its two bytes were already appended before the loop.
            if (piece.marker == soi) {
                continue;
            }
            return std::nullopt; // no picture data before the end
        }
        if (isSOF(piece.marker)) {
            const QByteArrayView payload = piece.payload(file);
            if (!isSupportedSOF(piece.marker) || payload.size() < 6 || sawFrame) {
                return std::nullopt;
            }
            // Sizes are stored high byte first: 0x04 0x38 gives 1080. The six bytes checked for
            // above reach just to the component count.
            const int precision = byteAt(payload, 0);
            stream.height = (byteAt(payload, 1) << 8) | byteAt(payload, 2);
            stream.width = (byteAt(payload, 3) << 8) | byteAt(payload, 4);
            stream.components = byteAt(payload, 5);
            if (precision != 8 || stream.width == 0 || stream.height == 0
                || (stream.components != 1 && stream.components != 3)) {
                return std::nullopt;
            }
            sawFrame = true;
        }
        if (!isDropped(piece.marker)) {
            stream.data.append(file.constData() + piece.at, piece.length);
        }
    }
    return std::nullopt;
}

} // namespace ostrel::image
