#include "pdfinput.h"

#include "actionerror.h"

#include <QFileInfo>

#include <poppler-qt6.h>

namespace ostrel::actions {
namespace {

void silencePoppler()
{
    static const bool once = [] {
        Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());
        return true;
    }();
    Q_UNUSED(once);
}

} // namespace

std::unique_ptr<Poppler::Document> PDFInput::open(const QUrl &url)
{
    silencePoppler();
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(url.toLocalFile());
    if (!document) {
        throw ActionError::cannotRead(name);
    }
    check(*document, name);
    return document;
}

void PDFInput::check(Poppler::Document &document, const QString &name)
{
    // Ask before anything else: reading the page count of a locked document
    // crashes poppler.
    if (document.isLocked()) {
        throw ActionError::locked(name);
    }
    if (document.isEncrypted() && !document.okToCopy()) {
        throw ActionError::locked(name);
    }
    if (document.numPages() <= 0) {
        throw ActionError::cannotRead(name);
    }
}

} // namespace ostrel::actions
