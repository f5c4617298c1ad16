#pragma once

#include "run/delayscheduler.h"
#include "telemetry/crashreport.h"
#include "telemetry/statsreport.h"
#include "telemetry/statsstate.h"
#include "telemetry/steplog.h"
#include "telemetry/telemetry.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QProcessEnvironment>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <functional>
#include <mutex>

namespace ostrel::shell {
class UserDefaults;
}

namespace ostrel::services {

class ReportPoster;
class WakeWatcher;
struct PostResult;

// The application's telemetry: the switch that allows usage statistics and
// error reports ("ShareUsage", on unless the user turns it off), the stored
// statistics state and queue of crash and error reports, the daily report,
// the reference code of every unexpected failure and the trail of the user's
// last steps ("steps.json" in the application's data folder).
//
// Main thread, except recordStep (any thread). Requests are made and awaited
// off the main thread; every decision and write after one comes back here.
// Nothing leaves the machine while the switch is off, except the "optout"
// event itself, and nothing at all when the environment forbids sending.
class AppTelemetry final : public QObject, public telemetry::Telemetry {
    Q_OBJECT
public:
    struct Config {
        // The application's data folder: "steps.json" and "last-crash.txt".
        QString folder;
        QUrl statsURL;
        QUrl crashURL;
        // Read by every post: see Telemetry::sendingSuppressed.
        QProcessEnvironment environment;
        QString version;
        QString os;
        std::function<QString()> language;
        std::function<QDateTime()> now;
        // Runs the 3 h timer and the send after a wake.
        run::DelayScheduler *scheduler = nullptr;
        ReportPoster *poster = nullptr;
        // When set, a send 20 s after each wake (armed by start).
        WakeWatcher *wake = nullptr;
    };

    static constexpr std::chrono::hours statsInterval { 3 };
    static constexpr std::chrono::seconds afterWakeDelay { 20 };
    static constexpr int pendingLimit = 20;
    static constexpr int stackSymbols = 12;

    // `defaults` and everything `config` points to must outlive this object.
    AppTelemetry(shell::UserDefaults &defaults, Config config, QObject *parent = nullptr);
    // With nothing set: no data folder, no poster (every post fails).
    explicit AppTelemetry(shell::UserDefaults &defaults);
    // Waits for the last write of "steps.json".
    ~AppTelemetry() override;
    Q_DISABLE_COPY_MOVE(AppTelemetry)

    // Over the user defaults, the data folder, the report host and the network.
    static AppTelemetry &shared();

    static inline const QString enabledKey = QStringLiteral("ShareUsage");
    static inline const QString stateKey = QStringLiteral("telemetry.stats");
    static inline const QString pendingKey = QStringLiteral("telemetry.pendingCrashes");

    // The "system version text" of reports: the distribution's name and version.
    static QString osVersionText();

    // Whether statistics are counted and sent and error reports queued and sent.
    bool enabled() const { return m_enabled; }
    // Stores the switch and posts "optin" or "optout"; turning it off deletes
    // the counted statistics and the queued reports. Same value: nothing.
    void setEnabled(bool on);

    // Once, at launch: brings back the previous run's steps and crash (queued
    // as a report), installs the crash handlers and, while the switch is on,
    // counts the launch, sends what is due and arms the 3 h timer and the
    // send after a wake.
    void start();

    void recordStep(const QString &line) override;
    QString reportError(const QString &description, const QString &reason) override;
    QString reportFailure(const std::exception_ptr &error, const QString &description, const QString &reason) override;
    // Counts a use in the stored state while the switch is on.
    void countToolUse(const QString &toolId) override;

    telemetry::StatsState loadStatsState() const;
    void saveStatsState(const telemetry::StatsState &state);

    QStringList steps() const { return m_steps.lines(); }
    // The reports waiting to be sent, oldest first (unreadable data: none).
    QList<telemetry::CrashReport> pendingReports() const;
    // Blocks until the trail written so far is on disk.
    void waitForStepWrites();

    // Sends the daily report when one is due, then the queued reports.
    void sendStatsIfDue();
    void flushPendingReports();
    // A flush of the queue is out.
    bool flushing() const { return m_flushing; }

    // The head of an error report's details: an ActionError's case and its
    // text, else the exception's type.
    static QString errorHead(const std::exception_ptr &error);

Q_SIGNALS:
    void enabledChanged(bool enabled);

private:
    QString makeReport(const QString &head, const QString &description, const QString &reason);
    void queueReport(const telemetry::CrashReport &report);
    void storePending(const QList<telemetry::CrashReport> &reports);
    void sendStats(const telemetry::StatsReport &report);
    void sendNextPending(QList<telemetry::CrashReport> batch, int index, QList<telemetry::CrashReport> kept);
    void finishFlush(const QList<telemetry::CrashReport> &batch, const QList<telemetry::CrashReport> &kept);
    QFuture<PostResult> post(const QJsonObject &record, const QUrl &url);
    void scheduleStatsTimer();
    void writeSteps(const QStringList &lines);
    QString language() const;

    shell::UserDefaults &m_defaults;
    Config m_config;
    bool m_enabled = true;
    bool m_started = false;
    run::DelayedCall m_timer;
    // One flush at a time; a flush asked for meanwhile runs after it.
    bool m_flushing = false;
    bool m_flushAgain = false;

    telemetry::StepLog m_steps;
    // "steps.json" is written on one background thread, newest trail last.
    QThreadPool m_stepWriter;
    std::mutex m_stepsToWriteLock;
    std::optional<QStringList> m_stepsToWrite;
};

} // namespace ostrel::services
