/*
 * Collects the text of the whole input first and then hands it to the clipboard as one string. The
 * order in run matters: a run without text throws before the clipboard is touched, so what it held
 * stays there, and the note is made only after the write has succeeded.
 */
#include "copytextaction.h"

#include "filetexts.h"
#include "ocr.h"

#include "actions/actionerror.h"
#include "desktop/clipboardwriter.h"
#include "foundation/handover.h"
#include "localisation/l10n.h"

#include <QCoreApplication>

namespace ostrel::ocr {

using actions::ActionError;
using localisation::L10n;

namespace {

// The clipboard belongs to the main thread: a run on a job thread waits
// there for the write.
bool writeOnMainThread(desktop::ClipboardWriter &clipboard, const QString &text)
{
    QCoreApplication *application = QCoreApplication::instance();
    bool written = false;
    // `written` is filled in by the lambda, so it is read only once callOn has reported success;
    // no application object counts as a failed write.
    return application && foundation::callOn(application, [&] { written = clipboard.writeText(text); }) && written;
}

} // namespace

CopyTextAction::CopyTextAction(actions::ActionDeclaration declaration,
                               std::shared_ptr<desktop::ClipboardWriter> clipboard)
    : DeclaredAction(std::move(declaration))
    , m_clipboard(std::move(clipboard))
{ }

bool CopyTextAction::accepts(const actions::ActionInput &input) const
{
    return OCR::acceptsTextSources(input);
}

actions::ActionResult CopyTextAction::run(const actions::ActionInput &input,
                                          const actions::ActionOptions &,
                                          const actions::ActionContext &context) const
{
    QStringList texts;
    FileTexts::read(input.urls(), context, [&texts](qsizetype, const QString &text) { texts.append(text); });
    // A file without text still adds its separator: "a", "" and "b" give four line breaks between
    // a and b. Trimming only clears the two ends.
    const QString text = texts.join(QStringLiteral("\n\n")).trimmed();
    if (text.isEmpty()) {
        throw ActionError::failed(L10n::text(u"tool.ocr.none"));
    }
    if (!m_clipboard || !writeOnMainThread(*m_clipboard, text)) {
        throw ActionError::cannotWrite(L10n::text(u"clipboard.fileName"));
    }
    actions::ActionResult result;
    result.noteKey = QStringLiteral("tool.copyText.done");
    result.noteArgs = { QString::number(OCR::characterCount(text)) };
    return result;
}

} // namespace ostrel::ocr
