#include "mergepdfaction.h"

#include "qpdfsupport.h"

#include "actions/actionerror.h"
#include "files/filenames.h"
#include "foundation/parallel.h"
#include "image/imagereadsupport.h"
#include "image/imagestopdf.h"
#include "foundation/localpath.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <atomic>
#include <optional>
#include <vector>

namespace ostrel::pdf {

using actions::ActionError;
using actions::ActionResult;
using actions::FileKind;
using files::FileNames;

MergePDFAction::MergePDFAction(actions::ActionDeclaration declaration)
    : DeclaredAction(std::move(declaration))
{
}

bool MergePDFAction::accepts(const actions::ActionInput &input) const
{
    if (input.count() < 2 || !input.onlyKinds({ FileKind::pdf, FileKind::image })
        || !input.kindSet().contains(FileKind::pdf)) {
        return false;
    }
    for (const QUrl &url : input.urls()) {
        if (FileKind::classify(url) != FileKind::pdf && !image::ImageReadSupport::canRead(url)) {
            return false;
        }
    }
    return true;
}

ActionResult MergePDFAction::run(const actions::ActionInput &input,
                                 const actions::ActionOptions &,
                                 const actions::ActionContext &context) const
{
    const QList<QUrl> &urls = input.urls();
    const qsizetype n = urls.size();

    // Every input is made ready side by side: PDFs are opened, checked and
    // parsed, pictures decoded and compressed into page images, all in
    // memory. The pages are then added in drop order on this thread. The
    // PDFs stay open until the merged document is written: qpdf copies their
    // page contents only then.
    struct Prepared {
        bool isPDF = false;
        std::unique_ptr<QPDF> pdf;
        std::optional<image::ImagesToPDF::PicturePage> picture;
    };
    std::vector<Prepared> prepared(static_cast<size_t>(n));
    foundation::ProgressCounter progress(n, [&](double fraction) { context.reportProgress(fraction * 0.9); });
    foundation::parallelFor(n, context.cancellation, [&](qsizetype i) {
        Prepared &item = prepared[static_cast<size_t>(i)];
        const QString path = foundation::LocalPath::ofUrl(urls[i]);
        item.isPDF = FileKind::classify(urls[i]) == FileKind::pdf;
        if (item.isPDF) {
            item.pdf = openInputQPDF(path, FileNames::fileName(path), true);
        } else {
            // A picture that cannot become a page fails the merge, naming the
            // picture (the reader's own "image" would not say which one).
            try {
                item.picture = image::ImagesToPDF::preparePage(urls[i]);
            } catch (const ActionError &error) {
                if (error.errorCase() == ActionError::Case::cannotRead) {
                    throw ActionError::cannotRead(FileNames::fileName(path));
                }
                throw;
            }
        }
        progress.step();
    });
    context.checkCancelled();

    const std::unique_ptr<QPDF> merged = emptyQPDF();
    QPDFPageDocumentHelper mergedPages(*merged);
    for (qsizetype i = 0; i < n; ++i) {
        Prepared &item = prepared[static_cast<size_t>(i)];
        const QString fileName = FileNames::fileName(foundation::LocalPath::ofUrl(urls[i]));
        if (item.isPDF) {
            try {
                for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(*item.pdf).getAllPages()) {
                    mergedPages.addPage(page, false);
                }
            } catch (const std::exception &) {
                throw ActionError::cannotRead(fileName);
            }
            continue;
        }
        // Nor may a picture go missing on the way into the document.
        const size_t before = mergedPages.getAllPages().size();
        image::ImagesToPDF::addPage(*merged, *item.picture);
        if (mergedPages.getAllPages().size() != before + 1) {
            throw ActionError::cannotRead(fileName);
        }
        item.picture.reset();
    }

    // Named after the first PDF in drop order.
    QUrl source = urls.first();
    for (qsizetype i = 0; i < n; ++i) {
        if (prepared[static_cast<size_t>(i)].isPDF) {
            source = urls[i];
            break;
        }
    }
    const QString base = FileNames::baseName(FileNames::fileName(foundation::LocalPath::ofUrl(source))) + QStringLiteral("-merged");
    const QUrl output = context.planner.uniqueURL(context.planner.folder(source), base, QStringLiteral("pdf"));
    const QString outputName = FileNames::fileName(foundation::LocalPath::ofUrl(output));
    ActionResult result;
    result.outputs.append(
        actions::writeOrRemoveOutput(output, [&](const QString &scratch) { writeQPDF(*merged, scratch, outputName); }));
    return result;
}

} // namespace ostrel::pdf
