/*
 * Runs one picture edit over a list of files and returns their outputs in input order. The calling
 * thread settles each file's format, memory charge and output name, then hands the slow part, the
 * transform and the write, to an ordered batch as a work item with two callbacks. The result is
 * filled in by those callbacks, so it is complete only once the batch has finished. Each work item
 * holds a lease on the shared memory budget for as long as it runs.
 */
#include "imagetransformaction.h"

#include "imageoutput.h"
#include "imagereadsupport.h"
#include "memorybudget.h"
#include "orderedbatch.h"

#include "actions/actionerror.h"
#include "localisation/l10n.h"

#include "foundation/task.h"
#include "foundation/localpath.h"

#include <QFile>
#include <QThreadPool>

#include <algorithm>

namespace ostrel::image {

namespace {

actions::ActionError tooLarge(const QUrl &source, qint64 decoded, const MemoryBudget &budget)
{
    // Rounds up, so a small picture never shows as 0: 1 byte gives 1, 1'000'000 bytes give 1 and
    // 1'000'001 give 2.
    const auto megabytes = [](qint64 bytes) { return QString::number((bytes + 999'999) / 1'000'000); };
    const QString path = foundation::LocalPath::ofUrl(source);
    return actions::ActionError::failed(localisation::L10n::text(u"error.imageTooLarge",
                                                                 path.mid(path.lastIndexOf(u'/') + 1),
                                                                 megabytes(decoded),
                                                                 megabytes(budget.total())));
}

} // namespace

bool ImageTransformAction::accepts(const actions::ActionInput &input) const
{
    // The kind is checked for the whole input first; each file is looked at only after that
    // passes.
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

actions::ActionResult ImageTransformAction::run(const actions::ActionInput &input,
                                                const actions::ActionOptions &options,
                                                const actions::ActionContext &context,
                                                MemoryBudget &budget) const
{
    // Declared before the batch, so it is destroyed after it: the batch's callbacks hold a
    // reference to it.
    actions::ActionResult result;
    const qsizetype count = input.urls().size();
    // As many files at once as the formats written allow; libvips gives each
    // its share of the cores (VipsRuntime::withThreadShare).
    QList<ImageFormat> formats;
    // The narrowest format sets the width for the whole run: with 8 pool threads and formats that
    // allow 8, 2 and 4 files, the width is 2.
    int width = foundation::cpuPool().maxThreadCount();
    for (const QUrl &source : input.urls()) {
        formats.append(ImageOutput::outputFormat(source, needsAlpha()));
        width = std::min(width, formats.back().filesAtOnce());
    }
    OrderedBatch batch(context.cancellation, width);
    for (qsizetype i = 0; i < count; ++i) {
        context.checkCancelled();
        const QUrl source = input.urls()[i];
        // Files go side by side only while their decoded pictures fit the
        // memory budget together; one that cannot fit alone is refused.
        const qint64 decoded = MemoryBudget::decodedSize(foundation::LocalPath::ofUrl(source));
        if (!budget.fits(decoded)) {
            batch.fail(std::make_exception_ptr(tooLarge(source, decoded, budget)));
        }
        // Taken before the work is added, so the charge is in place when the decode starts.
        // Shared, because the work item keeps it beyond this turn of the loop.
        auto lease = std::make_shared<MemoryBudget::Lease>(budget.acquire(decoded, context.cancellation));
        const ImageFormat &format = formats[i];
        // Names are reserved here, in input order, so numbering never
        // depends on which file finishes first.
        QUrl output;
        try {
            output = context.planner.outputURL(source, outputSuffix(options), format.ext);
        } catch (...) {
            batch.fail(std::current_exception());
        }
        // The format is captured by value, while the options are captured by reference and must
        // outlive the batch.
        batch.add({ [this, source, output, format, &options, lease](const foundation::CancellationToken &token) {
                       // The share goes back when the work ends, not when the
                       // batch lets go of the item.
                       try {
                           ImageOutput::writeTransformed(source, *this, options, format, output, token);
                       } catch (...) {
                           lease->release();
                           throw;
                       }
                       lease->release();
                   },
                    [&result, &context, output, i, count] {
                        // Progress counts files by position: the third of four reports 0.75.
                        result.outputs.append(context.planner.writtenAs(output));
                        context.reportProgress(double(i + 1) / double(count));
                    },
                    [&context, output] { context.planner.discard(output); } });
    }
    // Must come before the return, since the callbacks still append to the result until then.
    batch.finish();
    return result;
}

} // namespace ostrel::image
