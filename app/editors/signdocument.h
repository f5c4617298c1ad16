#pragma once

#include "foundation/cancellation.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QUrl>

#include <memory>

namespace ostrel::editors {

// The PDF the signing editor shows: its pages' sizes as shown (crop box,
// turned by the page's rotation) and their pictures. Opening it reads the
// file and must run off the GUI thread; so must `render`. Copies share one
// open document, which renders one page at a time; any thread.
class SignDocument final {
public:
    // Opens `url` under the sign action's rules for its input. Throws
    // ActionError::locked (password, or copying forbidden) or cannotRead
    // (damaged, no pages), CancelledError between pages.
    static SignDocument open(const QUrl &url, const foundation::CancellationToken &cancellation = {});

    // A document of blank pages of these sizes (tests, and the editor's
    // geometry without a file); nothing renders.
    static SignDocument withPageSizes(QList<QSizeF> sizes);

    const QUrl &url() const;
    int pageCount() const;
    // The page as shown, in points; empty for a page whose box has no area
    // or an index out of range.
    QSizeF pageSize(int index) const;

    // Page `index` on white with its rotation applied, its longer side at
    // most 1800 pixels and never more than three pixels per point. Null when
    // it cannot be drawn. Throws CancelledError.
    QImage render(int index, const foundation::CancellationToken &cancellation = {}) const;

    static constexpr int longestSide = 1800;
    static constexpr double maxPixelsPerPoint = 3;

private:
    struct Shared;
    explicit SignDocument(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
};

} // namespace ostrel::editors
