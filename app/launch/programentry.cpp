#include "programentry.h"

#include "image/vipsruntime.h"

#include "appdelegate.h"
#include "downloadsneighbour.h"
#include "editorsneighbour.h"
#include "orbneighbour.h"
#include "settingswindowsneighbour.h"
#include "singleinstance.h"
#include "terminationsignals.h"

#include "actions/actionregistry.h"
#include "desktop/hotkey.h"
#include "desktop/libsecretstore.h"
#include "desktop/qtclipboard.h"
#include "downloads/downloadclient.h"
#include "downloads/downloadscenter.h"
#include "downloads/downloadswindowcontroller.h"
#include "editors/rememberedsignature.h"
#include "image/vipsruntime.h"
#include "foundation/task.h"
#include "orb/orbcontroller.h"
#include "orb/screenshotcapture.h"
#include "run/actionrunner.h"
#include "run/recentstore.h"
#include "run/toastcontroller.h"
#include "runner/desktopservices.h"
#include "runner/sharemodeactions.h"
#include "runner/userdefaultspreferences.h"
#include "services/apptelemetry.h"
#include "services/appupdater.h"
#include "settings/onboardingwindowcontroller.h"
#include "settings/settingswindowcontroller.h"
#include "x11/xconnection.h"
#include "shell/appinfo.h"
#include "shell/appsettings.h"
#include "shell/feedback.h"
#include "shell/motionpolicy.h"
#include "shell/qttranslations.h"
#include "shell/userdefaults.h"
#include "ui/brandmarkview.h"
#include "ui/darkstyle.h"
#include "wheel/wheelcontroller.h"
#include "x11/dragmonitor.h"

#include <QApplication>
#include <QIcon>
#include <QThreadPool>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ostrel::launch {

