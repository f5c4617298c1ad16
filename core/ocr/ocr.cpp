/*
 * Turns a picture or a PDF into plain text. OCR::text picks the path by file kind: a picture is
 * decoded and recognised whole, while a PDF's pages are worked through in parallel, each giving
 * its text layer or, when that is too short, a recognised rendering. Both paths borrow engines
 * from an EnginePool and pass through OCR::recognize, which orders the lines before joining them.
 * The language functions settle which models a pool is built with: installed models give
 * languages, and the preferred ones among these give models again.
 */
#include "ocr.h"

#include "enginepool.h"
#include "tesseractengine.h"

#include "actions/actionerror.h"
#include "foundation/parallel.h"
#include "image/imageiokit.h"
#include "image/imageoutput.h"
#include "image/imagereadsupport.h"
#include "image/vipsruntime.h"
#include "pdf/drawnglyphs.h"
#include "pdf/pdfrender.h"
#include "pdf/pdftext.h"
#include "foundation/localpath.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <atomic>
#include <cmath>
#include <optional>
#include <poppler-qt6.h>
#include <thread>

namespace ostrel::ocr {

using actions::FileKind;

namespace {

// A PDF page whose text layer has more characters than this is read from it.
constexpr qsizetype textLayerMinimum = 20;
constexpr double renderDpi = 200;
constexpr int renderMaxPixels = 4000;
// Pictures rarely record a resolution worth trusting; this is a scan's.
constexpr int pictureDpi = 300;

struct LanguageModel {
    const char16_t *language;
    const char16_t *model;
};

// Several languages share a model, so one model can yield several languages, and modelsFor has to
// drop repeats on the way back.
constexpr LanguageModel languageModels[] = {
    { u"ar-SA", u"ara" }, { u"ar", u"ara" },    { u"en-US", u"eng" },
    { u"en-GB", u"eng" }, { u"fr-FR", u"fra" }, { u"de-DE", u"deu" },
};

// A single character from the Hebrew or Arabic blocks is enough, so a mostly Latin line with one
// such word counts as right to left.
bool readsRightToLeft(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x0590 && c.unicode() <= 0x06FF) {
            return true;
        }
    }
    return false;
}

QString joinedLines(const QList<RecognisedLine> &lines)
{
    QStringList texts;
    texts.reserve(lines.size());
    for (const RecognisedLine &line : lines) {
        texts.append(line.text);
    }
    return texts.join(u'\n');
}

// The pixels of a grey picture as they are stored, without a copy through
// colour: a scan, a rendered page. None for anything else (colour, alpha,
// 16 bits, a colour profile to apply).
QImage plainGrey(const image::Image &picture)
{
    const vips::VImage &pixels = picture.vips();
    // The null check comes first so that the later conditions are not asked of an empty picture.
    if (picture.isNull() || picture.frameCount() != 1 || pixels.bands() != 1 || pixels.format() != VIPS_FORMAT_UCHAR
        || vips_image_get_typeof(pixels.get_image(), VIPS_META_ICC_NAME) != 0) {
        return {};
    }
    try {
        size_t size = 0;
        void *memory = image::VipsRuntime::withThreadShare(pixels).write_to_memory(&size);
        const int width = pixels.width();
        const int height = pixels.height();
        // One band of 8 bits means one byte per pixel, so 640 × 480 must give 307200 bytes; the
        // QImage below relies on it. Until that image takes the buffer over, each way out has to
        // free it.
        if (size != size_t(width) * size_t(height)) {
            g_free(memory);
            return {};
        }
        // The rows are packed, so the row length is passed explicitly: QImage would otherwise
        // expect rows padded to 4 bytes, 644 instead of 641 for a width of 641. The image owns the
        // memory from here and calls g_free when its last copy goes.
        return QImage(static_cast<uchar *>(memory), width, height, width, QImage::Format_Grayscale8, g_free, memory);
    } catch (const vips::VError &) {
        // Not an error for the caller: the null image sends pictureText down the flatten route.
        image::VipsRuntime::takeError();
        return {};
    }
}

