// The process-wide runner, toast and recent results, over this application's
// windows, settings, sounds and telemetry. Each is made on first use, on the
// main thread, and lives until the process ends (they hold windows, which must
// not outlive the application object in static destructors).

#include "desktopservices.h"
#include "optionswindowcontroller.h"
#include "quicklook.h"
#include "toastpanelwindow.h"
#include "userdefaultspreferences.h"

#include "run/actionrunner.h"
#include "run/recentstore.h"
#include "run/toastcontroller.h"

#include "services/apptelemetry.h"
#include "shell/appinfo.h"
#include "shell/appsettings.h"
#include "shell/feedback.h"
#include "shell/userdefaults.h"

namespace ostrel::runner {
namespace {

run::PreferenceStore &preferences()
{
    static auto *store = new UserDefaultsPreferences(shell::UserDefaults::standard());
    return *store;
}

} // namespace
} // namespace ostrel::runner

namespace ostrel::run {

ToastController &ToastController::shared()
{
    static auto *toast = new ToastController(
        [](ToastController &controller) -> std::unique_ptr<ToastPanel> {
            runner::DesktopServices &desktop = runner::DesktopServices::shared();
            return std::make_unique<runner::ToastPanelWindow>(
                controller,
                runner::ToastActions {
                    .preview = [](const QList<QUrl> &outputs) { runner::QuickLook::shared().show(outputs); },
                    .fileManager = &desktop.fileManager,
                    .clipboard = &desktop.clipboard,
                    .opener = &desktop.opener,
                    .supportAddress = QStringLiteral(OSTREL_SUPPORT_EMAIL),
                    .appName = shell::appDisplayName(),
                });
        },
        DelayScheduler::mainLoop());
    return *toast;
}

RecentStore &RecentStore::shared()
{
    static auto *recents = new RecentStore(runner::preferences());
    return *recents;
}

ActionRunner &ActionRunner::shared()
{
    static runner::OptionsWindowController::Presenter optionsWindows;
    static auto *instance = new ActionRunner({
        .toast = &ToastController::shared(),
        .recents = &RecentStore::shared(),
        .preferences = &runner::preferences(),
        .telemetry = &services::AppTelemetry::shared(),
        .planner = [] { return shell::AppSettings::shared().outputPlanner(); },
        .options = &optionsWindows,
        .playSound = [](const QString &name, float volume) { shell::playSound(name, volume); },
        .registry = nullptr,
        .scheduler = nullptr,
    });
    return *instance;
}

} // namespace ostrel::run
