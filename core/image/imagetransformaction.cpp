#include "imagetransformaction.h"

#include "imageoutput.h"
#include "imagereadsupport.h"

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
    for (qsizetype i = 0; i < count; ++i) {
        context.checkCancelled();
        ImageOutput::transformFile(input.urls()[i], *this, options, context, result.outputs);
        context.reportProgress(double(i + 1) / double(count));
    }
    return result;
}

} // namespace ostrel::image
