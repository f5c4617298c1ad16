/*
 * Turns or mirrors the first frame of a picture, as the "turn" option says. The option is read
 * through turnOption by both transform and outputSuffix, so the file name and the pixels follow
 * the same value, clockwise when none is given. The picture is first brought to 8-bit sRGB, then
 * exactly one libvips operation, or none, is applied.
 */
#include "rotateaction.h"

#include "optionvalues.h"

#include "actions/actionerror.h"
#include "image/colourfit.h"
#include "image/vipsruntime.h"

namespace ostrel::imagetools {

using actions::ActionOptions;
using actions::OptionField;
using vips::VImage;

namespace {

// The fallback "cw" matches the default of the field in interaction.
QString turnOption(const ActionOptions &options)
{
    return OptionValues::text(options, QStringLiteral("turn"), QStringLiteral("cw"));
}

} // namespace

RotateAction::RotateAction(actions::ActionDeclaration declaration)
    : ImageTransformAction(std::move(declaration))
{
}

actions::ActionInteraction RotateAction::interaction() const
{
    const auto choice = [](const char16_t *value, const char16_t *title) {
        return actions::OptionChoice { QString::fromUtf16(value), QString::fromUtf16(title) };
    };
    return actions::ActionInteraction::options({ OptionField(QStringLiteral("turn"),
                                                             QStringLiteral("tool.rotate.how"),
                                                             OptionField::choice({ choice(u"cw", u"tool.rotate.cw"),
                                                                                   choice(u"ccw", u"tool.rotate.ccw"),
                                                                                   choice(u"180", u"tool.rotate.180"),
                                                                                   choice(u"flipH", u"tool.rotate.flipH"),
                                                                                   choice(u"flipV", u"tool.rotate.flipV") }),
                                                             QStringLiteral("cw")) });
}

QString RotateAction::outputSuffix(const ActionOptions &options) const
{
    const QString turn = turnOption(options);
    // An unknown value is named "rotated" as well, though transform leaves its picture unturned.
    return turn == u"flipH" || turn == u"flipV" ? QStringLiteral("flipped") : QStringLiteral("rotated");
}

image::Image RotateAction::transform(const image::Image &image, const ActionOptions &options) const
{
    const QString turn = turnOption(options);
    image::VipsRuntime::ensure();
    try {
        // Only frame 0 is read, so further frames of a picture do not reach the result.
        const VImage picture = image::ColourFit::toSRGB8(image.frame(0).vips());
        if (turn == u"cw") {
            // Quarter turns swap the sides: 400 x 300 becomes 300 x 400. The half turn and the
            // mirrors keep them.
            return image::Image(picture.rot90());
        }
        if (turn == u"ccw") {
            return image::Image(picture.rot270());
        }
        if (turn == u"180") {
            return image::Image(picture.rot180());
        }
        if (turn == u"flipH") {
            return image::Image(picture.fliphor());
        }
        if (turn == u"flipV") {
            return image::Image(picture.flipver());
        }
        // Even without a turn the result is the converted picture, not the input's own pixels.
        return image::Image(picture);
    } catch (const vips::VError &) {
        // Callers see a libvips failure from this block only as an ActionError; the VError goes no
        // further.
        image::VipsRuntime::takeError();
        throw actions::ActionError::failed(QStringLiteral("rotate"));
    }
}

} // namespace ostrel::imagetools
