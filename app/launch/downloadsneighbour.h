#pragma once

#include "neighbours.h"

namespace ostrel::downloadsui {
class DownloadsCenter;
}

namespace ostrel::launch {

// The downloads centre as the launch sequence reaches it, with the "Add to
// list" petal it adds to the wheel. The centre must outlive it.
class DownloadsNeighbour final : public DownloadsCentre {
public:
    explicit DownloadsNeighbour(downloadsui::DownloadsCenter &center);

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
