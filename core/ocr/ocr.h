#pragma once

#include "recognisedline.h"

#include "actions/actioninput.h"
#include "foundation/cancellation.h"

#include <QImage>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace ostrel::ocr {

class EnginePool;
class TesseractEngine;

// Reading the text of pictures and PDF pages: the recognition languages
// (Arabic first when this system reads it), one picture's lines in reading
// order (right to left for Hebrew and Arabic rows), and a whole file: a
// picture directly, a PDF page by its text layer or, when that has 20
// characters or fewer, by recognising a 200 dpi rendering of it.
// Stateless; every function may be called from any thread.
class OCR final {
public:
    OCR() = delete;

    // The languages asked for, in this order: "ar-SA", "ar", "en-US",
    // "en-GB", "fr-FR", "de-DE"; and the list used when none is supported.
    static const QStringList &preferredLanguages();
    static const QStringList &fallbackLanguages();

    // The preferred languages that `supported` holds exactly, in the
    // preferred order; the fallback list when there are none.
    static QStringList languages(const QStringList &supported);
    // The same for this system's recognition models.
    static QStringList languages();
    // The languages the models ("ara", "eng", "fra", "deu") read.
    static QStringList supportedLanguages(const QStringList &models);
    // The models that read `languages`, each once, in order.
    static QStringList modelsFor(const QStringList &languages);

    // Whether line `a` comes before line `b`: rows top to bottom (lines
    // whose centres are further apart vertically than half the smaller
    // height are on different rows); within a row right to left when a's
    // text holds a Hebrew or Arabic character (U+0590 to U+06FF), else left
    // to right.
    static bool readingOrder(const RecognisedLine &a, const RecognisedLine &b);
    // `lines` stably sorted by readingOrder. The order is not transitive for
    // every layout, so the sort is one that stays within bounds whatever the
    // comparisons answer.
    static QList<RecognisedLine> inReadingOrder(QList<RecognisedLine> lines);

    // The text of an opaque picture (flatten alpha first): its lines in
    // reading order joined by line feeds; empty when it has none. Throws
    // CancelledError and ActionError::failed("ocr").
    static QString recognize(TesseractEngine &engine,
                             const QImage &picture,
                             int dpi,
                             const foundation::CancellationToken &cancellation = {});

    // The text of a file. A picture is loaded upright (ActionError::cannotRead
    // naming it when it cannot be); `progress` is not called for it. A PDF
    // (ActionError::cannotRead or ActionError::locked naming it) gives its
    // pages' texts joined by blank lines, pages read on several cores and
    // cancellation checked before each; `progress` gets pages done ÷ page
    // count after each page, never going backwards. The recognisers come
    // from `engines` when given (a run reading several files shares them),
    // else from a pool of this call's own.
    static QString text(const QUrl &url,
                        const std::function<void(double)> &progress = {},
                        const foundation::CancellationToken &cancellation = {},
                        EnginePool *engines = nullptr);

    // The number of characters a reader sees (a letter with a combining
    // accent is one).
    static qsizetype characterCount(const QString &text);

    // What both text petals take: pictures this program reads and PDFs,
    // nothing else, at least one item.
    static bool acceptsTextSources(const actions::ActionInput &input);
};

} // namespace ostrel::ocr
