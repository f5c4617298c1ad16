/*
 * Opens a PDF, measures all its pages up front and later draws them one at a time. Copies of a
 * SignDocument point at the same Shared, so the url, the sizes and the open file exist once. The
 * sizes do not change after construction and are read without the mutex, while render holds it for
 * the whole drawing.
 */
#include "signdocument.h"

#include "actions/actionerror.h"
#include "actions/pdfinput.h"
#include "pdf/pdfrender.h"

#include <mutex>
#include <optional>

namespace ostrel::editors {

struct SignDocument::Shared {
    QUrl url;
    QList<QSizeF> sizes;
    // Poppler documents serve one thread at a time.
    std::mutex mutex;
    // Stays empty for a document made by withPageSizes, which is how render knows there is nothing
    // to draw.
    std::optional<pdf::RenderDocument> document;
};

SignDocument::SignDocument(std::shared_ptr<Shared> shared)
    : m_shared(std::move(shared))
{
}

SignDocument SignDocument::open(const QUrl &url, const foundation::CancellationToken &cancellation)
{
    pdf::RenderDocument document = pdf::PDFRender::open(url);
    // Comes before any page is measured, so a refused file throws before a Shared exists.
    actions::PDFInput::check(document.poppler(), document.fileName());
    auto shared = std::make_shared<Shared>();
    shared->url = url;
    const int count = document.pageCount();
    shared->sizes.reserve(count);
    for (int i = 0; i < count; ++i) {
        cancellation.throwIfCancelled();
        shared->sizes.append(pdf::PDFRender::pageSize(document, i));
    }
    shared->document.emplace(std::move(document));
    return SignDocument(std::move(shared));
}

SignDocument SignDocument::withPageSizes(QList<QSizeF> sizes)
{
    auto shared = std::make_shared<Shared>();
    shared->sizes = std::move(sizes);
    return SignDocument(std::move(shared));
}

const QUrl &SignDocument::url() const
{
    return m_shared->url;
}

int SignDocument::pageCount() const
{
    return static_cast<int>(m_shared->sizes.size());
}

QSizeF SignDocument::pageSize(int index) const
{
    if (index < 0 || index >= pageCount()) {
        return {};
    }
    return m_shared->sizes[index];
}

QImage SignDocument::render(int index, const foundation::CancellationToken &cancellation) const
{
    const std::lock_guard lock(m_shared->mutex);
    if (!m_shared->document || index < 0 || index >= pageCount()) {
        return {};
    }
    // A point is 1/72 inch, so three pixels per point is passed as 216.
    return pdf::PDFRender::render(
        *m_shared->document, index, longestSide, maxPixelsPerPoint * 72.0, cancellation);
}

} // namespace ostrel::editors
