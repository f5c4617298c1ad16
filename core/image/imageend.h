#pragma once

#include <QtGlobal>
#include <optional>

class QIODevice;

namespace ostrel::image {

// Where a JPEG's or a PNG's own data ends, found by walking its structure
// from the start: JPEG segments by their lengths and each scan's
// entropy-coded data up to the marker that ends it, to the EOI marker; PNG
// chunks by their lengths, to the end of the IEND chunk, the CRC of each
// critical chunk checked on the way. Whatever follows the end (a phone's
// motion-photo video, a second picture of a multi-picture file, padding) is
// not the picture's business; a file whose structure stops before its end
// marker was cut short, and a PNG whose pixel data does not match its CRC
// was damaged.
//
// The device is read from its current position in pieces, so a long file
// costs little memory; nothing after the end marker is read. Pure functions,
// usable from any thread on a device of their own.
class ImageEnd final {
public:
    ImageEnd() = delete;

    // The offset (from where reading started) just past the picture's end
    // marker; none when the data stops before it, is not laid out as the
    // format requires or (PNG) fails its CRC.
    static std::optional<qint64> jpeg(QIODevice &device);
    static std::optional<qint64> png(QIODevice &device);
};

} // namespace ostrel::image
