/*
 * Hands a single dropped web link to the downloads centre's main queue: accepts() narrows the drop
 * to one link, and perform() queues it and reports through the answer callback.
 */
#include "queuedownloadaction.h"

#include "downloadscenter.h"

#include "actions/actioninput.h"

namespace ostrel::downloadsui {

QueueDownloadAction::QueueDownloadAction(DownloadsCenter &center)
    : AppPerformedAction({ QStringLiteral("download.queue"),
                           actions::ActionMode::download,
                           QStringLiteral("dm.petal.queue"),
                           QStringLiteral("tray.and.arrow.down"),
                           5 })
    , m_center(center)
{
}

bool QueueDownloadAction::accepts(const actions::ActionInput &input) const
{
    return input.urls().size() == 1 && input.onlyKinds({ actions::FileKind::link });
}

void QueueDownloadAction::perform(const QList<QUrl> &urls, QObject *, QPointF, Answer answer) const
{
    if (urls.isEmpty()) {
        answer(false);
        return;
    }
    // No kind is passed, and the answer follows at once, without waiting for the download.
    m_center.enqueue(urls.first(), std::nullopt, downloads::DownloadQueue::mainID.toString());
    answer(true);
}

} // namespace ostrel::downloadsui
