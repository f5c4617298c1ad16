/*
 * Lays a picture on an opaque canvas of one colour that can reach past it on every edge. Two
 * static helpers turn the option texts into a colour and a margin. resultSize() and transform()
 * share margin(), so the size promised and the size drawn agree. transform() refuses too large a
 * canvas before it starts any libvips work, then flattens the picture and embeds it.
 */
#include "addbackgroundaction.h"

#include "optionvalues.h"

#include "actions/actionerror.h"
#include "image/colourfit.h"
#include "image/colourtext.h"
#include "image/vipsruntime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel::imagetools {

using actions::ActionOptions;
using actions::OptionField;
using vips::VImage;

AddBackgroundAction::AddBackgroundAction(actions::ActionDeclaration declaration)
    : ImageTransformAction(std::move(declaration))
{
}

actions::ActionInteraction AddBackgroundAction::interaction() const
{
    const auto choice = [](const char16_t *value, const char16_t *title) {
        return actions::OptionChoice { QString::fromUtf16(value), QString::fromUtf16(title) };
    };
    // "custom" is no colour but a marker: colour() compares with this exact text to read "hex"
    // instead, so the two must change together.
    return actions::ActionInteraction::options(
        { OptionField(QStringLiteral("color"),
                      QStringLiteral("tool.background.color"),
                      OptionField::choice({ choice(u"#FFFFFF", u"color.white"),
                                            choice(u"#000000", u"color.black"),
                                            choice(u"#D9A441", u"color.gold"),
                                            choice(u"#2B5BD7", u"color.lapis"),
                                            choice(u"#2BB3A3", u"color.turquoise"),
                                            choice(u"custom", u"color.custom") }),
                      QStringLiteral("#FFFFFF")),
          OptionField(QStringLiteral("hex"),
                      QStringLiteral("color.hex"),
                      OptionField::text(QStringLiteral("color.hex.placeholder")),
                      QStringLiteral("#F5F0E6"),
                      std::pair { QStringLiteral("color"), QStringLiteral("custom") }),
          OptionField(QStringLiteral("padding"),
                      QStringLiteral("tool.background.padding"),
                      OptionField::number(0, 50, 5),
                      QStringLiteral("0")) });
}

QString AddBackgroundAction::outputSuffix(const ActionOptions &) const
{
    return QStringLiteral("background");
}

QColor AddBackgroundAction::colour(const ActionOptions &options)
{
    const QString key = options.value(QStringLiteral("color")) == u"custom" ? QStringLiteral("hex")
                                                                          : QStringLiteral("color");
    // The fallback is white for either key, not the form's own "hex" default.
    return image::colorFromHex(OptionValues::text(options, key, QStringLiteral("#FFFFFF")));
}

int AddBackgroundAction::margin(int longer, const ActionOptions &options)
{
    // Text that is not a number counts as 0, so no margin is added.
    const double fraction
        = OptionValues::number(OptionValues::text(options, QStringLiteral("padding"), QStringLiteral("0"))).value_or(0)
        / 100.0;
    // Rounds towards zero: a longer side of 1999 at 5 % gives 99.95, so m is 99.
    const double m = std::trunc(double(longer) * fraction);
    // A margin typed by hand may not make the picture larger than any
    // picture this program reads.
    const double limit = std::sqrt(double(image::VipsRuntime::maxPixels));
    // Clamped while still a double, because converting one beyond int's range is undefined.
    return int(std::clamp(m, -limit, limit));
}

QSize AddBackgroundAction::resultSize(QSize size, const ActionOptions &options) const
{
    const int m = margin(std::max(size.width(), size.height()), options);
    // A negative margin passes the clamp and shrinks the canvas: with m = -30, 100 × 40 would
    // become 40 × -20, and the floor makes it 40 × 1.
    return QSize(std::max(1, size.width() + 2 * m), std::max(1, size.height() + 2 * m));
}

image::Image AddBackgroundAction::transform(const image::Image &image, const ActionOptions &options) const
{
    const QColor c = colour(options);
    const int w = image.width();
    const int h = image.height();
    const int m = margin(std::max(w, h), options);
    const QSize canvas = resultSize(QSize(w, h), options);
    const int canvasWidth = canvas.width();
    const int canvasHeight = canvas.height();
    // Multiplied in 64 bits, as two int sides can overflow 32.
    if (qint64(canvasWidth) * canvasHeight > image::VipsRuntime::maxPixels) {
        throw actions::ActionError::failed(QStringLiteral("background"));
    }
    image::VipsRuntime::ensure();
    try {
        // Flattened before it is framed, so see-through parts and margin get the same colour and
        // the three background values suit a picture without alpha.
        const VImage flat = image::ColourFit::flatten(image.frame(0).vips(), c);
        const VImage framed = flat.embed(m,
                                         m,
                                         canvasWidth,
                                         canvasHeight,
                                         VImage::option()
                                             ->set("extend", VIPS_EXTEND_BACKGROUND)
                                             ->set("background",
                                                   std::vector<double> { double(c.red()), double(c.green()), double(c.blue()) }));
        return image::Image(framed);
    } catch (const vips::VError &) {
        image::VipsRuntime::takeError();
        throw actions::ActionError::failed(QStringLiteral("background"));
    }
}

} // namespace ostrel::imagetools
