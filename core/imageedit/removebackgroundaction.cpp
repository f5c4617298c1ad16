#include "removebackgroundaction.h"

#include "foundation/task.h"
#include "image/colourfit.h"
#include "image/imageiokit.h"
#include "image/imageoutput.h"
#include "image/imagereadsupport.h"
#include "image/orderedbatch.h"
#include "image/resample.h"
#include "image/vipsruntime.h"
#include "localisation/l10n.h"

#include <QThreadPool>

#include <algorithm>

namespace ostrel::imageedit {

using actions::ActionError;
using actions::FileKind;
using vips::VImage;

RemoveBackgroundAction::RemoveBackgroundAction(actions::ActionDeclaration declaration,
                                               std::shared_ptr<const ForegroundSegmenter> segmenter)
    : DeclaredAction(std::move(declaration))
    , m_segmenter(std::move(segmenter))
{ }

bool RemoveBackgroundAction::accepts(const actions::ActionInput &input) const
{
    if (!input.onlyKinds({ FileKind::image })) {
        return false;
    }
    if (!m_segmenter || !m_segmenter->isAvailable()) {
        return false;
    }
    for (const QUrl &url : input.urls()) {
        if (!image::ImageReadSupport::canRead(url)) {
            return false;
        }
    }
    return true;
}

namespace {

// The picture as the segmenter looks at it: decoded afresh from the file,
// upright, at a fraction of its size where the format allows (JPEG), so a
// pass never costs more than its working size. Its pixels are read here,
// so a file whose pixels are damaged fails as unreadable, naming it, before
// the pass.
image::Image proxyOf(const QUrl &source, int side)
{
    try {
        const image::ImageSource opened = image::ImageIOKit::source(source);
        const image::Image proxy = image::ImageIOKit::image(opened, 0, side, side <= 0);
        const image::Image read(proxy.vips().copy_memory());
        opened.throwIfDamaged();
        return read;
    } catch (const ActionError &) {
        throw ActionError::cannotRead(source.fileName());
    } catch (const vips::VError &) {
        image::VipsRuntime::takeError();
        throw ActionError::cannotRead(source.fileName());
    }
}

} // namespace

image::Image RemoveBackgroundAction::cutOut(const image::Image &picture,
                                            const ForegroundSegmenter &segmenter,
                                            const foundation::CancellationToken &cancellation)
{
    image::VipsRuntime::ensure();
    image::Image proxy;
    try {
        proxy = image::Image(image::Resample::fitting(picture.frame(0).vips(), segmenter.workingSide()));
    } catch (const vips::VError &) {
        image::VipsRuntime::fail(cancellation, ActionError::failed(QStringLiteral("mask")));
    }
    return cutOut(picture, proxy, segmenter, cancellation);
}

image::Image RemoveBackgroundAction::cutOut(const image::Image &picture,
                                            const image::Image &proxy,
                                            const ForegroundSegmenter &segmenter,
                                            const foundation::CancellationToken &cancellation)
{
    const QSize size(picture.width(), picture.height());
    const std::optional<image::Image> mask = segmenter.subjectMask(proxy, size, cancellation);
    if (!mask) {
        throw ActionError::failed(localisation::L10n::text(u"tool.removeBackground.none"));
    }
    if (mask->isNull() || mask->width() != picture.width() || mask->height() != picture.height()) {
        throw ActionError::failed(QStringLiteral("mask"));
    }
    image::VipsRuntime::ensure();
    try {
        const VImage rgb = image::ColourFit::toSRGB8(picture.frame(0).vips());
        VImage subjects = mask->frame(0).vips().extract_band(0).cast(VIPS_FORMAT_UCHAR);
        VImage colours = rgb;
        if (rgb.bands() == 4) {
            colours = rgb.extract_band(0, VImage::option()->set("n", 3));
            // Transparent stays transparent: the mask only takes away.
            subjects = (rgb.extract_band(3).cast(VIPS_FORMAT_FLOAT) * subjects.cast(VIPS_FORMAT_FLOAT) / 255.0)
                           .cast(VIPS_FORMAT_UCHAR);
        }
        return image::Image(
            colours.bandjoin(subjects).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)));
    } catch (const vips::VError &) {
        image::VipsRuntime::fail(cancellation, ActionError::failed(QStringLiteral("mask")));
    }
}

actions::ActionResult RemoveBackgroundAction::run(const actions::ActionInput &input,
                                                  const actions::ActionOptions &,
                                                  const actions::ActionContext &context) const
{
    if (!m_segmenter || !m_segmenter->isAvailable()) {
        throw ActionError::unsupportedInput();
    }
    actions::ActionResult result;
    const qsizetype count = input.urls().size();
    // The passes run here, one file after another (the network takes one at
    // a time anyway); writing a cut-out (PNG compression, on one core) goes
    // on while the next file's pass runs. A few writers keep up with the
    // network; the first failure in input order still ends the run, earlier
    // outputs staying, and a file after a failing one is never read.
    const int writers = std::clamp(foundation::cpuPool().maxThreadCount() / 2, 1, 3);
    image::OrderedBatch batch(context.cancellation, writers);
    for (qsizetype i = 0; i < count; ++i) {
        context.checkCancelled();
        const QUrl source = input.urls()[i];
        image::Image cut;
        QUrl output;
        try {
            const image::Image picture = image::ImageOutput::load(source).image;
            // Made before the name is reserved: a picture without a subject
            // leaves nothing behind.
            cut = cutOut(picture, proxyOf(source, m_segmenter->workingSide()), *m_segmenter, context.cancellation);
            output = context.planner.outputURL(source, QStringLiteral("cutout"), QStringLiteral("png"));
        } catch (...) {
            batch.fail(std::current_exception());
        }
        batch.add({ [source, output, cut](const foundation::CancellationToken &) {
                       try {
                           image::ImageOutput::writeOrRemove(
                               output, [&cut](const QUrl &target) { image::writePNGFile(target, cut); });
                       } catch (...) {
                           // The source's pixels are decoded as the cut-out is written.
                           const std::exception_ptr error
                               = image::ImageOutput::sourceAwareError(source, std::current_exception());
                           const std::optional<ActionError> failure = actions::actionErrorOf(error);
                           if (failure && failure->errorCase() == ActionError::Case::cannotRead) {
                               throw ActionError::cannotRead(source.fileName());
                           }
                           std::rethrow_exception(error);
                       }
                   },
                    [&result, &context, output, i, count] {
                        result.outputs.append(context.planner.writtenAs(output));
                        context.reportProgress(double(i + 1) / double(count));
                    },
                    [&context, output] { context.planner.discard(output); } });
    }
    batch.finish();
    return result;
}

} // namespace ostrel::imageedit
