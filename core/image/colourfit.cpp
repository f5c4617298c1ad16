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

// sRGB, 8 or 16 bits a sample, 3 bands plus alpha when there is one, without
// a profile. A picture with an embedded profile is converted through it, as
// `vips icc_transform` does; without one (or with a damaged one) by libvips'
// own colour conversion, CMYK through its built-in CMYK profile.
VImage toSRGB(const VImage &image, bool sixteenBit)
{
    VImage out = image;
    const VipsInterpretation from = interpretationOf(out);
    bool converted = false;
    if (hasProfile(out) && (isRGB(from) || isGrey(from) || from == VIPS_INTERPRETATION_CMYK)) {
        try {
            out = out.icc_transform("srgb",
                                    VImage::option()
                                        ->set("embedded", true)
                                        ->set("depth", sixteenBit ? 16 : 8)
                                        ->set("intent", VIPS_INTENT_RELATIVE));
            converted = true;
        } catch (const vips::VError &) {
            // A damaged profile: fall back to the plain conversion below.
            vips_error_clear();
        }
    }
    if (!converted) {
        out = out.colourspace(sixteenBit ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB);
    }
    const VipsBandFormat format = sixteenBit ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
    if (out.format() != format) {
        out = out.cast(format);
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
    const VipsInterpretation interpretation = sixteenBit ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB;
    return withoutProfile(out.copy(VImage::option()->set("interpretation", interpretation)));
}

} // namespace

VImage ColourFit::toSRGB8(const VImage &image)
{
    return toSRGB(image, false);
}

VImage ColourFit::forFormat(const VImage &image, Capabilities capabilities)
{
    if (!isStorable(image)) {
        // Floating-point and other exotic samples (HDR): 8-bit sRGB.
        return toSRGB8(image);
    }
    const VipsInterpretation from = interpretationOf(image);
    const bool sixteenBit = capabilities.sixteenBit && isSixteenBit(image);
    if (from == VIPS_INTERPRETATION_CMYK) {
        if (capabilities.cmyk && image.bands() >= 4) {
            return image;
        }
        return toSRGB8(image);
    }
    const bool grey = isGrey(from) && image.bands() <= 2;
    const bool rgb = isRGB(from) && image.bands() >= 3 && image.bands() <= 4;
    if (!grey && !rgb) {
        // Lab, XYZ, extra bands and the like.
        return toSRGB8(image);
    }
    // The numbers mean what the profile says: without it they would be read
    // as sRGB. (A grey profile cannot describe RGB either.)
    if (hasProfile(image) && (!capabilities.profile || (grey && !capabilities.grey))) {
        const VImage srgb = toSRGB(image, sixteenBit);
        if (grey && capabilities.grey) {
            return srgb.colourspace(sixteenBit ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W);
        }
        return srgb;
    }
    if (grey && !capabilities.grey) {
        return image.colourspace(sixteenBit ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB);
    }
    if (isSixteenBit(image) && !capabilities.sixteenBit) {
        return image.colourspace(grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB);
    }
    return image;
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
