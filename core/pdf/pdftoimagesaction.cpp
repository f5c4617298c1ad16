/*
 * Renders the pages of PDFs to pictures and writes them out, one file after another but with the
 * pages of a file in parallel. A run first opens the inputs to total their pages for progress,
 * then hands each opened document to a shared page routine. Every worker takes a renderer,
 * reserves memory from a budget shared by the whole run, renders, encodes and writes its page, and
 * gives the memory back. Whether the folder variable is set when that routine starts decides
 * between numbered names inside a folder and a single picture beside the source.
 */
#include "pdftoimagesaction.h"

#include "pdfrender.h"

#include "actions/actionerror.h"
#include "files/filenames.h"
#include "foundation/localpath.h"
#include "foundation/parallel.h"
#include "image/image.h"
#include "image/imageoutput.h"
#include "image/imageproperties.h"
#include "localisation/l10n.h"

#include <QDir>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ostrel::pdf {

using actions::ActionError;
using actions::ActionResult;
using actions::FileKind;
using files::FileNames;

namespace {

// Bounds the page bitmaps alive at once: pages of normal size render side by
// side on every core, while huge ones (up to 10000 x 10000) take turns. A
// page larger than the whole budget still runs, alone.
class BitmapBudget final {
public:
    explicit BitmapBudget(qint64 bytes)
        : m_capacity(bytes)
    {
    }

    // Blocks until the request fits or nothing is held; without the zero test a request above the
    // capacity would wait forever. A thread should hold one reservation at a time, since one that
    // waits while holding another keeps the count above zero.
    void acquire(qint64 bytes)
    {
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [&] { return m_used == 0 || m_used + bytes <= m_capacity; });
        m_used += bytes;
    }
    void release(qint64 bytes)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_used -= bytes;
        }
        // Wakes every waiter because they ask for different amounts: a single wake-up could reach
        // one that still does not fit while a smaller request stays asleep.
        m_released.notify_all();
    }

private:
    const qint64 m_capacity;
    qint64 m_used = 0;
    std::mutex m_mutex;
    std::condition_variable m_released;
};

// Ties a reservation to a scope, so the bytes also go back when rendering or encoding throws;
// otherwise the remaining workers could wait without end. Copying is deleted because a second
// destructor would release the same bytes twice.
class BudgetLease final {
public:
    BudgetLease(BitmapBudget &budget, qint64 bytes)
        : m_budget(budget)
        , m_bytes(bytes)
    {
        m_budget.acquire(m_bytes);
    }
    ~BudgetLease() { m_budget.release(m_bytes); }
    BudgetLease(const BudgetLease &) = delete;
    BudgetLease &operator=(const BudgetLease &) = delete;

private:
    BitmapBudget &m_budget;
    qint64 m_bytes;
};

// The rendered bitmap and the encoder's copy of it.
constexpr qint64 kBudgetBytes = qint64(1536) * 1024 * 1024;
constexpr qint64 kCopiesPerPage = 2;

// What one worker renders with: the run's own document on the calling
// thread, a handle of its own on every other.
struct PageRenderer {
    // Points either at the run's document or at the one in `own`. That one lives on the heap, so
    // the pointer stays valid when the renderer is moved.
    const RenderDocument *document = nullptr;
    std::unique_ptr<RenderDocument> own;
};

// Counts characters, so it expects a positive number: 9 gives 1, 10 gives 2, 120 gives 3.
int decimalDigits(int n)
{
    return static_cast<int>(QString::number(n).size());
}

} // namespace

PDFToImagesAction::PDFToImagesAction(image::ImageFormat format,
                                     actions::ActionMode mode,
                                     QString titleKey,
                                     QString symbol)
    : m_format(std::move(format))
    , m_mode(mode)
    , m_titleKey(std::move(titleKey))
    , m_symbol(std::move(symbol))
{
}

QString PDFToImagesAction::id() const
{
    return QStringLiteral("convert.pdf.") + m_format.id;
}

// Runs from 10 for png to 14 for tiff in list order; a format not listed gets 19, still ahead of
// the PDF text conversions, which start at 30.
int PDFToImagesAction::sortOrder() const
{
    static const QStringList order { QStringLiteral("png"),
                                     QStringLiteral("jpeg"),
                                     QStringLiteral("heic"),
                                     QStringLiteral("webp"),
                                     QStringLiteral("tiff") };
    const qsizetype position = order.indexOf(m_format.id);
    return position < 0 ? 19 : 10 + static_cast<int>(position);
}

bool PDFToImagesAction::accepts(const actions::ActionInput &input) const
{
    return input.onlyKinds({ FileKind::pdf });
}

bool PDFToImagesAction::isAvailable() const
{
    return m_format.isWritable();
}

