#include "imagetransformaction.h"

#include "imageoutput.h"
#include "imagereadsupport.h"
#include "memorybudget.h"
#include "picturebatch.h"
#include "picturecharge.h"

#include "actions/actionerror.h"

#include "foundation/task.h"
#include "foundation/localpath.h"

#include <QThreadPool>

#include <algorithm>

namespace ostrel::image {

bool ImageTransformAction::accepts(const actions::ActionInput &input) const
{
    if (!input.onlyKinds({ actions::FileKind::image })) {
        return false;
    }
    for (const QUrl &url : input.urls()) {
        if (!ImageReadSupport::canRead(url)) {
            return false;
        }
    }
    return true;
}

actions::ActionResult ImageTransformAction::run(const actions::ActionInput &input,
                                                const actions::ActionOptions &options,
                                                const actions::ActionContext &context) const
{
    return run(input, options, context, MemoryBudget::shared());
}

qint64 ImageTransformAction::workingBytes(QSize, const actions::ActionOptions &) const
{
    return 0;
}

QSize ImageTransformAction::resultSize(QSize size, const actions::ActionOptions &) const
{
    return size;
}

qint64 ImageTransformAction::charge(const QUrl &source, const actions::ActionOptions &options) const
{
    const PictureCharge::Picture picture = PictureCharge::measure(foundation::LocalPath::ofUrl(source));
    if (picture.pixels() <= 0) {
        return 0;
    }
    const QSize size(int(picture.width), int(picture.height));
    const QSize result = resultSize(size, options);
    const ImageFormat format = ImageOutput::outputFormat(source, needsAlpha());
    return picture.decodedAndStrips() + workingBytes(size, options)
        + PictureCharge::writing(format, qint64(result.width()) * result.height());
}

actions::ActionResult ImageTransformAction::run(const actions::ActionInput &input,
                                                const actions::ActionOptions &options,
                                                const actions::ActionContext &context,
                                                MemoryBudget &budget) const
{
    actions::ActionResult result;
    const qsizetype count = input.urls().size();
    // As many files at once as the formats written allow; libvips gives each
    // its share of the cores (VipsRuntime::withThreadShare).
    QList<ImageFormat> formats;
    int width = foundation::cpuPool().maxThreadCount();
    for (const QUrl &source : input.urls()) {
        formats.append(ImageOutput::outputFormat(source, needsAlpha()));
        width = std::min(width, formats.back().filesAtOnce());
    }
    PictureBatch batch(context, width, budget);
    for (qsizetype i = 0; i < count; ++i) {
        const QUrl source = input.urls()[i];
        const ImageFormat &format = formats[i];
        batch.add({ source,
                    charge(source, options),
                    [&] { return context.planner.outputURL(source, outputSuffix(options), format.ext); },
                    [this, source, format, &options](const QUrl &output, const foundation::CancellationToken &token) {
                        ImageOutput::writeTransformed(source, *this, options, format, output, token);
                    },
                    [&result, &context, i, count](const QUrl &output) {
                        result.outputs.append(output);
                        context.reportProgress(double(i + 1) / double(count));
                    } });
    }
    batch.finish();
    return result;
}

} // namespace ostrel::image
