/*
 * Turns a list of pictures into one looping GIF. The chosen option texts are read as a delay and a
 * size, an output name is planned from the first picture, and the frames are written through a
 * write-or-remove step. The first picture, scaled to the chosen size, fixes the canvas; each
 * picture is then fitted onto a white canvas of that size and kept in memory until the encoder
 * takes the whole list. Decoding errors are reported against the picture, encoding errors against
 * the output.
 */
#include "makegifaction.h"

#include "optionvalues.h"

#include "actions/actionerror.h"
#include "image/colourfit.h"
#include "image/imageiokit.h"
#include "image/imageoutput.h"
#include "image/imagereadsupport.h"
#include "image/imagewriter.h"
#include "image/resample.h"
#include "image/vipsruntime.h"
#include "foundation/localpath.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace ostrel::imagetools {

using actions::ActionError;
using actions::OptionField;
using image::Image;
using image::ImageIOKit;
using vips::VImage;

namespace {

// Used when an option text is present but unreadable. They repeat the "0.5" and "800" preselected
// in the form, so keep the two in step.
constexpr double kDefaultDelay = 0.5;
constexpr int kDefaultSize = 800;
const QString kGIF = QStringLiteral("com.compuserve.gif");

QString fileName(const QUrl &url)
{
    return QFileInfo(foundation::LocalPath::ofUrl(url)).fileName();
}

// `picture` fitted into a white frame × frame canvas, scaled (up or down) by
// the smaller ratio and centred; 8-bit sRGB, opaque, held in memory so the
// picture's file and decoder are released at once.
VImage framed(const Image &picture, QSize frame)
{
    // The smaller ratio keeps both sides within the canvas. A 400 × 400 picture in an 800 × 600
    // frame gets min(2, 1.5) = 1.5, becomes 600 × 600 and sits at x = 100, y = 0.
    const double scale
        = std::min(double(frame.width()) / picture.width(), double(frame.height()) / picture.height());
    // A very thin picture could round to nothing: 800 × 1 in a 200 × 200 frame scales by 0.25, and
    // its height of 0.25 rounds to 0. The lower bound keeps one pixel.
    const int w = std::clamp(int(std::lround(picture.width() * scale)), 1, frame.width());
    const int h = std::clamp(int(std::lround(picture.height() * scale)), 1, frame.height());
    // Only the first frame of an animated or multi-page picture is used. Transparent parts turn
    // white, matching the border added below.
    VImage pixels = image::ColourFit::flatten(picture.frame(0).vips(), Qt::white);
    if (w != pixels.width() || h != pixels.height()) {
        pixels = image::Resample::toSize(pixels, w, h);
    }
    const int x = int(std::lround((frame.width() - picture.width() * scale) * 0.5));
    const int y = int(std::lround((frame.height() - picture.height() * scale) * 0.5));
    // The offsets are bounded so that the picture lies wholly inside the canvas however the sizes
    // above were rounded.
    pixels = pixels.embed(std::clamp(x, 0, frame.width() - w),
                          std::clamp(y, 0, frame.height() - h),
                          frame.width(),
                          frame.height(),
                          VImage::option()
                              ->set("extend", VIPS_EXTEND_BACKGROUND)
                              ->set("background", std::vector<double> { 255, 255, 255 }));
    // libvips computes lazily, so this is where the pixels are really decoded and where a damaged
    // picture throws the VError that writeGIF catches.
    return pixels.copy_memory();
}

} // namespace

MakeGIFAction::MakeGIFAction(actions::ActionDeclaration declaration)
    : DeclaredAction(std::move(declaration))
{
}

actions::ActionInteraction MakeGIFAction::interaction() const
{
    const auto choice = [](const char16_t *value, const char16_t *title) {
        return actions::OptionChoice { QString::fromUtf16(value), QString::fromUtf16(title) };
    };
    // The first text of each choice is what run parses: a delay must be readable by
    // OptionValues::number, a size by OptionValues::wholeNumber.
    return actions::ActionInteraction::options(
        { OptionField(QStringLiteral("delay"),
                      QStringLiteral("tool.makeGIF.delay"),
                      OptionField::choice({ choice(u"0.2", u"tool.makeGIF.fast"),
                                            choice(u"0.5", u"tool.makeGIF.normal"),
                                            choice(u"1.0", u"tool.makeGIF.slow") }),
                      QStringLiteral("0.5")),
          OptionField(QStringLiteral("size"),
                      QStringLiteral("tool.makeGIF.size"),
                      OptionField::choice({ choice(u"480", u"tool.makeGIF.small"),
                                            choice(u"800", u"tool.makeGIF.medium"),
                                            choice(u"1200", u"tool.makeGIF.large") }),
                      QStringLiteral("800")) });
}

