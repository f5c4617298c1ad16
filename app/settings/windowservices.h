#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace ostrel::actions {
class ActionRegistry;
}
namespace ostrel::desktop {
class HotKey;
class UrlOpener;
} // namespace ostrel::desktop
namespace ostrel::shell {
class AppSettings;
}
namespace ostrel::telemetry {
class Telemetry;
}

namespace ostrel::settings {

// What the settings and onboarding windows work with. A null pointer or an
// empty function takes the application's own; the pointers must outlive the
// windows.
struct WindowServices {
    shell::AppSettings *settings = nullptr;      // null: AppSettings::shared()
    actions::ActionRegistry *registry = nullptr; // null: ActionRegistry::shared()
    telemetry::Telemetry *telemetry = nullptr;   // the trail of steps; null: AppTelemetry::shared()
    desktop::UrlOpener *opener = nullptr;        // the About links; null: the desktop's handler
    desktop::HotKey *hotKey = nullptr;           // whether the orb's shortcut works; null: HotKey::shared()
    // Whether the orb can be placed on this desktop; empty: not in a Wayland session.
    std::function<bool()> orbPlaceable {};
    // The anonymous reports switch: its value and its change.
    std::function<bool()> reportsEnabled {};
    std::function<void(bool)> setReportsEnabled {};
    // An update check the user asked for; empty: the button does nothing.
    std::function<void()> checkForUpdates {};
    // Asks the user for an output folder, modally; nothing when cancelled.
    // Empty: the desktop's folder chooser.
    std::function<std::optional<QString>(QWidget *parent)> chooseFolder {};
    // The folder that holds the onboarding's "Try" folder; empty: the
    // application's data folder.
    QString dataFolder {};
    // The third-party notices text file; empty: the built-in notices.
    QString acknowledgementsPath {};
    // The maker's web site and support address that About links to; none:
    // the build's. An empty one has no link.
    std::optional<QString> website {};
    std::optional<QString> supportAddress {};
};

// `services` with every empty field filled with the application's own.
WindowServices resolved(WindowServices services);

} // namespace ostrel::settings
