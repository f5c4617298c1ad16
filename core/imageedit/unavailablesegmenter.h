#pragma once

#include "foregroundsegmenter.h"

namespace ostrel::imageedit {

// The segmenter of a system without a subject-segmentation model, which is
// every Debian 12 system: none is packaged. It is never available, and
// asking it for a mask fails as unsupported input.
class UnavailableSegmenter final : public ForegroundSegmenter {
public:
    bool isAvailable() const override { return false; }
    // Throws ActionError::unsupportedInput.
    std::optional<image::Image> subjectMask(const image::Image &picture,
                                            const foundation::CancellationToken &cancellation) const override;
};

} // namespace ostrel::imageedit
