#pragma once

#include "foundation/cancellation.h"
#include "image/image.h"

#include <memory>
#include <optional>

namespace ostrel::imageedit {

// Finds the foreground subjects (people, animals, objects) of a picture. The
// platform decides whether such a service exists; without one, background
// removal is not offered. Implementations are immutable and may be used from
// several threads at once.
class ForegroundSegmenter {
public:
    virtual ~ForegroundSegmenter() = default;

    // True when this system can find subjects.
    virtual bool isAvailable() const = 0;

    // The subjects of an upright picture as a one-band 8-bit mask of the
    // picture's size: 255 inside a subject, 0 in the background, values
    // between at soft edges. None when the picture has no subject. Throws
    // ActionError for a failure of the service, CancelledError when
    // `cancellation` stopped it.
    virtual std::optional<image::Image> subjectMask(const image::Image &picture,
                                                    const foundation::CancellationToken &cancellation) const = 0;

    // The segmenter of this platform.
    static std::shared_ptr<const ForegroundSegmenter> system();

protected:
    ForegroundSegmenter() = default;
    ForegroundSegmenter(const ForegroundSegmenter &) = default;
    ForegroundSegmenter &operator=(const ForegroundSegmenter &) = default;
};

} // namespace ostrel::imageedit
