#pragma once

#include <QColor>

#include <vips/vips8>

namespace ostrel::image {

// Fits pixels to what consumes them: a file format or a drawing. The one
// place that changes colour spaces and sample depths, so every writer makes
// the same choices. Pure functions over lazy libvips images: nothing is
// computed until the result's pixels are read.
class ColourFit final {
public:
    ColourFit() = delete;

    // What a file format can hold besides 8-bit RGB with or without alpha.
    struct Capabilities {
        bool cmyk = false;
        bool grey = true;
        bool sixteenBit = false;
        // The writer embeds the picture's colour profile.
        bool profile = true;
    };

    // The picture in a form the format holds: colours are left alone where
    // the format can keep them with their profile; CMYK, Lab and other
    // spaces become sRGB, 16-bit samples become 8-bit, grey becomes RGB, each
    // only when the format cannot hold it. Whatever becomes sRGB, and
    // whatever carries a profile the format cannot keep, is converted through
    // its embedded profile, as a reader of the file without a profile takes
    // its numbers for sRGB. Alpha is kept.
    static vips::VImage forFormat(const vips::VImage &image, Capabilities capabilities);

    // 8-bit sRGB, 3 bands, plus a straight (not premultiplied) alpha band
    // when the picture has one. An embedded profile is applied, so colours
    // look the same; the result carries no profile.
    static vips::VImage toSRGB8(const vips::VImage &image);

    // `image` composited onto an opaque colour: 8-bit sRGB, 3 bands.
    static vips::VImage flatten(const vips::VImage &image, const QColor &colour);
};

} // namespace ostrel::image
