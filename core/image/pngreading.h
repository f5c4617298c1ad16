#pragma once

#include "datacheck.h"

#include <QString>

#include <vips/vips8>

#include <memory>

namespace ostrel::image {

// What libvips' PNG loader reads a PNG file through: a libvips source over
// the file whose reads also feed the PNG walker (PngChunks), in the order
// libpng asks for the bytes. So the file is checked once, as it is read for
// the work: a critical chunk failing its CRC, a chunk that is not one a PNG
// may hold, or the file ending where libpng wants more (a file cut short) is
// reported to `check` as damage, whatever libvips then makes of libpng's
// failure in one of its workers; a walk that reaches the IEND chunk reports
// the data whole. A rewind (libvips reads the header, then the file again)
// starts the walk afresh; bytes read out of order are not walked.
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
