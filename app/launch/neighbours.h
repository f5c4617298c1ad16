#pragma once

#include "run/actionrunner.h"
#include "shell/settingsclients.h"

#include <QList>
#include <QUrl>

namespace ostrel::x11 {
class DragMonitor;
}
namespace ostrel::wheelui {
class WheelController;
}

namespace ostrel::launch {

// What the launch sequence asks of the parts that are built apart from it:
// the settings and onboarding windows, the editors, the downloads centre,
// the floating orb, telemetry and the updater. Each is an interface whose
// own default does nothing, so that the application starts and runs before
// those parts exist; each part's controller implements its interface and is
// handed to the application delegate in the program entry.

// The settings and onboarding windows.
class SettingsWindows {
public:
    enum class Tab { general, shortcuts, petals, about };

    virtual ~SettingsWindows() = default;
    // Shows the settings window on `tab`, built the first time.
    virtual void showSettings(Tab tab) { Q_UNUSED(tab) }
    // Shows the welcome window on `page` (0 is the first).
    virtual void showOnboarding(int page) { Q_UNUSED(page) }
    // The wheel's drag monitor, whose count of recognised drags the try-it
    // page follows. It outlives the windows.
    virtual void setDragMonitor(x11::DragMonitor *monitor) { Q_UNUSED(monitor) }
};

// The crop, redact, annotate and signing editors.
class EditorPresenter {
public:
    virtual ~EditorPresenter() = default;
    // Opens the editor of `kind` on the first file, finishing any open one
    // without an answer; calls `answer` once, with the options or with
    // nothing (closed or replaced: nothing runs). Without editors nothing
    // opens and the answer is nothing.
    virtual void present(actions::EditorKind kind,
                         const actions::ActionPtr &action,
                         const QList<QUrl> &urls,
                         const QList<actions::FileKind> &kinds,
                         run::ActionRunner::EditorAnswer answer)
    {
        Q_UNUSED(kind)
        Q_UNUSED(action)
        Q_UNUSED(urls)
        Q_UNUSED(kinds)
        answer(std::nullopt);
    }
};

// The downloads centre, owner of the download engine. As the settings'
// clipboard-watch target it starts or stops watching for copied links.
class DownloadsCentre : public shell::ClipboardWatchTarget {
public:
    // The application-side petals it adds to the wheel ("download.queue").
    virtual QList<actions::ActionPtr> applicationActions() { return {}; }
    // Queued transfers resume, the schedule runs, clipboard watching arms.
    virtual void start() { }
    // An opened URL; only the application's own "ostreltools:" links act.
    virtual void handleURL(const QUrl &url) { Q_UNUSED(url) }
    // The downloads window, without a sheet.
    virtual void showWindow() { }
    // Writes the download engine's state at once (the end of the process).
    virtual void saveState() { }
};

// The floating orb and the screenshot into the wheel.
class Orb : public shell::OrbSettingsTarget {
public:
    // The wheel it opens (held weakly: the wheel outlives it anyway).
    virtual void setWheel(wheelui::WheelController *wheel) { Q_UNUSED(wheel) }
    // Shows or hides the orb by the settings and registers the hot key.
    void applySettings() override { }
    // The interactive screenshot that opens the wheel on the picture.
    virtual void captureScreenshot() { }
};

// Anonymous statistics, error reports and the updater.
class ReportsAndUpdates {
public:
    virtual ~ReportsAndUpdates() = default;
    virtual void startTelemetry() { }
    virtual void startUpdater() { }
    // An update check the user asked for.
    virtual void checkForUpdates() { }
};

// The parts the application delegate works with; null takes the default.
struct Neighbours {
    SettingsWindows *settingsWindows = nullptr;
    EditorPresenter *editors = nullptr;
    DownloadsCentre *downloads = nullptr;
    Orb *orb = nullptr;
    ReportsAndUpdates *reports = nullptr;
};

} // namespace ostrel::launch
