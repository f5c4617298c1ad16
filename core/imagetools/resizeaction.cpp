/*
 * Turns the "size" and "custom" options into a pixel size and redraws the picture at it. Both
 * transform and resultSize take that size from targetSize, so a size told beforehand and the
 * picture made later agree. A value ending in "%" scales directly and may enlarge; other values go
 * through longEdge, which only shrinks. The option strings listed in interaction are the same ones
 * that sizeOption, longEdge, targetSize and outputSuffix parse, so a new form of value has to be
 * taught to them too.
 */
#include "resizeaction.h"

#include "optionvalues.h"

#include "actions/actionerror.h"
#include "image/imageiokit.h"
#include "image/vipsruntime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel::imagetools {

using actions::ActionOptions;
using actions::OptionField;

namespace {

constexpr int kDefaultLongEdge = 1024;
constexpr double kDefaultCustom = 1600;

// The fallback repeats the default of the "size" field in interaction; keep the two alike.
QString sizeOption(const ActionOptions &options)
{
    return OptionValues::text(options, QStringLiteral("size"), QStringLiteral("50%"));
}

// Rounded half away from zero, at least 1, within int's range.
int side(double value)
{
    const double rounded = std::round(value);
    // Written as a negated comparison so that NaN, which fails every comparison, also ends as 1.
    if (!(rounded >= 1)) {
        return 1;
    }
    // Compared as doubles before the conversion, because converting a double beyond int's range is
    // undefined.
    return rounded >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(rounded);
}

} // namespace

ResizeAction::ResizeAction(actions::ActionDeclaration declaration)
    : ImageTransformAction(std::move(declaration))
{
}

actions::ActionInteraction ResizeAction::interaction() const
{
    const auto choice = [](const char16_t *value, const char16_t *title) {
        return actions::OptionChoice { QString::fromUtf16(value), QString::fromUtf16(title) };
    };
    return actions::ActionInteraction::options(
        { OptionField(QStringLiteral("size"),
                      QStringLiteral("tool.resize.size"),
                      OptionField::choice({ choice(u"50%", u"tool.resize.half"),
                                            choice(u"25%", u"tool.resize.quarter"),
                                            choice(u"75%", u"tool.resize.threeQuarters"),
                                            choice(u"long:3840", u"tool.resize.3840"),
                                            choice(u"long:2048", u"tool.resize.2048"),
                                            choice(u"long:1280", u"tool.resize.1280"),
                                            choice(u"long:1024", u"tool.resize.1024"),
                                            choice(u"long:512", u"tool.resize.512"),
                                            choice(u"custom", u"tool.resize.custom") }),
                      QStringLiteral("50%")),
          OptionField(QStringLiteral("custom"),
                      QStringLiteral("tool.resize.customLong"),
                      OptionField::number(16, 16000, 16),
                      QStringLiteral("1600"),
                      std::pair { QStringLiteral("size"), QStringLiteral("custom") }) });
}

std::optional<int> ResizeAction::longEdge(const ActionOptions &options)
{
    const QString size = sizeOption(options);
    if (size == u"custom") {
        // A number typed outside the field's 16 to 16000 is not refused here: 0 gives a long edge
        // of 0, and targetSize then makes both sides 1.
        const double custom = OptionValues::number(options.value(QStringLiteral("custom"))).value_or(kDefaultCustom);
        const double whole = std::trunc(custom);
        return int(std::clamp(whole, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
    }
    if (size.startsWith(u"long:")) {
        // Skips the five characters of "long:".
        return OptionValues::wholeNumber(size.mid(5));
    }
    return std::nullopt;
}

QSize ResizeAction::targetSize(QSize size, const ActionOptions &options)
{
    const double w = size.width();
    const double h = size.height();
    const QString s = sizeOption(options);
    if (s.endsWith(u'%')) {
        // A 1001 x 667 picture at "50%" gives 500.5 and 333.5, rounded to 501 x 334. An unreadable
        // percentage falls through and is treated as a long edge of 1024.
        if (const auto percent = OptionValues::number(s.chopped(1))) {
            return QSize(side(w * *percent / 100.0), side(h * *percent / 100.0));
        }
    }
    // The floor of 1 keeps the division below defined for an empty size.
    const double longer = std::max(1.0, std::max(w, h));
    const auto edge = longEdge(options);
    // For "long:1024", 4000 x 3000 gives 0.256 and so 1024 x 768.
    const double factor = double(edge.value_or(kDefaultLongEdge)) / longer;
    if (factor >= 1.0) {
        return size;
    }
    return QSize(side(w * factor), side(h * factor));
}

QString ResizeAction::outputSuffix(const ActionOptions &options) const
{
    const QString s = sizeOption(options);
    if (s.endsWith(u'%')) {
        return s.chopped(1) + QStringLiteral("pct");
    }
    // Names the edge asked for, even when the picture was already smaller and kept its size.
    return QString::number(longEdge(options).value_or(0)) + QStringLiteral("px");
}

QSize ResizeAction::resultSize(QSize size, const ActionOptions &options) const
{
    return targetSize(size, options);
}

image::Image ResizeAction::transform(const image::Image &image, const ActionOptions &options) const
{
    const QSize target = targetSize(QSize(image.width(), image.height()), options);
    // A percentage typed by hand may ask for more pixels than any picture
    // this program reads.
    if (qint64(target.width()) * target.height() > image::VipsRuntime::maxPixels) {
        throw actions::ActionError::failed(QStringLiteral("resize"));
    }
    const auto redrawn = image::ImageIOKit::redraw(image, image.hasAlpha(), target.width(), target.height());
    if (!redrawn) {
        throw actions::ActionError::failed(QStringLiteral("resize"));
    }
    return *redrawn;
}

} // namespace ostrel::imagetools
