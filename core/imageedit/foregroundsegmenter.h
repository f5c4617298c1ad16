#pragma once

#include "foundation/cancellation.h"
#include "image/image.h"

#include <QSize>

#include <memory>
#include <optional>

namespace ostrel::imageedit {

// Finds the foreground subjects (people, animals, objects) of a picture. The
// system decides whether such a service exists; without one, background
// removal is not offered. Implementations may be used from several threads
// at once.
class ForegroundSegmenter {
public:
    virtual ~ForegroundSegmenter() = default;

    // True when this system can find subjects. Cheap: asked on every drag.
    virtual bool isAvailable() const = 0;

    // The longer side of the picture the segmenter looks at: callers hand it
    // the picture scaled down so its longer side is at most this (never
    // enlarged). 0 when it wants the picture at its own size.
    virtual int workingSide() const { return 0; }

    // The subjects of an upright picture of `size` pixels, seen through
    // `proxy` (that picture, scaled down to workingSide), as a one-band 8-bit
    // mask of `size`: 255 inside a subject, 0 in the background, values
    // between at soft edges. None when the picture has no subject. Throws
    // ActionError for a failure of the service, CancelledError when
    // `cancellation` stopped it.
    virtual std::optional<image::Image>
    subjectMask(const image::Image &proxy, QSize size, const foundation::CancellationToken &cancellation) const = 0;

    // The segmenter of this system, made on first use; one for the process.
    static std::shared_ptr<const ForegroundSegmenter> system();

protected:
    ForegroundSegmenter() = default;
    ForegroundSegmenter(const ForegroundSegmenter &) = default;
    ForegroundSegmenter &operator=(const ForegroundSegmenter &) = default;
};

} // namespace ostrel::imageedit