QString pictureText(const QUrl &url, const foundation::CancellationToken &cancellation, EnginePool &engines)
{
    const image::ImageOutput::LoadedImage loaded = image::ImageOutput::load(url);
    const image::Image &picture = loaded.image;
    QImage pixels = plainGrey(picture);
    if (pixels.isNull()) {
        // Transparent pixels read as the paper they stand for.
        pixels = image::ImageIOKit::flatten(picture, Qt::white).toQImage();
    }
    if (pixels.isNull()) {
        throw actions::ActionError::cannotRead(QFileInfo(foundation::LocalPath::ofUrl(url)).fileName());
    }
    // The pixels were decoded just now.
    loaded.source.throwIfDamaged();
    // Borrowed only after decoding, so no engine is held idle meanwhile; the lease returns it on a
    // throw too.
    const EnginePool::Lease engine = engines.take();
    return OCR::recognize(*engine, pixels, pictureDpi, cancellation);
}

// What one worker of a PDF's page loop holds: its own handles on the file.
struct PageReader {
    // Points either at the document pdfText opened or at `own`. The latter lives on the heap, so
    // the pointer stays valid when the reader is moved.
    const pdf::RenderDocument *document = nullptr;
    std::unique_ptr<pdf::RenderDocument> own;
    std::optional<pdf::DrawnGlyphs> glyphs;
};

QString pdfText(const QUrl &url,
                const std::function<void(double)> &progress,
                const foundation::CancellationToken &cancellation,
                EnginePool &engines)
{
    const pdf::RenderDocument document = pdf::PDFRender::open(url);
    const int pageCount = document.pageCount();
    if (pageCount < 1) {
        return {};
    }
    // One slot per page, made beforehand: workers fill their own index, so the page order holds
    // whichever page is done first.
    QStringList texts(pageCount);
    foundation::ProgressCounter counter(pageCount, progress);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> callerTookDocument { false };
    foundation::parallelForWithState<PageReader>(
        pageCount,
        cancellation,
        [&] {
            PageReader reader;
            // Only the calling thread may use the document opened above, and only for one reader;
            // the thread test comes first so that other threads leave the flag alone.
            if (std::this_thread::get_id() == caller && !callerTookDocument.exchange(true)) {
                reader.document = &document;
            } else {
                reader.own = std::make_unique<pdf::RenderDocument>(document.reopen());
                reader.document = reader.own.get();
            }
            reader.glyphs.emplace(document.path());
            return reader;
        },
        [&](PageReader &reader, qsizetype index) {
            const int pageIndex = int(index);
            QString layer;
            if (const auto page = reader.document->page(pageIndex)) {
                layer = pdf::PDFText::pageText(*page, *reader.glyphs).trimmed();
            }
            // A page with exactly 20 characters is still recognised, one with 21 is not. A page
            // that could not be had leaves the layer empty and is tried by rendering.
            if (OCR::characterCount(layer) > textLayerMinimum) {
                texts[index] = layer;
            } else {
                // The rendering is this page's alone and freed before the next.
                const QImage rendering
                    = pdf::PDFRender::render(*reader.document, pageIndex, renderMaxPixels, renderDpi, cancellation);
                // A page without a rendering keeps its empty slot and still counts as a step of
                // progress.
                if (!rendering.isNull()) {
                    const EnginePool::Lease engine = engines.take();
                    // Converts dots per metre to dots per inch. Rounding matters: 7874 × 0.0254 is
                    // 199.9996, which truncation would make 199.
                    const int dpi = int(std::lround(rendering.dotsPerMeterX() * 0.0254));
                    texts[index] = OCR::recognize(*engine, rendering, dpi > 0 ? dpi : int(renderDpi), cancellation);
                }
            }
            counter.step();
        });
    return texts.join(QStringLiteral("\n\n"));
}

} // namespace

// The order here carries through languages() to the order of the models.
const QStringList &OCR::preferredLanguages()
{
    static const QStringList list { QStringLiteral("ar-SA"), QStringLiteral("ar"),    QStringLiteral("en-US"),
                                    QStringLiteral("en-GB"), QStringLiteral("fr-FR"), QStringLiteral("de-DE") };
    return list;
}

const QStringList &OCR::fallbackLanguages()
{
    static const QStringList list { QStringLiteral("en-US") };
    return list;
}

// Never returns an empty list: with nothing supported the result is en-US, whether or not its
// model is installed.
QStringList OCR::languages(const QStringList &supported)
{
    QStringList kept;
    for (const QString &language : preferredLanguages()) {
        if (supported.contains(language)) {
            kept.append(language);
        }
    }
    return kept.isEmpty() ? fallbackLanguages() : kept;
}

