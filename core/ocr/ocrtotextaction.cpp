/*
 * Turns the text of each input into a file of its own. FileTexts::read hands the callback one text
 * with the index of its input; the index finds the URL the output is named after, and the written
 * file joins the result.
 */
#include "ocrtotextaction.h"

#include "filetexts.h"
#include "ocr.h"

#include "actions/actionerror.h"
#include "image/imageoutput.h"
#include "localisation/l10n.h"
#include "foundation/atomicfile.h"
#include "foundation/localpath.h"

#include <QFile>
#include <QFileInfo>

namespace ostrel::ocr {

using actions::ActionError;

namespace {

void writeText(const QUrl &target, const QString &text)
{
    // toUtf8 adds no byte-order mark and leaves line feeds as they are.
    foundation::writeFile(foundation::LocalPath::ofUrl(target), text.toUtf8());
}

} // namespace

bool OCRToTextAction::accepts(const actions::ActionInput &input) const
{
    return OCR::acceptsTextSources(input);
}

actions::ActionResult OCRToTextAction::run(const actions::ActionInput &input,
                                           const actions::ActionOptions &,
                                           const actions::ActionContext &context) const
{
    actions::ActionResult result;
    FileTexts::read(input.urls(), context, [&](qsizetype index, const QString &text) {
        // Trimming serves this test alone: a text of spaces and line feeds counts as none.
        // Throwing here comes before an output is planned.
        if (text.trimmed().isEmpty()) {
            throw ActionError::failed(localisation::L10n::text(u"tool.ocr.none"));
        }
        const QUrl output
            = context.planner.outputURL(input.urls()[index], QStringLiteral("text"), QStringLiteral("txt"));
        // The text as recognised, surrounding white space and all.
        result.outputs.append(
            image::ImageOutput::writeOrRemove(output, [&text](const QUrl &target) { writeText(target, text); }));
    });
    return result;
}

} // namespace ostrel::ocr
