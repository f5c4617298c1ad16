#pragma once

#include <vips/vips8>

namespace ostrel::image {

// Scaling, with a high-quality kernel (Lanczos 3) unless told otherwise.
// Alpha is premultiplied while resampling, so transparent pixels lend no
// colour to the edges.
class Resample final {
public:
    Resample() = delete;

    // Lanczos 3 for pictures; linear for soft masks, whose values must not
    // ring past their ends.
    enum class Kernel { lanczos3, linear };

    // Exactly `width` × `height` pixels (each at least 1), stretched.
    static vips::VImage toSize(const vips::VImage &image, int width, int height, Kernel kernel = Kernel::lanczos3);
    // Scaled down, keeping the aspect ratio, so the longer side is at most
    // `maxSide`; unchanged when it already fits.
    static vips::VImage fitting(const vips::VImage &image, int maxSide);
};

} // namespace ostrel::image
