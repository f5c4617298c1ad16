/*
 * Hands the files to the clipboard writer and shows a toast with their number only if the write
 * succeeded; the answer callback gets the writer's result in either case.
 */
#include "copyfilesaction.h"

#include "run/toastcontroller.h"

#include "desktop/clipboardwriter.h"
#include "localisation/l10n.h"

namespace ostrel::runner {

CopyFilesAction::CopyFilesAction(actions::ActionDeclaration declaration,
                                 desktop::ClipboardWriter &clipboard,
                                 run::ToastController &toast)
    : AppPerformedAction(std::move(declaration))
    , m_clipboard(clipboard)
    , m_toast(toast)
{
}

// The window and the point are ignored, as nothing here is placed by them.
void CopyFilesAction::perform(const QList<QUrl> &urls, QObject *, QPointF, Answer answer) const
{
    const bool written = m_clipboard.writeFiles(urls);
    if (written) {
        m_toast.showDone(localisation::L10n::plural(u"toast.copied", urls.size()), std::nullopt, {});
    }
    answer(written);
}

} // namespace ostrel::runner
