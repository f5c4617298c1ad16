#include "appdelegate.h"

#include "actions/actionregistry.h"
#include "shell/appsettings.h"
#include "shell/clipboardreader.h"
#include "shell/mainmenu.h"
#include "shell/menubarcontroller.h"
#include "ui/greentextselection.h"
#include "wheel/wheelcontroller.h"
#include "x11/dragsensor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace ostrel::launch {

namespace {

// A neighbouring part, or its default that does nothing when it is not built.
template <typename Part>
Part &partOrNothing(Part *part)
{
    static Part nothing;
    return part ? *part : nothing;
}

} // namespace

AppDelegate::AppDelegate(Services services, QObject *parent)
    : QObject(parent)
    , m_settings(*services.settings)
    , m_registry(*services.registry)
    , m_runner(*services.runner)
    , m_recents(*services.recents)
    , m_telemetry(*services.telemetry)
    , m_fileManager(*services.fileManager)
    , m_opener(*services.opener)
    , m_shareActions(std::move(services.shareActions))
    , m_canReadClipboard(std::move(services.canReadClipboard))
    , m_readClipboard(std::move(services.readClipboard))
    , m_mainScreenFrame(std::move(services.mainScreenFrame))
    , m_quit(std::move(services.quit))
    , m_settingsWindows(partOrNothing(services.neighbours.settingsWindows))
    , m_editors(partOrNothing(services.neighbours.editors))
    , m_downloads(partOrNothing(services.neighbours.downloads))
    , m_orb(partOrNothing(services.neighbours.orb))
    , m_reports(partOrNothing(services.neighbours.reports))
{
    // The wheel controller is made with the delegate; it starts at launch.
    m_wheel = std::make_unique<wheelui::WheelController>(wheelui::WheelController::Services {
        .runner = &m_runner,
        .settings = &m_settings,
        .registry = &m_registry,
        .feedback = services.feedback,
        .motion = services.motion,
        .telemetry = &m_telemetry,
        .sensor = std::move(services.sensor),
        .scheduler = services.scheduler,
        .pointer = std::move(services.pointer),
        .translucent = std::move(services.translucent),
    });
}