bool MakeGIFAction::accepts(const actions::ActionInput &input) const
{
    if (input.urls().size() < 2 || !input.allKinds({ actions::FileKind::image })) {
        return false;
    }
    return std::all_of(input.urls().cbegin(), input.urls().cend(), [](const QUrl &url) {
        return image::ImageReadSupport::canRead(url);
    });
}

actions::ActionResult MakeGIFAction::run(const actions::ActionInput &input,
                                         const actions::ActionOptions &options,
                                         const actions::ActionContext &context) const
{
    // There are two fallbacks: the text "0.5" when the option is absent, and the constant when its
    // text is no number. The size below is read in the same way.
    const double delay
        = OptionValues::number(OptionValues::text(options, QStringLiteral("delay"), QStringLiteral("0.5")))
              .value_or(kDefaultDelay);
    const int size = OptionValues::wholeNumber(OptionValues::text(options, QStringLiteral("size"), QStringLiteral("800")))
                         .value_or(kDefaultSize);
    const QUrl first = input.urls().front();
    const QUrl output = context.planner.outputURL(first, QStringLiteral("animated"), QStringLiteral("gif"));
    const QUrl written = image::ImageOutput::writeOrRemove(
        output, [&](const QUrl &target) { writeGIF(target, input.urls(), first, size, context, delay); });
    return { { written }, std::nullopt, {} };
}

void MakeGIFAction::writeGIF(const QUrl &output,
                             const QList<QUrl> &inputs,
                             const QUrl &first,
                             int size,
                             const actions::ActionContext &context,
                             double delay)
{
    // Asked before any picture is opened, so a missing encoder is reported without decoding the
    // whole list first.
    if (!image::ImageWriter::canWrite(kGIF)) {
        throw ActionError::encoderUnavailable(QStringLiteral("GIF"));
    }
    // Decoded here only for its dimensions; the loop opens the same picture again as an ordinary
    // frame.
    const Image opening = ImageIOKit::image(ImageIOKit::source(first), 0, size, false);
    const QSize frame(std::max(1, opening.width()), std::max(1, opening.height()));
    // Delays are whole milliseconds; GIF keeps hundredths of a second.
    const double milliseconds = std::clamp(delay * 1000.0, 0.0, 655350.0);

    // All the frames stay in memory until the write below, so memory grows with the number of
    // pictures: an 800 × 600 RGB frame takes about 1.4 MB.
    QList<image::ImageFrame> frames;
    const qsizetype count = inputs.size();
    for (qsizetype i = 0; i < count; ++i) {
        context.checkCancelled();
        const image::ImageSource source = ImageIOKit::source(inputs[i]);
        const Image picture = ImageIOKit::image(source, 0, size, false);
        try {
            image::ImageProperties properties;
            // A delay of 0.2 s becomes 200 ms, or 20 hundredths. The upper bound of 655350 ms is
            // 65535 hundredths, the most that GIF's 16-bit delay field holds.
            properties.frameDelayMilliseconds = int(std::lround(milliseconds));
            frames.append({ Image(framed(picture, frame)), properties });
        } catch (const vips::VError &) {
            // Pixels that do not decode: the picture is damaged.
            image::VipsRuntime::takeError();
            throw ActionError::cannotRead(fileName(inputs[i]));
        }
        // The frame was decoded just now.
        source.throwIfDamaged();
        // With four pictures this reports 0.25, 0.5, 0.75 and 1.0, so progress is already full
        // when the encoding starts.
        context.reportProgress(double(i + 1) / double(count));
    }
    image::DestinationProperties destination;
    // A count of 0 means that the animation repeats without end.
    destination.gifLoopCount = 0;
    try {
        ImageIOKit::write(frames, output, kGIF, destination, context.cancellation);
    } catch (const ActionError &error) {
        // GIF support was confirmed at the start, so this error now concerns the output and is
        // reported as a failed write naming that file. Other errors pass through unchanged.
        if (error.errorCase() == ActionError::Case::encoderUnavailable) {
            throw ActionError::cannotWrite(fileName(output));
        }
        throw;
    }
}

} // namespace ostrel::imagetools
