/*
 * Stamps a signature picture on the chosen places of one PDF and writes the result as a new file.
 * `run` reads the picture and then the places from the option text, and stops with an error before
 * an output is planned if either gives nothing to work with. After that the planner names the
 * output, and PDFSigner draws into a scratch path handed out by writeOrRemoveOutput.
 */
#include "signpdfaction.h"

#include "pdfsigner.h"
#include "signatureplacement.h"

#include "actions/actionerror.h"
#include "files/filenames.h"

namespace ostrel::pdf {

using actions::ActionError;
using actions::ActionResult;
using actions::FileKind;

SignPDFAction::SignPDFAction(actions::ActionDeclaration declaration)
    : DeclaredAction(std::move(declaration))
{
}

actions::ActionInteraction SignPDFAction::interaction() const
{
    return actions::ActionInteraction::editor(actions::EditorKind::sign);
}

bool SignPDFAction::accepts(const actions::ActionInput &input) const
{
    return input.count() == 1 && input.onlyKinds({ FileKind::pdf });
}

ActionResult SignPDFAction::run(const actions::ActionInput &input,
                                const actions::ActionOptions &options,
                                const actions::ActionContext &context) const
{
    if (input.urls().isEmpty()) {
        throw ActionError::unsupportedInput();
    }
    const QUrl source = input.urls().first();
    const auto signature = PDFSigner::signatureImage(QStringView(options.value(QStringLiteral("signature"))));
    if (!signature) {
        throw ActionError::nothingToDo();
    }
    const QList<SignaturePlacement> placements
        = SignaturePlacement::decode(options.value(QStringLiteral("placements")));
    // `decode` leaves out items it cannot read, so an empty list means either no places or none
    // readable; with "x:…;0:…" the stamp on page 0 can still go ahead.
    if (placements.isEmpty()) {
        throw ActionError::nothingToDo();
    }
    context.checkCancelled();
    context.reportProgress(0.1);

    const QUrl output = context.planner.outputURL(source, QStringLiteral("signed"), QStringLiteral("pdf"));
    const QString outputName = files::FileNames::fileName(output.toLocalFile());
    const QUrl written = actions::writeOrRemoveOutput(output, [&](const QString &scratch) {
        PDFSigner::sign(source, scratch, outputName, *signature, placements, context.cancellation);
    });

    context.reportProgress(1.0);
    ActionResult result;
    result.outputs.append(written);
    return result;
}

} // namespace ostrel::pdf
