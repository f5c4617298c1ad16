#pragma once

#include "afterqueueaction.h"
#include "clipboardwatch.h"
#include "downloadsmirror.h"

#include "downloads/downloadengine.h"
#include "downloads/downloadkind.h"
#include "run/delayscheduler.h"

#include <QDateTime>
#include <QObject>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ostrel::desktop {
class Clipboard;
class LogindPower;
} // namespace ostrel::desktop
namespace ostrel::run {
class ToastController;
}
namespace ostrel::shell {
class AppSettings;
}
namespace ostrel::telemetry {
class Telemetry;
}

namespace ostrel::downloadsui {

// The application's side of the download manager: it owns the one download
// engine (over "downloads.json"), mirrors its items, queues and settings for
// the downloads window (mirror()), and is the one way in for links from
// outside the window: the "ostreltools:" URL scheme, clipboard offers and
// the "Add to list" petal. Once started it runs the queues' schedule, pauses
// the transfers around a suspend (holding logind's delay inhibitor until
// the pause is saved) and resumes them after the wake, and performs a
// finished queue's sleep or shut-down.
//
// Threads: main thread only. The engine reports from its own threads; each
// report is posted to the main thread's queue (also when made there), so
// the mirror changes only here and in the order the reports were made.
// Lifetime: one in the application (shared()), living until the process
// ends; saveState() then stops the transfers and writes the store. The
// destructor does the same. The services must outlive it.
class DownloadsCenter final : public QObject {
    Q_OBJECT

public:
    // The centre's clocks; the defaults are the product's.
    struct Timing {
        std::chrono::milliseconds scheduleInterval { 30000 };
        std::chrono::milliseconds clipboardInterval { 1500 };
        std::chrono::milliseconds resumeDelay { 4000 };
        std::chrono::milliseconds afterQueueDelay { 30000 };
    };

    struct Services {
        // "downloads.json"; none: nothing is loaded or saved.
        std::optional<QString> storePath;
        // Resolves media links (the media-link client in the application).
        downloads::DownloadEngine::Resolver resolver;
        downloads::DownloadEngine::Timing engineTiming {};
        shell::AppSettings *settings = nullptr;
        desktop::Clipboard *clipboard = nullptr;
        run::ToastController *toast = nullptr;
        telemetry::Telemetry *telemetry = nullptr;
        run::DelayScheduler *scheduler = nullptr;
        // logind; null: no sleep handling and no power action.
        desktop::LogindPower *power = nullptr;
        // The clock of the queues' schedule; empty: the current time.
        std::function<QDateTime()> now {};
        Timing timing {};
    };

    explicit DownloadsCenter(Services services, QObject *parent = nullptr);
    ~DownloadsCenter() override;
    Q_DISABLE_COPY_MOVE(DownloadsCenter)

    // The application's centre over this desktop, made on first use (which
    // loads the store) and never destroyed; main thread.
    static DownloadsCenter &shared();

    // The views call its operations directly.
    downloads::DownloadEngine &engine() const { return *m_engine; }
    DownloadsMirror &mirror() const { return *m_mirror; }

    // Once, at launch: queued transfers start, the schedule runs every
    // 30 s, sleep and wake are followed, clipboard watching arms.
    void start();
    // An opened URL: an "ostreltools:" download link is queued in "main"
    // without a question, and the downloads window is asked for. Anything
    // else is ignored without a word. True when the URL was taken.
    bool handleURL(const QUrl &url);
    // Starts or stops clipboard watching by the setting.
    void watchClipboard();
    // Adds one link to queue `queueID` ("main" when no queue has that id),
    // counts it in the usage tally and says so on the toast. Media links
    // without a kind are fetched as video, other links as files.
    QUuid enqueue(const QUrl &link, std::optional<downloads::DownloadKind> kind, const QString &queueID);
    // Every web link of `text` (each once), enqueued in order; the number.
    int addLinks(const QString &text, std::optional<downloads::DownloadKind> kind, const QString &queueID);
    // The folder chosen in Settings, else the Downloads folder (else the
    // temporary folder).
    QUrl downloadFolder() const;
    // Asks for the downloads window, without a sheet.
    void showWindow();
    // The end of the process: stops the transfers and writes the store.
    void saveState();

    // Whether the schedule sheet may offer putting the computer to sleep or
    // shutting it down after a queue (logind says "yes" or "challenge").
    bool canSleep() const;
    bool canShutDown() const;

    // The items paused for the present sleep, resumed after the wake.
    const QList<QUuid> &pausedForSleep() const { return m_pausedForSleep; }

Q_SIGNALS:
    // The downloads window should show (without a sheet).
    void windowRequested();
    // canSleep() or canShutDown() may have changed.
    void powerAbilitiesChanged();

private:
    void pauseForSleep();
    void resumeAfterWake();
    void saveForSleep();
    void scheduleTick();
    void offerLink(const QUrl &link);
    QUuid add(const QUrl &link, std::optional<downloads::DownloadKind> kind, const QString &queueID);
    bool queueStillFinished(const downloads::DownloadQueue &finished) const;

    Services m_services;
    std::unique_ptr<downloads::DownloadEngine> m_engine;
    std::unique_ptr<DownloadsMirror> m_mirror;
    ClipboardWatch m_clipboardWatch;
    AfterQueueAction m_afterQueue;
    bool m_started = false;
    run::DelayedCall m_scheduleTimer;
    QList<QUuid> m_pausedForSleep;
    bool m_goingToSleep = false;
    run::DelayedCall m_resumeWork;
    // The save before a suspend runs here, off the main thread.
    QThreadPool m_sleepSave;
};

} // namespace ostrel::downloadsui