AppDelegate::~AppDelegate()
{
    if (m_launched) {
        run::ActionRunner::setEditorHook({});
        m_settings.setOrbTarget(nullptr);
        m_settings.setClipboardWatchTarget(nullptr);
        if (wheelui::WheelController::current() == m_wheel.get()) {
            wheelui::WheelController::setCurrent(nullptr);
        }
        m_orb.setWheel(nullptr);
    }
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_launched) {
        return;
    }
    m_launched = true;

    // 1. Text selections in every window are green.
    ui::installGreenTextSelection();

    // 2, 3. The settings store already exists (it came with the delegate);
    // the main menu's commands go into every window.
    buildMainMenu();

    // 4. A language change retitles them.
    connect(&m_settings, &shell::AppSettings::languageChanged, this, &AppDelegate::buildMainMenu);

    // 5. The application-side petals, replacing any with the same id.
    QList<actions::ActionPtr> appActions = m_shareActions ? m_shareActions() : QList<actions::ActionPtr>();
    appActions += m_downloads.applicationActions();
    for (const actions::ActionPtr &action : appActions) {
        m_registry.registerAction(action);
    }

    // 6. The editors, through a forwarder that hands everything on unchanged.
    run::ActionRunner::setEditorHook([editors = &m_editors](actions::EditorKind kind,
                                                            const actions::ActionPtr &action,
                                                            const QList<QUrl> &urls,
                                                            const QList<actions::FileKind> &kinds,
                                                            run::ActionRunner::EditorAnswer answer) {
        editors->present(kind, action, urls, kinds, std::move(answer));
    });

    // 7. The status-bar menu, with the clipboard into the wheel.
    const QPointer<AppDelegate> self(this);
    m_menuBar = std::make_unique<shell::MenuBarController>(shell::MenuBarController::Services {
        .settings = &m_settings,
        .recents = &m_recents,
        .fileManager = &m_fileManager,
        .opener = &m_opener,
        .canReadClipboard = m_canReadClipboard,
        .commands = {
            .openDownloads = [this] { m_downloads.showWindow(); },
            .runAgain = [this](const run::RecentStore::Entry &entry) { m_runner.runAgain(entry); },
            .screenshot = [this] { m_orb.captureScreenshot(); },
            .openSettings = [this] { m_settingsWindows.showSettings(SettingsWindows::Tab::general); },
            .openOnboarding = [this] { m_settingsWindows.showOnboarding(0); },
            .checkUpdates = [this] { checkForUpdates(); },
            .quit = [this] { quit(); },
        },
    });
    m_menuBar->onClipboard = [self] {
        if (self) {
            self->clipboardToWheel();
        }
    };

    // 8. The wheel: drag monitoring now, its panel 0.8 s later.
    m_wheel->start();

    // 9. The orb opens the wheel too; so does a screenshot, through the
    // current wheel. The settings show or hide the orb from now on.
    m_orb.setWheel(m_wheel.get());
    wheelui::WheelController::setCurrent(m_wheel.get());
    m_settings.setOrbTarget(&m_orb);
    m_orb.applySettings();

    // 10. The welcome window's try-it page counts the wheel's drags.
    m_settingsWindows.setDragMonitor(&m_wheel->monitor());

    // 11. The downloads centre (its engine loads its store) starts.
    m_settings.setClipboardWatchTarget(&m_downloads);
    m_downloads.start();

    // 12, 13. Telemetry, then the updater.
    m_reports.startTelemetry();
    m_reports.startUpdater();

    // 14. A new user is welcomed, after everything else.
    if (!m_settings.onboardingDone()) {
        m_settingsWindows.showOnboarding(0);
    }
    Q_EMIT launched();
}

void AppDelegate::buildMainMenu()
{
    if (!m_mainMenu) {
        m_mainMenu = std::make_unique<shell::MainMenu>(shell::MainMenu::Commands {
            .openSettings = [this] { openSettingsFromMenu(); },
            .quit = [this] { quit(); },
        });
    }
    m_mainMenu->build();
}

void AppDelegate::quit()
{
    if (m_quit) {
        m_quit();
    } else {
        QCoreApplication::quit();
    }
}

bool AppDelegate::hasVisibleWindows()
{
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        // Panels that never take focus (the wheel, the toast) are not windows.
        if (widget->isVisible() && shell::MainMenu::isApplicationWindow(*widget)
            && !widget->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
            return true;
        }
    }
    return false;
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows) {
        m_settingsWindows.showSettings(SettingsWindows::Tab::general);
    }
    return true;
}

void AppDelegate::reopen()
{
    applicationShouldHandleReopen(hasVisibleWindows());
}

void AppDelegate::openURLs(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        m_downloads.handleURL(url);
    }
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated) {
        return;
    }
    m_terminated = true;
    m_downloads.saveState();
}

void AppDelegate::openSettingsFromMenu()
{
    m_settingsWindows.showSettings(SettingsWindows::Tab::general);
}

void AppDelegate::checkForUpdates()
{
    m_reports.checkForUpdates();
}

void AppDelegate::clipboardToWheel()
{
    const QPointer<AppDelegate> self(this);
    auto open = [self](const QList<QUrl> &urls) {
        if (!self || urls.isEmpty()) {
            return;
        }
        QRect frame;
        if (self->m_mainScreenFrame) {
            frame = self->m_mainScreenFrame();
        } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            frame = screen->availableGeometry();
        }
        self->m_wheel->openAt(urls, actions::ActionMode::tools, frame.center());
    };
    if (m_readClipboard) {
        m_readClipboard(this, std::move(open));
    } else {
        shell::readClipboardInput(this, std::move(open));
    }
}

} // namespace ostrel::launch
