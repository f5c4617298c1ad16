#pragma once

#include "orbgeometry.h"
#include "orbmodel.h"
#include "orbview.h"

#include "actions/actionmode.h"
#include "actions/fileaction.h"
#include "downloads/downloadkind.h"
#include "run/delayscheduler.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QPropertyAnimation;
class QWidget;

namespace ostrel::desktop {
class FileManager;
class HotKey;
} // namespace ostrel::desktop
namespace ostrel::run {
class ActionRunner;
class PreferenceStore;
class RecentStore;
class ToastController;
} // namespace ostrel::run
namespace ostrel::shell {
class AppSettings;
}
namespace ostrel::wheelui {
class WheelController;
}

namespace ostrel::orb {

class OrbExpandedPanel;
class OrbPanel;

// The owner of the floating orb: its window at a screen's edge, its
// expanded panel, where both go and how they move, and what their controls
// do. It shows or hides the orb by the settings and registers the global
// hot key (also while the orb is off: a press then shows it); it tucks the
// orb mostly beyond the edge 3 s after the last activity and brings it back
// when the pointer or a drag reaches it; a drag of the orb itself snaps it
// to the nearer side edge and stores its place ("orbX", "orbY": the
// window's top-left corner). Drops on the orb and the panel's actions open
// the wheel in click mode near the orb; a pasted link is downloaded through
// the action runner.
//
// Made once by the program entry, before the launch sequence applies the
// settings; lives until the end of the event loop. The windows are made
// when first needed (the panel shortly after launch, so that the first
// opening builds nothing) and kept. Main thread only; every callback handed
// to a window, timer or the hot key holds the controller weakly. In a
// Wayland session the orb cannot be placed and never shows.
class OrbController final : public QObject {
    Q_OBJECT

public:
    using OpenWheel = std::function<void(const QList<QUrl> &urls, actions::ActionMode mode, QPoint screenPoint)>;

    // What the controller works with. The pointers must outlive it; an
    // empty field takes the application's own.
    struct Services {
        shell::AppSettings *settings = nullptr;
        desktop::HotKey *hotKey = nullptr;
        run::ActionRunner *runner = nullptr;
        run::ToastController *toast = nullptr;
        run::RecentStore *recents = nullptr;
        run::PreferenceStore *preferences = nullptr; // the orb's stored place
        desktop::FileManager *fileManager = nullptr; // the recent rows' reveal
        run::DelayScheduler *scheduler = nullptr;    // null: the main loop's timers
        MotionLevel motion {};                       // empty: the shared motion policy
        // The interactive screenshot into the wheel.
        std::function<void()> captureScreenshot {};
        // Settings on its general tab.
        std::function<void()> openSettings {};
        // The clipboard's files, else its picture saved as a PNG; empty: the shared reader.
        std::function<void(QObject *receiver, std::function<void(QList<QUrl>)> done)> readClipboard {};
        // The clipboard's plain text; empty: the desktop's clipboard.
        std::function<std::optional<QString>()> clipboardText {};
        // The click-mode wheel; empty: the wheel given with setWheel.
        OpenWheel openWheel {};
        // Folds a click-mode wheel that is open; empty: the wheel given with setWheel.
        std::function<void()> closeClickWheel {};
        // The download petal of a kind; empty: over the shared media-link client.
        std::function<actions::ActionPtr(downloads::DownloadKind)> downloadAction {};
        // The screens, the primary first; empty: the desktop's.
        std::function<QList<OrbScreen>()> screens {};
        std::function<QPoint()> pointer {}; // empty: QCursor::pos()
        // Whether a compositor shows the windows' alpha; empty: whether one runs.
        std::function<bool()> translucent {};
        // Gives the panel the focus for a user event at a server time; empty: the X server's way.
        std::function<void(QWidget &window, quint32 serverTime)> activate {};
        // Whether the orb can be placed; empty: not in a Wayland session.
        std::function<bool()> placeable {};
    };

