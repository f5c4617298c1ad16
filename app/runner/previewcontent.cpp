/*
 * Loads what a preview can show of a local file: a picture, the start of a text, or nothing.
 * load() chooses the reader by MIME type: a PDF gives its first page, an image or video a picture,
 * and plain text its first bytes. A reader that fails returns a null picture, and load() then
 * leaves `kind` at its initial value.
 */
#include "previewcontent.h"

#include "videoframe.h"

#include "actions/pdfinput.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QStringDecoder>

#include <poppler-qt6.h>

namespace ostrel::runner {
namespace {

QImage readImage(const QString &path, const QSize &bounds)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // Only shrinks: 4000 by 3000 in bounds of 800 by 800 is read as 800 by 600. Where the format
    // does not tell its size beforehand, the image is read whole.
    if (size.isValid() && bounds.isValid() && (size.width() > bounds.width() || size.height() > bounds.height())) {
        size.scale(bounds, Qt::KeepAspectRatio);
        reader.setScaledSize(size);
    }
    return reader.read();
}

QImage readFirstPage(const QUrl &file, const QSize &bounds)
{
    try {
        const std::unique_ptr<Poppler::Document> document = actions::PDFInput::open(file);
        const std::unique_ptr<Poppler::Page> page(document->page(0));
        if (!page) {
            return {};
        }
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        const QSizeF points = page->pageSizeF();
        // An empty page size would make the division below meaningless.
        if (points.isEmpty()) {
            return {};
        }
        // Points are 1/72 inch: this resolution makes the page fit the bounds.
        const double dpi = 72.0 * std::min(bounds.width() / points.width(), bounds.height() / points.height());
        // A page of 600 by 800 points in bounds of 900 by 1000 gets 72 * 1.25 = 90 dpi, so 750 by
        // 1000 pixels; small pages are enlarged.
        return page->renderToImage(dpi, dpi);
    } catch (...) {
        // Locked or unreadable: shown by its name.
        return {};
    }
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.read(PreviewContent::textLimit);
    // Stateless, so a character cut at the end is decoded now and not held back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    // A character cut by the limit decodes as a replacement character: drop it.
    if (bytes.size() == PreviewContent::textLimit && text.endsWith(QChar::ReplacementCharacter)) {
        text.chop(1);
    }
    return text;
}

} // namespace

PreviewContent PreviewContent::load(const QUrl &file, const QSize &bounds, const foundation::CancellationToken &cancellation)
{
    PreviewContent content;
    const QString path = file.toLocalFile();
    const QFileInfo info(path);
    if (!info.isFile() || cancellation.isCancelled()) {
        return content;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    // The order matters: an SVG image also inherits plain text, and is a picture only because
    // images are tested first.
    if (type.inherits(QStringLiteral("application/pdf"))) {
        content.picture = readFirstPage(file, bounds);
    } else if (type.name().startsWith(u"image/")) {
        content.picture = readImage(path, bounds);
    } else if (type.name().startsWith(u"video/")) {
        content.picture = VideoFrame::grab(path, bounds, cancellation);
    } else if (type.inherits(QStringLiteral("text/plain"))) {
        content.text = readText(path);
        content.kind = Kind::text;
        return content;
    }
    if (!content.picture.isNull()) {
        content.kind = Kind::picture;
    }
    return content;
}

} // namespace ostrel::runner
