/*
 * Scales libvips pictures to an exact size or down to a longest side: fitting works out a size
 * that keeps the proportions and hands it to toSize, which resamples. The result keeps the input's
 * band format, and a picture that already has the wanted size comes back as it is.
 */
#include "resample.h"

#include <algorithm>
#include <cmath>

namespace ostrel::image {

using vips::VImage;

VImage Resample::toSize(const VImage &image, int width, int height, Kernel kernel)
{
    width = std::max(1, width);
    height = std::max(1, height);
    if (image.width() == width && image.height() == height) {
        return image;
    }
    const VipsBandFormat format = image.format();
    const bool alpha = image.has_alpha();
    VImage in = alpha ? image.premultiply() : image;
    const double hscale = double(width) / image.width();
    const double vscale = double(height) / image.height();
    VImage out = in.resize(hscale,
                           VImage::option()->set("vscale", vscale)->set(
                               "kernel", kernel == Kernel::linear ? VIPS_KERNEL_LINEAR : VIPS_KERNEL_LANCZOS3));
    if (alpha) {
        out = out.unpremultiply();
    }
    // Premultiplying makes the bands float, so an 8-bit picture with alpha has to be cast back.
    if (out.format() != format) {
        out = out.cast(format);
    }
    // Rounding inside resize may leave a pixel more or less.
    if (out.width() != width || out.height() != height) {
        out = out.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
    }
    return out;
}

VImage Resample::fitting(const VImage &image, int maxSide)
{
    const int longer = std::max(image.width(), image.height());
    if (maxSide <= 0 || longer <= maxSide) {
        return image;
    }
    const double scale = double(maxSide) / longer;
    // A 4000 × 10 picture with maxSide 100 has scale 0.025: its height rounds from 0.25 to 0, and
    // max lifts it to 1.
    const int width = std::max(1, int(std::lround(image.width() * scale)));
    const int height = std::max(1, int(std::lround(image.height() * scale)));
    return toSize(image, width, height);
}

} // namespace ostrel::image
