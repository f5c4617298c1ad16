#pragma once

#include <vips/vips8>

namespace ostrel::image {

// Scaling with a high-quality kernel (Lanczos 3). Alpha is premultiplied
// while resampling, so transparent pixels lend no colour to the edges.
class Resample final {
public:
    Resample() = delete;

    // Exactly `width` × `height` pixels (each at least 1), stretched.
    static vips::VImage toSize(const vips::VImage &image, int width, int height);
    // Scaled down, keeping the aspect ratio, so the longer side is at most
    // `maxSide`; unchanged when it already fits.
    static vips::VImage fitting(const vips::VImage &image, int maxSide);
};

} // namespace ostrel::image
