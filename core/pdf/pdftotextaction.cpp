#include "pdftotextaction.h"

#include "drawnglyphs.h"
#include "pdftext.h"
#include "popplersupport.h"

#include "actions/actionerror.h"
#include "actions/pdfinput.h"
#include "documents/documentconverter.h"
#include "files/fileio.h"
#include "foundation/parallel.h"
#include "localisation/l10n.h"
#include "foundation/localpath.h"

#include <QFileInfo>
#include <QTextDocument>

#include <poppler-qt6.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace ostrel::pdf {

using actions::ActionError;
using actions::ActionResult;
using actions::FileKind;

namespace {

// What one worker reads pages with: the run's own document on the calling
// thread, its own copy on every other.
struct PageReader {
    Poppler::Document *document = nullptr;
    std::unique_ptr<Poppler::Document> owned;
    std::unique_ptr<PageStyles> styles;
    std::optional<DrawnGlyphs> glyphs;
};

} // namespace

PDFToTextAction::PDFToTextAction(documents::DocumentFormat target,
                                 actions::ActionMode mode,
                                 QString titleKey,
                                 QString symbol)
    : m_target(std::move(target))
    , m_mode(mode)
    , m_titleKey(std::move(titleKey))
    , m_symbol(std::move(symbol))
{
}

QString PDFToTextAction::id() const
{
    return QStringLiteral("convert.pdf.") + m_target.id();
}

int PDFToTextAction::sortOrder() const
{
    // The place of the target in the document conversion table.
    const qsizetype position = documents::DocumentFormat::all().indexOf(m_target);
    return position < 0 ? 39 : 30 + static_cast<int>(position);
}

bool PDFToTextAction::accepts(const actions::ActionInput &input) const
{
    return input.onlyKinds({ FileKind::pdf });
}

StyledText PDFToTextAction::documentText(const QUrl &url,
                                         bool styled,
                                         const actions::ActionContext &context,
                                         const std::function<void(double)> &pageProgress)
{
    const std::unique_ptr<Poppler::Document> document = actions::PDFInput::open(url);
    const QString path = foundation::LocalPath::ofUrl(url);
    const QString fileName = QFileInfo(path).fileName();
    const int pageCount = document->numPages();

    // Null: the page could not be fetched and is left out.
    std::vector<std::optional<StyledText>> pages(static_cast<size_t>(pageCount));
    foundation::ProgressCounter progress(pageCount, pageProgress);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> callerDocumentTaken { false };

    // Opening a document costs about as much as reading a few pages of text,
    // so small files are read by fewer workers.
    const int workers = std::max(1, pageCount / 4);
    foundation::parallelForWithState<PageReader>(
        pageCount,
        context.cancellation,
        [&] {
            PageReader reader;
            if (std::this_thread::get_id() == caller && !callerDocumentTaken.exchange(true)) {
                reader.document = document.get();
            } else {
                reader.owned = loadPoppler(path);
                if (!reader.owned) {
                    throw ActionError::cannotRead(fileName);
                }
                if (reader.owned->isLocked()) {
                    throw ActionError::locked(fileName);
                }
                reader.document = reader.owned.get();
            }
            if (styled) {
                reader.styles = PageStyles::open(path);
            }
            reader.glyphs.emplace(path);
            return reader;
        },
        [&](PageReader &reader, qsizetype index) {
            const int pageIndex = static_cast<int>(index);
            const std::unique_ptr<Poppler::Page> page(reader.document->page(pageIndex));
            if (page) {
                const QString text = PDFText::pageText(*page, *reader.glyphs);
                pages[static_cast<size_t>(index)]
                    = reader.styles ? PDFText::applyStyles(text, reader.styles->words(pageIndex)) : StyledText(text);
            }
            progress.step();
        },
        workers);
    context.checkCancelled();

    // Pages are joined by line feed, form feed, line feed, and only once
    // some text has been collected, so no separator comes before the first
    // text; a page without text after one with text still adds one.
    static const QString separator = QStringLiteral("\n\f\n");
    StyledText text;
    for (const std::optional<StyledText> &page : pages) {
        if (!page) {
            continue;
        }
        if (!text.isEmpty()) {
            text.appendPlain(separator);
        }
        text.append(*page);
    }
    return text;
}

ActionResult PDFToTextAction::run(const actions::ActionInput &input,
                                  const actions::ActionOptions &,
                                  const actions::ActionContext &context) const
{
    ActionResult result;
    const qsizetype n = input.count();
    const bool styled = m_target.id() != u"txt";
    for (qsizetype i = 0; i < n; ++i) {
        const QUrl &url = input.urls()[i];
        context.checkCancelled();
        const StyledText text = documentText(url, styled, context, [&](double fraction) {
            context.reportProgress((static_cast<double>(i) + fraction) / static_cast<double>(n));
        });
        if (text.text().trimmed().isEmpty()) {
            throw ActionError::failed(localisation::L10n::text(u"error.pdfNoText"));
        }
        const QUrl output = context.planner.outputURL(url, std::nullopt, m_target.ext());
        const QUrl written = actions::writeOrRemoveOutput(output, [&](const QString &path) {
            if (styled) {
                documents::DocumentConverter::write(*text.toTextDocument(), m_target, path, context.cancellation);
            } else {
                // The plain characters in UTF-8, as the converter writes plain
                // text, without building a rich document first.
                files::FileIO::writeBytes(path, text.text().toUtf8());
            }
        });
        result.outputs.append(written);
        context.reportProgress(static_cast<double>(i + 1) / static_cast<double>(n));
    }
    return result;
}

} // namespace ostrel::pdf
