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
    // The same rules for a document already loaded; `fileName` names it in
    // the errors.
    static void check(Poppler::Document &document, const QString &fileName);
};

} // namespace ostrel::actions
