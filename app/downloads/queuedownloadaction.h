#pragma once

#include "run/appperformedaction.h"

namespace ostrel::downloadsui {

class DownloadsCenter;

// "Add to list", the download mode's petal that hands the dropped link to
// the download manager: it becomes an item of the queue "main" (a media
// link as video, anything else as a file) and the toast says so. Performed
// on the main thread; the centre must outlive the action.
class QueueDownloadAction final : public run::AppPerformedAction {
public:
    explicit QueueDownloadAction(DownloadsCenter &center);

    // Exactly one dropped item, and it is a web link.
    bool accepts(const actions::ActionInput &input) const override;
    // False without a link; true once the first link is queued, whatever
    // later becomes of the download.
    void perform(const QList<QUrl> &urls, QObject *window, QPointF point, Answer answer) const override;

private:
    DownloadsCenter &m_center;
};

} // namespace ostrel::downloadsui
