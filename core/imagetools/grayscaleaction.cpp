/*
 * Makes a picture black and white by collapsing 8-bit sRGB to one luma band, stretching its
 * contrast and repeating that band as red, green and blue.
 */
#include "grayscaleaction.h"

#include "actions/actionerror.h"
#include "image/colourfit.h"
#include "image/vipsruntime.h"

namespace ostrel::imagetools {

using vips::VImage;

namespace {

constexpr double kContrast = 1.05;

} // namespace

GrayscaleAction::GrayscaleAction(actions::ActionDeclaration declaration)
    : ImageTransformAction(std::move(declaration))
{
}

QString GrayscaleAction::outputSuffix(const actions::ActionOptions &) const
{
    return QStringLiteral("bw");
}

image::Image GrayscaleAction::transform(const image::Image &image, const actions::ActionOptions &) const
{
    image::VipsRuntime::ensure();
    try {
        const VImage rgba = image::ColourFit::toSRGB8(image.frame(0).vips());
        const VImage rgb = rgba.extract_band(0, VImage::option()->set("n", 3));
        // The weights add up to 1, so white stays at 255 and no grey shifts before the contrast
        // step.
        const VImage luma = rgb.recomb(VImage::new_matrixv(3, 1, 0.2125, 0.7154, 0.0721));
        // (v - 0.5) × c + 0.5 on values from 0 to 1, written for 0 to 255
        // (and rounded: the cast cuts toward zero and clips).
        const VImage contrasted = luma.linear(kContrast, 127.5 * (1.0 - kContrast) + 0.5);
        // A luma of 200 becomes 210 - 5.875 = 204.125 and is cut to 204; 0 would be negative and
        // clips to 0.
        const VImage level = contrasted.cast(VIPS_FORMAT_UCHAR);
        VImage grey = VImage::bandjoin({ level, level, level });
        // Alpha comes from the unchanged rgba, so contrast does not touch it.
        if (rgba.bands() == 4) {
            grey = grey.bandjoin(rgba.extract_band(3));
        }
        return image::Image(grey.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)));
    } catch (const vips::VError &) {
        image::VipsRuntime::takeError();
        throw actions::ActionError::failed(QStringLiteral("grayscale"));
    }
}

} // namespace ostrel::imagetools
