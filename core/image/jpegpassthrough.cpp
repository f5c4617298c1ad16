#include "jpegpassthrough.h"

#include "jpegmarkers.h"

namespace ostrel::image {

namespace {

using jpegmarker::app0;
using jpegmarker::app14;
using jpegmarker::com;
using jpegmarker::soi;
using jpegmarker::sos;

bool isSOF(unsigned char marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Baseline, extended and progressive Huffman frames.
bool isSupportedSOF(unsigned char marker)
{
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
}

bool isDropped(unsigned char marker)
{
    return (marker > app0 && marker <= jpegmarker::app15 && marker != app14) || marker == com;
}

int byteAt(const QByteArray &data, qsizetype at)
{
    return static_cast<unsigned char>(data[at]);
}

} // namespace

std::optional<JpegPassthrough::Stream> JpegPassthrough::extract(const QByteArray &file)
{
    if (file.size() < 4 || byteAt(file, 0) != 0xFF || byteAt(file, 1) != soi) {
        return std::nullopt;
    }
    Stream stream;
    stream.data.reserve(file.size());
    stream.data.append(file.left(2));
    qsizetype at = 2;
    bool sawFrame = false;
    while (at + 4 <= file.size()) {
        if (byteAt(file, at) != 0xFF) {
            return std::nullopt;
        }
        // Fill bytes before a marker.
        qsizetype markerAt = at;
        while (markerAt + 1 < file.size() && byteAt(file, markerAt + 1) == 0xFF) {
            ++markerAt;
        }
        if (markerAt + 4 > file.size()) {
            return std::nullopt;
        }
        const auto marker = static_cast<unsigned char>(byteAt(file, markerAt + 1));
        if (jpegmarker::standsAlone(marker)) {
            return std::nullopt; // no picture data before the end
        }
        const int length = (byteAt(file, markerAt + 2) << 8) | byteAt(file, markerAt + 3);
        if (length < 2 || markerAt + 2 + length > file.size()) {
            return std::nullopt;
        }
        if (marker == sos) {
            if (!sawFrame) {
                return std::nullopt;
            }
            // The scans and everything after them are passed on unchanged.
            stream.data.append(file.mid(markerAt));
            return stream;
        }
        if (isSOF(marker)) {
            if (!isSupportedSOF(marker) || length < 8 || sawFrame) {
                return std::nullopt;
            }
            const int precision = byteAt(file, markerAt + 4);
            stream.height = (byteAt(file, markerAt + 5) << 8) | byteAt(file, markerAt + 6);
            stream.width = (byteAt(file, markerAt + 7) << 8) | byteAt(file, markerAt + 8);
            stream.components = byteAt(file, markerAt + 9);
            if (precision != 8 || stream.width == 0 || stream.height == 0
                || (stream.components != 1 && stream.components != 3)) {
                return std::nullopt;
            }
            sawFrame = true;
        }
        if (!isDropped(marker)) {
            stream.data.append(file.mid(markerAt, 2 + length));
        }
        at = markerAt + 2 + length;
    }
    return std::nullopt;
}

} // namespace ostrel::image
