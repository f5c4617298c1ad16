#pragma once

#include "downloadsfilter.h"
#include "downloadswindow.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel::telemetry {
class Telemetry;
}

namespace ostrel::downloadsui {

// Opens the downloads window: built on the first show and kept (closing it
// only hides it), so a later show brings it back as it was left. A show that
// names a sheet replaces the window with a fresh one (all downloads, nothing
// selected) with that sheet open. Each show records the step and brings the
// window to the front in answer to the event that asked for it; where the
// window manager refuses focus to it, it marks the window urgent instead.
// Main thread only; the services outlive it.
class DownloadsWindowController final : public QObject {
    Q_OBJECT

public:
    struct Services {
        DownloadsWindowServices window;
        telemetry::Telemetry *telemetry = nullptr;
        // The server time of the user's action that asked for the window: the
        // tray click, or the launch that handed a link or a reopen over
        // (0 when unknown).
        std::function<quint32()> eventTime;
    };

    explicit DownloadsWindowController(Services services, QObject *parent = nullptr);
    ~DownloadsWindowController() override;
    Q_DISABLE_COPY_MOVE(DownloadsWindowController)

    void show(const std::optional<DownloadsSheet> &sheet = std::nullopt);

    // Null until the first show.
    DownloadsWindow *window() const { return m_window; }
    std::optional<DownloadsSheet> pendingSheet() const { return m_pendingSheet; }

private:
    Services m_services;
    QPointer<DownloadsWindow> m_window;
    std::optional<DownloadsSheet> m_pendingSheet;
};

} // namespace ostrel::downloadsui
