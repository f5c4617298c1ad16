#pragma once

#include "neighbours.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

namespace ostrel::desktop {
class HotKey;
}
namespace ostrel::orb {
class ScreenshotCapture;
}
namespace ostrel::run {
class ToastController;
}
namespace ostrel::shell {
class AppSettings;
}

namespace ostrel::launch {

// The floating orb's place in the launch sequence, as far as it is built:
// the screenshot into the wheel, and the global hot key, registered at launch
// and again after every change of the orb's settings (also while the orb is
// switched off). Until the orb's panel exists, the hot key brings the
// clipboard's files (or its picture) into the wheel at the pointer, as the
// panel's clipboard button will; with nothing usable on the clipboard a
// toast says so. Main thread only; the services must outlive it.
class OrbNeighbour final : public Orb {
public:
    struct Services {
        shell::AppSettings *settings = nullptr;
        desktop::HotKey *hotKey = nullptr;
        orb::ScreenshotCapture *screenshot = nullptr;
        run::ToastController *toast = nullptr; // null: the shared toast
        // The clipboard's files, else its picture saved as a PNG; empty: the shared reader.
        std::function<void(QObject *receiver, std::function<void(QList<QUrl>)> done)> readClipboard {};
        std::function<QPoint()> pointer {}; // empty: QCursor::pos()
        // Opens the click-mode wheel; empty: the wheel set with setWheel.
        std::function<void(const QList<QUrl> &urls, actions::ActionMode mode, QPoint screenPoint)> openWheel {};
    };

    explicit OrbNeighbour(Services services);

    void setWheel(wheelui::WheelController *wheel) override;
    void applySettings() override;
    void captureScreenshot() override;

    // What a press of the hot key does.
    void hotKeyPressed();

private:
    Services m_services;
    QPointer<wheelui::WheelController> m_wheel;
    // Ends the clipboard reads still under way with the neighbour.
    QObject m_reads;
};

} // namespace ostrel::launch
