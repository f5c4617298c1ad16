/*
 * Feeds a run's files to an OrderedBatch, taking a memory lease for each one before its work is
 * queued. add() does the admission and the naming on the calling thread, then passes on three
 * callbacks: the work, the report of success and the discarding of the output. finish() follows
 * the last add() and hands over to the batch's own finish.
 */
#include "picturebatch.h"

#include "actions/actionerror.h"
#include "localisation/l10n.h"
#include "foundation/localpath.h"

#include <QScopeGuard>

#include <memory>

namespace ostrel::image {

PictureBatch::PictureBatch(const actions::ActionContext &context, int width, MemoryBudget &budget)
    : m_context(context)
    , m_budget(budget)
    , m_batch(context.cancellation, width)
{
}

actions::ActionError PictureBatch::tooLarge(const QUrl &source, qint64 charge, const MemoryBudget &budget)
{
    // Rounds up to whole megabytes, so 1 byte shows as 1 and 1'500'000 bytes as 2.
    const auto megabytes = [](qint64 bytes) { return QString::number((bytes + 999'999) / 1'000'000); };
    const QString path = foundation::LocalPath::ofUrl(source);
    // Without a slash lastIndexOf gives -1, and mid(0) keeps the whole path.
    return actions::ActionError::failed(localisation::L10n::text(
        u"error.imageTooLarge", path.mid(path.lastIndexOf(u'/') + 1), megabytes(charge), megabytes(budget.total())));
}

MemoryBudget::Lease PictureBatch::admit(const QUrl &source,
                                        qint64 charge,
                                        MemoryBudget &budget,
                                        const foundation::CancellationToken &cancellation)
{
    if (charge <= 0) {
        return {};
    }
    if (!budget.fits(charge)) {
        throw tooLarge(source, charge, budget);
    }
    return budget.acquire(charge, cancellation);
}

void PictureBatch::add(Item item)
{
    m_context.checkCancelled();
    std::shared_ptr<MemoryBudget::Lease> lease;
    QUrl output;
    try {
        // The lease comes before the name, so a file that is refused or cancelled here never calls
        // reserve.
        lease = std::make_shared<MemoryBudget::Lease>(admit(item.source, item.charge, m_budget, m_context.cancellation));
        output = item.reserve();
    } catch (...) {
        // After the files already added: an earlier failure among them wins.
        m_batch.fail(std::current_exception());
    }
    m_batch.add({ [work = std::move(item.work), output, lease](const foundation::CancellationToken &token) {
                     // The share goes back when the work ends, not when the
                     // batch lets go of the item.
                     const auto release = qScopeGuard([&lease] { lease->release(); });
                     // The guard above also runs when the work throws, so a failed file gives its
                     // share back too.
                     work(output, token);
                 },
                  [finished = std::move(item.finished), output, planner = m_context.planner] {
                      if (finished) {
                          finished(planner.writtenAs(output));
                      }
                  },
                  [output, planner = m_context.planner] { planner.discard(output); } });
}

void PictureBatch::finish()
{
    m_batch.finish();
}

} // namespace ostrel::image
