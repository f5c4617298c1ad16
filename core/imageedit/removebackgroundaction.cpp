#include "removebackgroundaction.h"

#include "image/colourfit.h"
#include "image/imageoutput.h"
#include "image/imagereadsupport.h"
#include "image/vipsruntime.h"
#include "localisation/l10n.h"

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
    if (!m_segmenter || !m_segmenter->isAvailable()) {
        return false;
    }
    if (!input.onlyKinds({ FileKind::image })) {
        return false;
    }
    for (const QUrl &url : input.urls()) {
        if (!image::ImageReadSupport::canRead(url)) {
            return false;
        }
    }
    return true;
}

image::Image RemoveBackgroundAction::cutOut(const image::Image &picture,
                                            const ForegroundSegmenter &segmenter,
                                            const foundation::CancellationToken &cancellation)
{
    const std::optional<image::Image> mask = segmenter.subjectMask(picture, cancellation);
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
        // Computed here, so a mask that cannot be applied fails as such and
        // not later as a failing writer.
        const VImage cut = colours.bandjoin(subjects)
                               .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                               .copy_memory();
        return image::Image(cut);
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
    for (qsizetype i = 0; i < count; ++i) {
        context.checkCancelled();
        const QUrl &source = input.urls()[i];
        const image::Image picture = image::ImageOutput::load(source).image;
        // Made before the name is reserved: a picture without a subject
        // leaves nothing behind.
        const image::Image cut = cutOut(picture, *m_segmenter, context.cancellation);
        const QUrl output = context.planner.outputURL(source, QStringLiteral("cutout"), QStringLiteral("png"));
        image::ImageOutput::writeOrRemove(output, [&cut](const QUrl &target) { image::writePNGFile(target, cut); });
        result.outputs.append(output);
        context.reportProgress(double(i + 1) / double(count));
    }
    return result;
}

} // namespace ostrel::imageedit
