/*
 * Opens PDFs through poppler, with a process-wide handler that discards poppler's messages
 * installed before the first document is loaded.
 */
#include "popplersupport.h"

#include "foundation/localfiles.h"

#include <QColor>

#include <poppler-qt6.h>

namespace ostrel::pdf {

void silencePoppler()
{
    // A static's initialiser runs once even when threads race here; the others wait until the
    // handler is in place.
    static const bool once = [] {
        Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());
        return true;
    }();
    Q_UNUSED(once);
}

std::unique_ptr<Poppler::Document> loadPoppler(const QString &path)
{
    silencePoppler();
    const foundation::LibraryFileName file(path);
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file.name());
    if (document) {
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        document->setPaperColor(Qt::white);
    }
    return document;
}

} // namespace ostrel::pdf
