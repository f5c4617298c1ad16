#pragma once

#include "neighbours.h"

#include "x11/dragsensor.h"

#include <QObject>
#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>

namespace ostrel::actions {
class ActionRegistry;
}
namespace ostrel::desktop {
class FileManager;
class UrlOpener;
} // namespace ostrel::desktop
namespace ostrel::run {
class DelayScheduler;
class RecentStore;
} // namespace ostrel::run
namespace ostrel::shell {
class AppSettings;
class Feedback;
class MainMenu;
class MenuBarController;
class MotionPolicy;
} // namespace ostrel::shell
namespace ostrel::telemetry {
class Telemetry;
}
namespace ostrel::launch {

// The application's delegate: it owns the wheel controller (made with it)
// and the status-bar menu (made at launch), wires every part together in a
// fixed order when launching finishes, and answers the desktop's events:
// opening the application again, opening "ostreltools:" links, and the end
// of the process. Main thread only; lives as long as the event loop runs.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    // What the delegate works with. The pointers must outlive it.
    struct Services {
        shell::AppSettings *settings = nullptr;
        actions::ActionRegistry *registry = nullptr;
        run::ActionRunner *runner = nullptr;
        run::RecentStore *recents = nullptr;
        shell::Feedback *feedback = nullptr;
        shell::MotionPolicy *motion = nullptr;
        telemetry::Telemetry *telemetry = nullptr;
        desktop::FileManager *fileManager = nullptr;
        desktop::UrlOpener *opener = nullptr;
        // The share petals, registered at launch.
        std::function<QList<actions::ActionPtr>()> shareActions {};
        // Whether the clipboard holds files or a picture, and its reading
        // (the files, else the picture saved as a PNG); empty: the shared reader.
        std::function<bool()> canReadClipboard {};
        std::function<void(QObject *receiver, std::function<void(QList<QUrl>)> done)> readClipboard {};
        // The main screen's available area; empty: the primary screen's.
        std::function<QRect()> mainScreenFrame {};
        // Ends the event loop; empty: QCoreApplication::quit.
        std::function<void()> quit {};
        // For the wheel controller; see WheelController::Services.
        std::unique_ptr<x11::DragSensor> sensor {};
        run::DelayScheduler *scheduler = nullptr;
        std::function<QPoint()> pointer {};
        std::function<bool()> translucent {};
        Neighbours neighbours {};
    };

    explicit AppDelegate(Services services, QObject *parent = nullptr);
    ~AppDelegate() override;
    Q_DISABLE_COPY_MOVE(AppDelegate)

    // The launch sequence, once, when the event loop runs.
    void applicationDidFinishLaunching();
    // The application was opened again: with no window of it visible, the
    // settings window shows on its general tab. Always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // The same, asking the application whether a window of it is visible.
    void reopen();
    // Each URL in order goes to the downloads centre.
    void openURLs(const QList<QUrl> &urls);
    // The end of the process (Quit, or the session ending): the download
    // engine's state is written; nothing else is saved here. Once.
    void applicationWillTerminate();
    // The main menu's settings command.
    void openSettingsFromMenu();
    // An update check the user asked for (the status-bar menu, About).
    void checkForUpdates();
    // The status-bar menu's clipboard command: the clipboard's files (or its
    // picture) open the wheel in tools mode at the centre of the main screen.
    void clipboardToWheel();

    // Whether a window of the application (not a panel, menu or tray
    // helper) is on screen.
    static bool hasVisibleWindows();

    wheelui::WheelController &wheel() const { return *m_wheel; }
    shell::MenuBarController *menuBar() const { return m_menuBar.get(); }
    shell::MainMenu *mainMenu() const { return m_mainMenu.get(); }
    bool hasLaunched() const { return m_launched; }

Q_SIGNALS:
    // The launch sequence has run.
    void launched();

private:
    void buildMainMenu();
    void quit();

    shell::AppSettings &m_settings;
    actions::ActionRegistry &m_registry;
    run::ActionRunner &m_runner;
    run::RecentStore &m_recents;
    telemetry::Telemetry &m_telemetry;
    desktop::FileManager &m_fileManager;
    desktop::UrlOpener &m_opener;
    std::function<QList<actions::ActionPtr>()> m_shareActions;
    std::function<bool()> m_canReadClipboard;
    std::function<void(QObject *, std::function<void(QList<QUrl>)>)> m_readClipboard;
    std::function<QRect()> m_mainScreenFrame;
    std::function<void()> m_quit;

    SettingsWindows &m_settingsWindows;
    EditorPresenter &m_editors;
    DownloadsCentre &m_downloads;
    Orb &m_orb;
    ReportsAndUpdates &m_reports;

    std::unique_ptr<wheelui::WheelController> m_wheel;
    std::unique_ptr<shell::MainMenu> m_mainMenu;
    std::unique_ptr<shell::MenuBarController> m_menuBar;
    bool m_launched = false;
    bool m_terminated = false;
};

} // namespace ostrel::launch
