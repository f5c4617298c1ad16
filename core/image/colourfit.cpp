#include "colourfit.h"

namespace ostrel::image {

using vips::VImage;

namespace {

bool hasProfile(const VImage &image)
{
    return vips_image_get_typeof(image.get_image(), VIPS_META_ICC_NAME) != 0;
}

VImage withoutProfile(const VImage &image)
{
    if (!hasProfile(image)) {
        return image;
    }
    VImage copy = image.copy();
    copy.remove(VIPS_META_ICC_NAME);
    return copy;
}

bool isSixteenBit(const VImage &image)
{
    return image.format() == VIPS_FORMAT_USHORT;
}

bool isStorable(const VImage &image)
{
    return image.format() == VIPS_FORMAT_UCHAR || image.format() == VIPS_FORMAT_USHORT;
}

// The number of colour bands (alpha excluded) the interpretation implies.
VipsInterpretation interpretationOf(const VImage &image)
{
    return image.guess_interpretation();
}

bool isGrey(VipsInterpretation interpretation)
{
    return interpretation == VIPS_INTERPRETATION_B_W || interpretation == VIPS_INTERPRETATION_GREY16;
}

bool isRGB(VipsInterpretation interpretation)
{
    return interpretation == VIPS_INTERPRETATION_sRGB || interpretation == VIPS_INTERPRETATION_RGB
        || interpretation == VIPS_INTERPRETATION_RGB16;
}

// sRGB (or 16-bit RGB) by libvips' own colour conversion: CMYK goes through
// the embedded profile when there is one, else libvips' built-in CMYK
// profile.
VImage toRGB(const VImage &image, bool sixteenBit)
{
    const VipsInterpretation from = interpretationOf(image);
    VImage out = image.colourspace(sixteenBit ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB);
    if (from == VIPS_INTERPRETATION_CMYK) {
        // The CMYK profile describes samples that no longer exist.
        out = withoutProfile(out);
    }
    return out;
}

} // namespace

VImage ColourFit::toSRGB8(const VImage &image)
{
    VImage out = image;
    const VipsInterpretation from = interpretationOf(out);
    bool converted = false;
    if (hasProfile(out) && (isRGB(from) || isGrey(from) || from == VIPS_INTERPRETATION_CMYK)) {
        try {
            out = out.icc_transform("srgb",
                                    VImage::option()
                                        ->set("embedded", true)
                                        ->set("depth", 8)
                                        ->set("intent", VIPS_INTENT_RELATIVE));
            converted = true;
        } catch (const vips::VError &) {
            // A damaged profile: fall back to the plain conversion below.
            vips_error_clear();
        }
    }
    if (!converted) {
        out = out.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    if (out.format() != VIPS_FORMAT_UCHAR) {
        out = out.cast(VIPS_FORMAT_UCHAR);
    }
    // Keep three colour bands and, when present, one alpha band.
    const bool alpha = out.bands() == 2 || out.bands() >= 4;
    if (out.bands() == 1 || out.bands() == 2) {
        VImage grey = out.extract_band(0);
        // (bandjoin of a list is static: it joins the list alone.)
        VImage rgb = VImage::bandjoin({ grey, grey, grey });
        out = alpha ? rgb.bandjoin(out.extract_band(1)) : rgb;
    } else if (out.bands() > 4) {
        out = out.extract_band(0, VImage::option()->set("n", 4));
    }
    out = withoutProfile(out.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)));
    return out;
}

VImage ColourFit::forFormat(const VImage &image, Capabilities capabilities)
{
    VImage out = image;
    const VipsInterpretation from = interpretationOf(out);
    if (!isStorable(out)) {
        // Floating-point and other exotic samples (HDR): 8-bit sRGB.
        return toSRGB8(out);
    }
    if (from == VIPS_INTERPRETATION_CMYK) {
        if (capabilities.cmyk && out.bands() >= 4) {
            return out;
        }
        return toRGB(out, false);
    }
    if (isGrey(from) && out.bands() <= 2) {
        if (!capabilities.grey) {
            return toRGB(out, capabilities.sixteenBit && isSixteenBit(out));
        }
        if (isSixteenBit(out) && !capabilities.sixteenBit) {
            return out.colourspace(VIPS_INTERPRETATION_B_W);
        }
        return out;
    }
    if (isRGB(from) && out.bands() >= 3 && out.bands() <= 4) {
        if (isSixteenBit(out) && !capabilities.sixteenBit) {
            return out.colourspace(VIPS_INTERPRETATION_sRGB);
        }
        return out;
    }
    // Lab, XYZ, extra bands and the like.
    return toSRGB8(out);
}

VImage ColourFit::flatten(const VImage &image, const QColor &colour)
{
    VImage rgb = toSRGB8(image);
    if (rgb.bands() < 4) {
        return rgb;
    }
    const QColor c = colour.toRgb();
    return rgb.flatten(VImage::option()->set(
        "background", std::vector<double> { double(c.red()), double(c.green()), double(c.blue()) }));
}

} // namespace ostrel::image
