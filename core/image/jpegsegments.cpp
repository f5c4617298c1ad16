#include "jpegsegments.h"

#include "jpegmarkers.h"

#include <cstring>

namespace ostrel::image {

namespace {

unsigned char byteAt(QByteArrayView file, qsizetype at)
{
    return static_cast<unsigned char>(file[at]);
}

// Where the next marker starts (its last 0xFF byte, after any fill bytes),
// from `at` on: bytes that are not a marker are passed over, as are stuffed
// zeros (0xFF 0x00, data inside a scan) and, when `restartsToo`, the restart
// markers inside a scan's data. None when the bytes end first.
std::optional<qsizetype> nextMarker(QByteArrayView file, qsizetype at, bool restartsToo)
{
    while (at < file.size()) {
        const void *found = std::memchr(file.data() + at, jpegmarker::prefix, size_t(file.size() - at));
        if (!found) {
            return std::nullopt;
        }
        qsizetype ff = static_cast<const char *>(found) - file.data();
        while (ff + 1 < file.size() && byteAt(file, ff + 1) == jpegmarker::prefix) {
            ++ff;
        }
        if (ff + 1 >= file.size()) {
            return std::nullopt;
        }
        const unsigned char code = byteAt(file, ff + 1);
        if (code == 0x00 || (restartsToo && code >= 0xD0 && code <= 0xD7)) {
            at = ff + 2;
            continue;
        }
        return ff;
    }
    return std::nullopt;
}

} // namespace

QByteArrayView JpegSegments::Piece::payload(QByteArrayView file) const
{
    if (marker == 0 || jpegmarker::standsAlone(marker)) {
        return {};
    }
    return file.sliced(at + 4, length - 4);
}

std::optional<std::vector<JpegSegments::Piece>> JpegSegments::of(QByteArrayView file)
{
    if (file.size() < 2 || byteAt(file, 0) != jpegmarker::prefix || byteAt(file, 1) != jpegmarker::soi) {
        return std::nullopt;
    }
    std::vector<Piece> pieces { { jpegmarker::soi, 0, 2 } };
    qsizetype at = 2;
    for (;;) {
        const std::optional<qsizetype> markerAt = nextMarker(file, at, false);
        if (!markerAt) {
            return std::nullopt;
        }
        const unsigned char marker = byteAt(file, *markerAt + 1);
        if (marker == jpegmarker::soi) {
            return std::nullopt;
        }
        if (jpegmarker::standsAlone(marker)) {
            pieces.push_back({ marker, *markerAt, 2 });
            if (marker == jpegmarker::eoi) {
                return pieces;
            }
            at = *markerAt + 2;
            continue;
        }
        if (*markerAt + 4 > file.size()) {
            return std::nullopt;
        }
        const qsizetype length = 2 + ((qsizetype(byteAt(file, *markerAt + 2)) << 8) | byteAt(file, *markerAt + 3));
        if (length < 4 || *markerAt + length > file.size()) {
            return std::nullopt;
        }
        pieces.push_back({ marker, *markerAt, length });
        at = *markerAt + length;
        if (marker == jpegmarker::sos) {
            // The scan's data runs to the first marker that is not a restart.
            const std::optional<qsizetype> dataEnd = nextMarker(file, at, true);
            if (!dataEnd) {
                return std::nullopt;
            }
            if (*dataEnd > at) {
                pieces.push_back({ 0, at, *dataEnd - at });
            }
            at = *dataEnd;
        }
    }
}

} // namespace ostrel::image
