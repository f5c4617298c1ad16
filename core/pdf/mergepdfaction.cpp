#include "mergepdfaction.h"

#include "qpdfsupport.h"

#include "actions/actionerror.h"
#include "actions/pdfinput.h"
#include "files/filenames.h"

#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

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
    const qsizetype n = input.count();
    // The sources stay open until the merged document is written: qpdf
    // copies their page contents only then.
    std::vector<std::unique_ptr<QPDF>> sources;
    const std::unique_ptr<QPDF> merged = emptyQPDF();
    QPDFPageDocumentHelper mergedPages(*merged);
    std::optional<QUrl> nameSource;

    for (qsizetype i = 0; i < n; ++i) {
        context.checkCancelled();
        const QUrl &url = input.urls()[i];
        const QString path = url.toLocalFile();
        const QString fileName = FileNames::fileName(path);
        if (FileKind::classify(url) != FileKind::pdf) {
            throw ActionError::cannotRead(fileName);
        }
        if (!nameSource) {
            nameSource = url;
        }
        // Locked, copy-forbidding, unreadable and empty PDFs are refused
        // under the rules every PDF action shares.
        actions::PDFInput::open(url);
        sources.push_back(openQPDF(path, fileName));
        try {
            for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(*sources.back()).getAllPages()) {
                mergedPages.addPage(page, false);
            }
        } catch (const std::exception &) {
            throw ActionError::cannotRead(fileName);
        }
        context.reportProgress(static_cast<double>(i + 1) / static_cast<double>(n) * 0.9);
    }

    const QUrl source = nameSource.value_or(input.urls().first());
    const QString base = FileNames::baseName(FileNames::fileName(source.toLocalFile())) + QStringLiteral("-merged");
    const QUrl output = actions::OutputPlanner::uniqueURL(context.planner.folder(source), base, QStringLiteral("pdf"));
    const QString outputName = FileNames::fileName(output.toLocalFile());
    actions::writeOrRemoveOutput(output, [&](const QString &scratch) { writeQPDF(*merged, scratch, outputName); });

    ActionResult result;
    result.outputs.append(output);
    return result;
}

} // namespace ostrel::pdf