    static constexpr int side = OrbGeometry::side;
    static constexpr std::chrono::milliseconds tuckDelay { 3000 };
    static constexpr std::chrono::milliseconds collapseDelay { 180 };
    static constexpr std::chrono::milliseconds panelBuildDelay { 800 };
    // The panel's screenshot waits until the panel is off the screen and the
    // windows under it have drawn themselves again.
    static constexpr std::chrono::milliseconds screenshotDelay { 300 };
    // The first-launch place's screen when there is no screen at all.
    static constexpr QRect fallbackScreen { 0, 0, 1440, 900 };

    explicit OrbController(Services services, QObject *parent = nullptr);
    ~OrbController() override;
    Q_DISABLE_COPY_MOVE(OrbController)

    void setWheel(wheelui::WheelController *wheel);

    // Shows the orb when it is switched on (else closes the panel and hides
    // the orb), then registers the stored hot key with toggle as its action.
    void applySettings();
    // Makes the orb window when needed, shows it and schedules the tuck.
    void showOrb();
    // The hot key: closes the open panel, else shows the orb and opens it.
    void toggle(quint32 serverTime = 0);
    // A press of the hot key: a click-mode wheel open meanwhile folds
    // first, then the panel toggles.
    void hotKeyPressed(quint32 serverTime = 0);
    // A click on the orb: closes the open panel, else opens it.
    void clickOrb(quint32 serverTime = 0);
    // Opens the panel beside the orb and gives it the focus.
    void expand(quint32 serverTime = 0);
    // Closes the panel: its content goes, then (0.18 s later, at once at the
    // minimal motion level) the window, unless it was opened again meanwhile.
    void collapse();
    // After a drag of the orb: to the nearer side edge; stores the place.
    void snapToEdge();
    void hover(bool inside);
    void scheduleTuck();
    void tuck();
    void untuck();

    // The wheel near the orb on dropped items, on the clipboard, on the
    // panel's dropped items.
    void openWheelForDrop(const QList<QUrl> &items);
    void openWheel(const QList<QUrl> &items);
    void openClipboard();
    void openDropped(const QList<QUrl> &items);
    void openSettings();
    // The link field: the first web link in `text`, downloaded as `kind`.
    void downloadLink(const QString &text, downloads::DownloadKind kind);
    // The status-bar menu's screenshot.
    void captureScreenshot();
    // The screens came or went: an orb that meets none goes to its first place.
    void screensChanged();
    // A compositor started or stopped: the orb's window, whose alpha channel
    // is chosen when it is made, is made again for the new look where it
    // stood, and the expanded panel the next time it opens (at once when it
    // is closed).
    void compositorChanged();

    OrbModel &model() { return m_model; }
    OrbPanel *orb() const { return m_orb.get(); }
    OrbExpandedPanel *panel() const { return m_panel.get(); }
    // The panel is on screen with its content shown (not on its way out).
    bool isPanelOpen() const;
    // The orb's window is being moved by an animation.
    bool isMoving() const;

    // The screen the orb is on (the main screen without an orb); none when
    // there is no screen.
    std::optional<OrbScreen> orbScreen() const;
    // The screen under the pointer, else the primary.
    std::optional<OrbScreen> mainScreen() const;

Q_SIGNALS:
    // The panel was ordered in or out.
    void panelShown();
    void panelHidden();

private:
    void buildOrbPanel();
    void buildExpandedPanel();
    std::optional<QPoint> storedOrigin() const;
    QList<OrbScreen> screens() const;
    shell::MotionPolicy::Level motionLevel() const;
    void animateOrbFrame(QPoint target);
    void showFailure(const char16_t *key);
    void registerHotKey();

    Services m_services;
    OrbModel m_model;
    QPointer<wheelui::WheelController> m_wheel;
    std::unique_ptr<OrbPanel> m_orb;
    std::unique_ptr<OrbExpandedPanel> m_panel;
    QPropertyAnimation *m_move = nullptr;
    run::DelayedCall m_tuckWork;
    run::DelayedCall m_panelBuild;
    // Ends the clipboard reads still under way with the controller.
    QObject m_reads;
};

} // namespace ostrel::orb
