#pragma once

#include <QUrl>

#include <memory>

namespace Poppler {
class Document;
}

namespace ostrel::actions {

// The one rule by which every PDF-reading action opens its input.
class PDFInput final {
public:
    PDFInput() = delete;

    // Opens the PDF at `url`. Throws ActionError::cannotRead (naming the file)
    // when it cannot be opened or has no pages, ActionError::locked when it
    // needs a password or its permissions forbid copying.
    static std::unique_ptr<Poppler::Document> open(const QUrl &url);
};

} // namespace ostrel::actions
