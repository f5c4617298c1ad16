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
    // A few files at once: libvips spreads each picture over the cores too,
    // and every file in flight holds its decoded pixels.
    OrderedBatch batch(context.cancellation, std::clamp(foundation::cpuPool().maxThreadCount(), 1, 4));
    for (qsizetype i = 0; i < count; ++i) {
        context.checkCancelled();
        const QUrl source = input.urls()[i];
        const ImageFormat format = ImageOutput::outputFormat(source, needsAlpha());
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
