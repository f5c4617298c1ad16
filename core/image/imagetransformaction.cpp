#include "imagetransformaction.h"

#include "imageoutput.h"
#include "imagereadsupport.h"
#include "orderedbatch.h"

#include "foundation/task.h"
#include "foundation/localfiles.h"
#include "foundation/localpath.h"

#include <QFile>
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
    OrderedBatch batch(context.cancellation, width);
    for (qsizetype i = 0; i < count; ++i) {
        context.checkCancelled();
        const QUrl source = input.urls()[i];
        const ImageFormat &format = formats[i];
        // Names are reserved here, in input order, so numbering never
        // depends on which file finishes first.
        QUrl output;
        try {
            output = context.planner.outputURL(source, outputSuffix(options), format.ext);
        } catch (...) {
            batch.fail(std::current_exception());
        }
        batch.add({ [this, source, output, format, &options](const foundation::CancellationToken &token) {
                       ImageOutput::writeTransformed(source, *this, options, format, output, token);
                   },
                    [&result, &context, output, i, count] {
                        result.outputs.append(output);
                        context.reportProgress(double(i + 1) / double(count));
                    },
                    [output] { foundation::LocalFiles::remove(foundation::LocalPath::ofUrl(output)); } });
    }
    batch.finish();
    return result;
}

} // namespace ostrel::image
