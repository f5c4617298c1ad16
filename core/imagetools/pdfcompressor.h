#pragma once

#include "compressionlevel.h"

#include "foundation/cancellation.h"

#include <QUrl>

namespace ostrel::imagetools {

// Makes a smaller copy of one PDF with qpdf: objects packed into compressed
// object streams and every stream compressed. At the balanced and strong
// levels the page pictures (8-bit grey or RGB) are also stored as JPEG, at
// quality 0.62 or 0.55, when that makes them smaller; the strong level first
// scales pictures down to at most 150 pixels per inch of the largest page
// that shows them. The copy becomes the output only when it was written, is
// strictly smaller than the source and opens with the source's page count;
// otherwise the source is copied unchanged. Synchronous; call from a job
// thread.
class PDFCompressor final {
public:
    PDFCompressor() = delete;

    // Replaces `output` (an existing file) with the smaller copy (true) or an
    // unchanged copy of `input` (false). Throws ActionError::locked or
    // cannotRead for the input (as actions::PDFInput), cannotWrite naming
    // the output when the file system refuses, CancelledError.
    static bool compress(const QUrl &input,
                         const QUrl &output,
                         CompressionLevel level,
                         const foundation::CancellationToken &cancellation = {});
};

} // namespace ostrel::imagetools
