#pragma once

#include "neighbours.h"

namespace ostrel::downloadsui {
class DownloadsCenter;
class DownloadsWindowController;
} // namespace ostrel::downloadsui

namespace ostrel::launch {

// The downloads centre as the launch sequence reaches it, with the "Add to
// list" petal it adds to the wheel; the centre's requests for its window
// open `window`. Both must outlive it.
class DownloadsNeighbour final : public DownloadsCentre {
public:
    DownloadsNeighbour(downloadsui::DownloadsCenter &center, downloadsui::DownloadsWindowController &window);

    QList<actions::ActionPtr> applicationActions() override;
    void start() override;
    void handleURL(const QUrl &url) override;
    void showWindow() override;
    void saveState() override;
    void watchClipboard() override;

private:
    downloadsui::DownloadsCenter &m_center;
};

} // namespace ostrel::launch
