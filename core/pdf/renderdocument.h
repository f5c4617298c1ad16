#pragma once

#include <QSizeF>
#include <QString>

#include <memory>

namespace Poppler {
class Document;
class Page;
} // namespace Poppler

namespace ostrel::pdf {

class PDFRender;
struct DeclaredBoxes;

// A PDF opened for rendering by PDFRender::open: unlocked, not yet checked for
// pages. Move-only and bound to one thread at a time (poppler documents are
// not shared between threads); `reopen` gives another thread its own handle on
// the same file.
class RenderDocument final {
public:
    RenderDocument(RenderDocument &&) noexcept;
    RenderDocument &operator=(RenderDocument &&) noexcept;
    ~RenderDocument();

    // The file's name, as errors name it.
    const QString &fileName() const { return m_fileName; }
    const QString &path() const { return m_path; }
    int pageCount() const;
    // Page `index`, counted from 0; null when it cannot be fetched.
    std::unique_ptr<Poppler::Page> page(int index) const;
    Poppler::Document &poppler() const { return *m_document; }

    // Opens the same file again, under the same rules as PDFRender::open.
    // Throws ActionError.
    RenderDocument reopen() const;

private:
    friend class PDFRender;
    RenderDocument(std::unique_ptr<Poppler::Document> document, QString path, std::shared_ptr<DeclaredBoxes> boxes);

    std::unique_ptr<Poppler::Document> m_document;
    QString m_path;
    QString m_fileName;
    // Shared by every handle on the same file; filled on first need.
    std::shared_ptr<DeclaredBoxes> m_boxes;
};

} // namespace ostrel::pdf
