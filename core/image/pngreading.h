#pragma once

#include "datacheck.h"

#include <QString>

#include <vips/vips8>

#include <memory>

namespace ostrel::image {

// What libvips' PNG loader reads a PNG file through: a libvips source over
// the file whose reads also feed the PNG walker (PngChunks). The file is read
// in pieces of 64 KiB, each walked as it comes, so the file is checked once,
// as it is read for the work, and the walk runs a little ahead of libpng: by
// the time libpng has read the last pixels, it has reached the IEND chunk,
// which reports the data whole, or the end of a file without one. That, a
// critical chunk failing its CRC, or a chunk that is not one a PNG may hold
// is reported to `check` as damage, whatever libvips then makes of libpng's
// failure in one of its workers. A rewind (libvips reads the header, then
// the file again) starts the walk afresh; a walk that reads skip is given up.
//
// The source reads on whichever thread libvips decodes from, one at a time;
// it lives as long as the loader holds it.
class PngReading final {
public:
    PngReading() = delete;

    // Throws vips::VError when the file cannot be opened.
    static vips::VSource source(const QString &path, std::shared_ptr<DataCheck> check);
};

} // namespace ostrel::image
