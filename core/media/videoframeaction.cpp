/*
 * Takes one still from each movie, a tenth of the way in, and writes it as a PNG; the first
 * failure ends the run by exception.
 */
#include "videoframeaction.h"

#include "mediaexport.h"
#include "videoimagegenerator.h"

#include "image/image.h"
#include "image/imageoutput.h"

namespace ostrel::media {

using namespace actions;

ActionResult
VideoFrameAction::run(const ActionInput &input, const ActionOptions & /*options*/, const ActionContext &context) const
{
    ActionResult result;
    for (const QUrl &url : input.urls()) {
        context.checkCancelled();
        const MediaAsset asset = MediaExport::loadAsset(url, context.cancellation);
        QImage picture;
        {
            // The inner scope ends the generator, and with it the open movie and decoder, before
            // the PNG is written. An empty size keeps the full picture; for a 50-second movie the
            // request is for 5 seconds.
            VideoImageGenerator generator(asset, {}, context.cancellation);
            picture = generator.copyImage(0.1 * MediaExport::durationSeconds(asset));
        }
        const QUrl output = context.planner.outputURL(url, QStringLiteral("frame"), QStringLiteral("png"));
        const image::Image frame = image::Image::fromQImage(picture);
        picture = QImage(); // the copy above holds the pixels now
        const QUrl written
            = image::ImageOutput::writeOrRemove(output, [&](const QUrl &target) { image::writePNGFile(target, frame); });
        result.outputs.append(written);
    }
    return result;
}

} // namespace ostrel::media