ActionResult PDFToImagesAction::run(const actions::ActionInput &input,
                                    const actions::ActionOptions &,
                                    const actions::ActionContext &context) const
{
    const QList<QUrl> &urls = input.urls();

    // The progress denominator counts every page; files that do not open
    // count none here and fail in their turn below. The documents opened for
    // counting are used again for rendering.
    std::vector<std::optional<RenderDocument>> opened(static_cast<size_t>(urls.size()));
    qint64 totalPages = 0;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        try {
            opened[static_cast<size_t>(i)] = PDFRender::open(urls[i]);
            // A negative count is taken as zero so that it cannot shrink the total.
            totalPages += std::max(0, opened[static_cast<size_t>(i)]->pageCount());
        } catch (const ActionError &) {
        }
    }
    foundation::ProgressCounter progress(totalPages, context.progress);
    BitmapBudget budget(kBudgetBytes);

    ActionResult result;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        const QUrl &url = urls[i];
        std::optional<RenderDocument> &slot = opened[static_cast<size_t>(i)];
        // A file that failed to open while counting is opened again here, and this time the error
        // leaves the run, after the files before it have been written.
        const RenderDocument document = slot ? std::move(*slot) : PDFRender::open(url);
        slot.reset();
        const QString fileName = document.fileName();
        const int pageCount = document.pageCount();
        // Checked before any output is planned; with no pages the routine below would write
        // nothing.
        if (pageCount < 1) {
            throw ActionError::cannotRead(fileName);
        }
        const QString base = FileNames::baseName(fileName);
        const int width = decimalDigits(pageCount);
        // Several pages go into a folder, which appears whole or not at all;
        // one page goes beside the source.
        std::optional<QUrl> folder;
        // Set by the worker of a one-page file and read only after the parallel loop has ended, so
        // it needs no lock.
        std::optional<QUrl> single;
        const auto renderPages = [&] {
            const std::thread::id caller = std::this_thread::get_id();
            std::atomic<bool> callerTookDocument { false };
            foundation::parallelForWithState<PageRenderer>(
                pageCount,
                context.cancellation,
                [&] {
                    PageRenderer renderer;
                    // The exchange hands out the run's document once: should the calling thread
                    // build a second renderer, that one gets its own handle like the other
                    // threads.
                    if (std::this_thread::get_id() == caller && !callerTookDocument.exchange(true)) {
                        renderer.document = &document;
                    } else {
                        renderer.own = std::make_unique<RenderDocument>(document.reopen());
                        renderer.document = renderer.own.get();
                    }
                    return renderer;
                },
                [&](PageRenderer &renderer, qsizetype index) {
                    const int pageIndex = static_cast<int>(index);
                    // The size is worked out before rendering so that the memory is reserved
                    // before the bitmap exists.
                    const PageRaster raster
                        = PDFRender::raster(PDFRender::pageSize(*renderer.document, pageIndex), maxPixels, dpi);
                    // Four bytes a pixel, times the copies: 1224 x 1584 pixels reserve 15,510,528
                    // bytes, so 103 such pages fit at once, while of 10000 x 10000 pages
                    // (800,000,000 bytes each) only two do. Declared ahead of the bitmap, the
                    // lease outlives it and covers the encoding too.
                    const BudgetLease lease(budget,
                                            qint64(raster.pixels.width()) * raster.pixels.height() * 4
                                                * kCopiesPerPage);
                    const QImage page
                        = PDFRender::render(*renderer.document, pageIndex, maxPixels, dpi, context.cancellation);
                    if (page.isNull()) {
                        throw ActionError::cannotRead(fileName);
                    }
                    // Numbers start at 1 and are padded to the width of the page count: index 6 of
                    // 120 pages gives "-007", which keeps names sorted as text in page order.
                    const QUrl output = folder
                        ? context.planner.uniqueURL(
                            *folder,
                            base + u'-' + QString::number(pageIndex + 1).rightJustified(width, u'0'),
                            m_format.ext)
                        : context.planner.uniqueURL(context.planner.folder(url), base, m_format.ext);
                    // The resolution recorded is the one the page was really
                    // rendered at, lower than 144 dpi when the size cap bit.
                    image::ImageProperties properties;
                    properties.setDPI(raster.dpi(), raster.dpi());
                    const QUrl written = image::ImageOutput::writeOrRemove(output, [&](const QUrl &target) {
                        image::ImageOutput::encode(image::Image::fromQImage(page),
                                                   m_format,
                                                   target,
                                                   properties,
                                                   std::nullopt,
                                                   context.cancellation);
                    });
                    if (!folder) {
                        single = written;
                    }
                    progress.step();
                });
            // A cancellation that came while the last pages were written
            // still holds.
            context.checkCancelled();
        };
        if (pageCount == 1) {
            renderPages();
            result.outputs.append(*single);
            continue;
        }
        const QUrl reserved = context.planner.uniqueURL(
            context.planner.folder(url), localisation::L10n::fileNameText(u"output.pagesFolder", base), QString());
        result.outputs.append(actions::writeOrRemoveFolder(reserved, [&](const QString &staged) {
            // Must be set before the pages are rendered, as the workers read it to choose their
            // output names; they write into the staged folder, not the reserved one.
            folder = foundation::LocalPath::url(staged);
            renderPages();
        }));
    }
    return result;
}

} // namespace ostrel::pdf
