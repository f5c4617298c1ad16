#include "mergepdfaction.h"

#include "qpdfsupport.h"

#include "actions/actionerror.h"
#include "files/filenames.h"
#include "foundation/parallel.h"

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
        if (FileKind::classify(url) != FileKind::pdf) {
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

    // Every input is opened, checked and parsed side by side; the pages are
    // then copied in drop order. The sources stay open until the merged
    // document is written: qpdf copies their page contents only then.
    std::vector<std::unique_ptr<QPDF>> sources(static_cast<size_t>(n));
    std::atomic<qsizetype> loaded { 0 };
    foundation::parallelFor(n, context.cancellation, [&](qsizetype i) {
        const QString path = urls[i].toLocalFile();
        const QString fileName = FileNames::fileName(path);
        if (FileKind::classify(urls[i]) != FileKind::pdf) {
            throw ActionError::cannotRead(fileName);
        }
        sources[static_cast<size_t>(i)] = openInputQPDF(path, fileName, true);
        context.reportProgress(static_cast<double>(loaded.fetch_add(1) + 1) / static_cast<double>(n) * 0.9);
    });
    context.checkCancelled();

    const std::unique_ptr<QPDF> merged = emptyQPDF();
    QPDFPageDocumentHelper mergedPages(*merged);
    std::optional<QUrl> nameSource;
    for (qsizetype i = 0; i < n; ++i) {
        const QUrl &url = urls[i];
        if (!nameSource) {
            nameSource = url;
        }
        try {
            for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(*sources[static_cast<size_t>(i)]).getAllPages()) {
                mergedPages.addPage(page, false);
            }
        } catch (const std::exception &) {
            throw ActionError::cannotRead(FileNames::fileName(url.toLocalFile()));
        }
    }

    const QUrl source = nameSource.value_or(urls.first());
    const QString base = FileNames::baseName(FileNames::fileName(source.toLocalFile())) + QStringLiteral("-merged");
    const QUrl output = actions::OutputPlanner::uniqueURL(context.planner.folder(source), base, QStringLiteral("pdf"));
    const QString outputName = FileNames::fileName(output.toLocalFile());
    actions::writeOrRemoveOutput(output, [&](const QString &scratch) { writeQPDF(*merged, scratch, outputName); });

    ActionResult result;
    result.outputs.append(output);
    return result;
}

} // namespace ostrel::pdf