namespace {

using namespace std::chrono_literals;

// How long the end of the process waits for running jobs to stop.
constexpr std::chrono::milliseconds jobStopLimit = 5s;

QIcon brandMarkIcon()
{
    QIcon icon;
    for (const int side : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::BrandMarkView::paint(painter, QRectF(0, 0, side, side));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Statistics, error reports and the updater of this application.
class ApplicationReports final : public ReportsAndUpdates {
public:
    void startTelemetry() override { services::AppTelemetry::shared().start(); }
    void startUpdater() override { services::AppUpdater::shared().start(); }
    void checkForUpdates() override { services::AppUpdater::shared().checkForUpdates(); }
};

QStringList asText(const QList<QUrl> &urls)
{
    QStringList texts;
    for (const QUrl &url : urls) {
        texts.append(url.toString(QUrl::FullyEncoded));
    }
    return texts;
}

} // namespace

QList<QUrl> ProgramEntry::urlArguments(const QStringList &arguments)
{
    QList<QUrl> urls;
    for (const QString &argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && !argument.startsWith(u'-')) {
            urls.append(url);
        }
    }
    return urls;
}

int ProgramEntry::run(int argc, char **argv, const LaunchAdditions &additions)
{
    // Answered without a display or a running instance: packagers and
    // scripts ask it of a program that is not started.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            const QString line = shell::appDisplayName() + u' ' + shell::appVersionWithBuild() + u'\n';
            std::fputs(line.toLocal8Bit().constData(), stdout);
            return 0;
        }
    }
    // libvips writes to the environment as it starts (its install prefix),
    // which a thread reading the environment at the same moment (a font
    // lookup while a PDF page renders) does not survive: it starts here,
    // while the program has no other thread.
    image::VipsRuntime::ensure();
    // Qt takes the launcher's startup id out of the environment as it starts.
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    QApplication app(argc, argv);
    // Every stock control, menu and tool tip in the dark look, before the
    // first window is made.
    ui::DarkStyle::install();
    QApplication::setApplicationName(shell::appDisplayName());
    QApplication::setApplicationVersion(shell::appShortVersion());
    QGuiApplication::setDesktopFileName(shell::applicationId.toString());
    QApplication::setQuitOnLastWindowClosed(false);
    const QList<QUrl> links = urlArguments(QApplication::arguments().mid(1));

    // One instance per user: a second start hands its links over and ends,
    // before anything else is made.
    SingleInstance instance(SingleInstance::defaultFolder());
    if (!instance.claim()) {
        // The running instance brings its window to the front with the time
        // of the user's action that made this start.
        QStringList message = asText(links);
        const QString activation = SingleInstance::activationArgument(startupId, [] {
            const auto x = x11::XConnection::open();
            return x ? x->serverTime() : 0;
        });
        if (!activation.isEmpty()) {
            message.append(activation);
        }
        if (instance.forward(message, 5s)) {
            return 0;
        }
        std::fputs("OstrelTools is already running but does not answer.\n", stderr);
        return 1;
    }
    QApplication::setWindowIcon(brandMarkIcon());

    // The settings come first: loading them applies the stored language, so
    // every text after this point is in the user's language.
    shell::AppSettings &settings = shell::AppSettings::shared();
    shell::QtTranslations qtTranslations(settings);
    actions::ActionRegistry &registry = actions::ActionRegistry::shared();
    for (const actions::ActionPtr &action : additions.actions) {
        registry.registerAction(action);
    }
    // The action lists open their engines' libraries on first need; open them
    // now, off this thread, so the first drag's wheel does not wait for them.
    QThreadPool::globalInstance()->start([&registry] { registry.all(); });
    runner::DesktopServices &desktop = runner::DesktopServices::shared();
    ApplicationReports reports;
    desktop::HotKey &hotKey = desktop::HotKey::shared();
    orb::ScreenshotCapture screenshot;

    // The settings and welcome windows; About's update check goes through the
    // delegate, made next.
    QPointer<AppDelegate> delegateRef;
    settings::WindowServices windowServices {
        .settings = &settings,
        .registry = &registry,
        .telemetry = &services::AppTelemetry::shared(),
        .opener = &desktop.opener,
        .hotKey = &hotKey,
        .checkForUpdates = [&delegateRef] {
            if (delegateRef) {
                delegateRef->checkForUpdates();
            }
        },
    };
    settings::SettingsWindowController settingsWindow(windowServices);
    settings::OnboardingWindowController onboardingWindow(windowServices);
    SettingsWindowsNeighbour settingsWindows(settingsWindow, onboardingWindow);
    // The downloads centre (its engine loads the store now; it starts at
    // launch) and its window, which comes to the front in answer to the
    // click that asked for it.
    downloadsui::DownloadsCenter &downloadsCenter = downloadsui::DownloadsCenter::shared();
    desktop::QtClipboard downloadsClipboard;
    // The time of the user's action behind the latest second start.
    quint32 handedOverTime = 0;
    downloadsui::DownloadsWindowController downloadsWindow({
        .window = {
            .settings = &settings,
            .clipboard = &downloadsClipboard,
            .commands = { .engine = &downloadsCenter.engine(),
                          .opener = &desktop.opener,
                          .fileManager = &desktop.fileManager,
                          .clipboard = &desktop.clipboard },
            .sheets = { .center = &downloadsCenter,
                        .toast = &run::ToastController::shared(),
                        .telemetry = &services::AppTelemetry::shared(),
                        .listPlaylist =
                            [client = downloads::DownloadClient::shared()](const QUrl &link,
                                                                           const foundation::CancellationToken &cancel) {
                                return client->list(link, cancel);
                            } },
        },
        .telemetry = &services::AppTelemetry::shared(),
        .eventTime = [&delegateRef, &handedOverTime]() -> quint32 {
            const quint32 sensed = delegateRef ? delegateRef->wheel().monitor().sensor().lastEventTime() : 0;
            // The later of the two (server times wrap around).
            return sensed == 0 || (handedOverTime != 0 && qint32(handedOverTime - sensed) > 0) ? handedOverTime : sensed;
        },
    });
    DownloadsNeighbour downloads(downloadsCenter, downloadsWindow);
    // The floating orb, with the global hot key; its settings button opens
    // the settings window.
    runner::UserDefaultsPreferences orbPlace(shell::UserDefaults::standard());
    orb::OrbController orbController({
        .settings = &settings,
        .hotKey = &hotKey,
        .runner = &run::ActionRunner::shared(),
        .toast = &run::ToastController::shared(),
        .recents = &run::RecentStore::shared(),
        .preferences = &orbPlace,
        .fileManager = &desktop.fileManager,
        .captureScreenshot = [&screenshot] { screenshot.capture(); },
        .openSettings = [&settingsWindows] { settingsWindows.showSettings(SettingsWindows::Tab::general); },
    });
    OrbNeighbour orbNeighbour(orbController);
    // The signing editor remembers a signature in the desktop's keyring.
    desktop::LibsecretStore keyring;
    editors::RememberedSignature signatures(keyring);
    // The editor window comes to the front in answer to the drop or click
    // that asked for it: the wheel's sensor saw that event.
    EditorsNeighbour editors({
        .telemetry = &services::AppTelemetry::shared(),
        .eventTime = [&delegateRef]() -> quint32 {
            return delegateRef ? delegateRef->wheel().monitor().sensor().lastEventTime() : 0;
        },
        .toast = &run::ToastController::shared(),
        .signatures = &signatures,
    });

    AppDelegate delegate(AppDelegate::Services {
        .settings = &settings,
        .registry = &registry,
        .runner = &run::ActionRunner::shared(),
        .recents = &run::RecentStore::shared(),
        .feedback = &shell::Feedback::shared(),
        .motion = &shell::MotionPolicy::shared(),
        .telemetry = &services::AppTelemetry::shared(),
        .fileManager = &desktop.fileManager,
        .opener = &desktop.opener,
        .shareActions = [] { return runner::shareModeActions(); },
        .neighbours = { .settingsWindows = &settingsWindows,
                        .editors = &editors,
                        .downloads = &downloads,
                        .orb = &orbNeighbour,
                        .reports = &reports },
    });
    delegateRef = &delegate;

    // Quit and the session's end take the same way out: the event loop ends,
    // then the termination step below.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, [] { QCoreApplication::quit(); });
    QObject::connect(&instance, &SingleInstance::messageReceived, &delegate, [&delegate, &handedOverTime](const QStringList &message) {
        if (const quint32 time = SingleInstance::activationTime(message); time != 0) {
            handedOverTime = time;
        }
        const QList<QUrl> urls = urlArguments(message);
        if (urls.isEmpty()) {
            delegate.reopen();
        } else {
            delegate.openURLs(urls);
        }
    });
    QTimer::singleShot(0, &delegate, [&delegate, &additions, links] {
        delegate.applicationDidFinishLaunching();
        if (additions.launched) {
            additions.launched(delegate);
        }
        if (!links.isEmpty()) {
            delegate.openURLs(links);
        }
    });

    const int status = QApplication::exec();
    // The end: the download store is written, nothing new starts, the jobs
    // still running are asked to stop and waited for before anything they
    // may use goes.
    delegate.applicationWillTerminate();
    const bool stopped = foundation::stopAllJobs(jobStopLimit);
    // A signature being remembered is kept; then what waits to be written.
    keyring.close();
    services::AppTelemetry::shared().waitForStepWrites();
    shell::UserDefaults::standard().flush();
    if (!stopped) {
        // A job that cannot be stopped (a library call that does not look
        // at cancellation) still uses this run's objects and the libraries'
        // globals: end here, with everything saved, rather than destroy
        // them under it.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace ostrel::launch