QStringList OCR::languages()
{
    return languages(supportedLanguages(TesseractEngine::installedModels()));
}

// The result follows the table, not the order of `models`: "eng" alone gives en-US and en-GB.
QStringList OCR::supportedLanguages(const QStringList &models)
{
    QStringList supported;
    for (const LanguageModel &entry : languageModels) {
        if (models.contains(QStringView(entry.model))) {
            supported.append(QString::fromUtf16(entry.language));
        }
    }
    return supported;
}

// Follows the order of `languages`: ar-SA, ar, en-US give ara, eng. A language missing from the
// table adds nothing.
QStringList OCR::modelsFor(const QStringList &languages)
{
    QStringList models;
    for (const QString &language : languages) {
        for (const LanguageModel &entry : languageModels) {
            const QString model = QString::fromUtf16(entry.model);
            if (language == QStringView(entry.language) && !models.contains(model)) {
                models.append(model);
            }
        }
    }
    return models;
}

// True when `a` is read before `b`. Upward is the larger y here, so the higher line has the
// greater centre.
bool OCR::readingOrder(const RecognisedLine &a, const RecognisedLine &b)
{
    const double apart = std::abs(a.box.center().y() - b.box.center().y());
    // Lines share a row when their centres are at most half the lower height apart: with heights
    // 20 and 30 the limit is 10. Sharing is not transitive: centres at 100, 92 and 84 pair up as
    // neighbours, but the outer two do not.
    if (apart > std::min(a.box.height(), b.box.height()) / 2) {
        return a.box.center().y() > b.box.center().y();
    }
    // Only the text of `a` decides the direction, so in a row of mixed scripts the answer can
    // depend on which line is passed first.
    if (readsRightToLeft(a.text)) {
        return a.box.left() > b.box.left();
    }
    return a.box.left() < b.box.left();
}

QList<RecognisedLine> OCR::inReadingOrder(QList<RecognisedLine> lines)
{
    // An insertion sort: stable, and it never leaves the list whatever the
    // comparisons answer (std::stable_sort may when they are not a strict
    // weak order). Pictures hold few enough lines for its cost.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        qsizetype j = i;
        while (j > 0 && readingOrder(lines[j], lines[j - 1])) {
            lines.swapItemsAt(j, j - 1);
            --j;
        }
    }
    return lines;
}

QString OCR::recognize(TesseractEngine &engine,
                       const QImage &picture,
                       int dpi,
                       const foundation::CancellationToken &cancellation)
{
    return joinedLines(inReadingOrder(engine.recognise(picture, dpi, cancellation)));
}

QString OCR::text(const QUrl &url,
                  const std::function<void(double)> &progress,
                  const foundation::CancellationToken &cancellation,
                  EnginePool *engines)
{
    // Declared at function level so that a pool made here outlives the leases taken from it; a
    // caller's own pool is used as it is and keeps its engines for the next file.
    std::optional<EnginePool> own;
    if (!engines) {
        engines = &own.emplace(modelsFor(languages()));
    }
    // Everything that is not a PDF is read as a picture, and `progress` is not called for it.
    if (FileKind::classify(url) != FileKind::pdf) {
        return pictureText(url, cancellation, *engines);
    }
    return pdfText(url, progress, cancellation, *engines);
}

qsizetype OCR::characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Counts what a reader sees as characters: an "e" followed by a combining accent is one. The
    // finder answers -1 past the end, so an empty text gives 0.
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

bool OCR::acceptsTextSources(const actions::ActionInput &input)
{
    if (!input.onlyKinds({ FileKind::image, FileKind::pdf })) {
        return false;
    }
    for (qsizetype i = 0; i < input.count(); ++i) {
        const QUrl &url = input.urls()[i];
        if (FileKind::classify(url) == FileKind::pdf) {
            continue;
        }
        const actions::ContentType type = FileKind::contentType(url);
        // text() chooses its path by classify, so a file whose content type is PDF but whose kind
        // is not would be decoded as a picture; it is refused here.
        if (type.conformsTo(u"com.adobe.pdf") || !image::ImageReadSupport::canRead(type)) {
            return false;
        }
    }
    return true;
}

} // namespace ostrel::ocr
