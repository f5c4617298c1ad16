/*
 * Joins the local paths of the given items into one text for the clipboard and, when the write
 * succeeds, shows a toast with the first path; the answer callback gets the write's result either
 * way.
 */
#include "copypathaction.h"

#include "run/runsummary.h"
#include "run/toastcontroller.h"

#include "desktop/clipboardwriter.h"
#include "foundation/localpath.h"
#include "localisation/l10n.h"

#include <QStringList>

namespace ostrel::runner {

CopyPathAction::CopyPathAction(actions::ActionDeclaration declaration,
                               desktop::ClipboardWriter &clipboard,
                               run::ToastController &toast)
    : AppPerformedAction(std::move(declaration))
    , m_clipboard(clipboard)
    , m_toast(toast)
{
}

// The items /a/x and /a/y give "/a/x", a line feed and "/a/y". An empty list gives an empty text,
// and a URL that is no local file leaves an empty line.
QString CopyPathAction::pathText(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        paths.append(url.toLocalFile());
    }
    return paths.join(u'\n');
}

void CopyPathAction::perform(const QList<QUrl> &urls, QObject *, QPointF, Answer answer) const
{
    const bool written = m_clipboard.writeText(pathText(urls));
    if (written) {
        std::optional<QString> detail;
        // first() needs at least one item.
        if (!urls.isEmpty()) {
            // Set left to right whatever the interface's direction, as the
            // folder under a saved file is.
            detail = localisation::L10n::shown(
                foundation::LocalPath::display(run::abbreviatedHomePath(urls.first().toLocalFile())));
        }
        m_toast.showDone(localisation::L10n::text(u"toast.pathCopied"), detail, {});
    }
    answer(written);
}

} // namespace ostrel::runner
