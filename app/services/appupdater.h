#pragma once

#include "appcast.h"

#include "run/delayscheduler.h"

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <compare>
#include <functional>
#include <optional>

namespace ostrel::shell {
class UserDefaults;
}

namespace ostrel::services {

class UpdateFeed;

// Keeps the application up to date from its appcast feed: checks once a day
// (the first one a minute after launch) and when the user asks, announces a
// newer release and opens its web page when the user wants it; nothing is
// ever downloaded or run. Also shows "Updated to …" at the first launch of a
// newer version. Main thread.
class AppUpdater final : public QObject {
    Q_OBJECT
public:
    // Why a check found out nothing.
    struct CheckFailure {
        enum class Reason {
            off,         // no feed: checks are off where no report may leave (CI, tests)
            noFeed,      // the feed's address is not an address
            offline,     // the computer has no network connection
            unreachable, // the update server could not be reached
            badAnswer,   // it answered with something else than the feed (`detail`: "HTTP 404")
            notAFeed,    // what it sent is not a feed
        };
        Reason reason = Reason::unreachable;
        // The update server's host name, when there is an address.
        QString host {};
        QString detail {};

        friend bool operator==(const CheckFailure &, const CheckFailure &) = default;
    };

    // How the application tells the user; each may be left empty.
    struct Notices {
        // The first launch of a newer version.
        std::function<void(const QString &version)> updated;
        // A newer release is offered: `open` shows its page.
        std::function<void(const AppcastItem &release)> available;
        // A check the user asked for found nothing newer, or failed.
        std::function<void(const QString &currentVersion)> upToDate;
        std::function<void(const CheckFailure &failure)> failed;
    };

    struct Config {
        QString version;
        // The build's replacement of the built-in feed base, if any.
        std::optional<QString> feedBaseOverride;
        std::function<QString()> language;
        std::function<QDateTime()> now;
        run::DelayScheduler *scheduler = nullptr;
        UpdateFeed *feed = nullptr;
        Notices notices;
    };

    static constexpr std::chrono::seconds checkInterval { 86400 };
    static constexpr std::chrono::seconds startDelay { 60 };
    static constexpr std::chrono::milliseconds noticeDelay { 1500 };
    static constexpr QStringView feedPath = u"/v1/appcast/linux.xml";
    static constexpr QStringView builtInFeedBase = u"https://updates.ostreltools.app";

    static inline const QString lastRunVersionKey = QStringLiteral("lastRunVersion");
    static inline const QString installKey = QStringLiteral("update.install");
    static inline const QString installMonthKey = QStringLiteral("update.installMonth");

    // `defaults` and everything `config` points to must outlive this object.
    AppUpdater(shell::UserDefaults &defaults, Config config, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(AppUpdater)

    // The application's updater, over its toast and browser; defined by the
    // application, which knows them.
    static AppUpdater &shared();

    // Once, at launch: the updated notice, then automatic checks from a
    // minute on.
    void start();
    // A check the user asked for: starts the updater if it waits for its
    // minute, then checks now. Before start, nothing.
    void checkForUpdates();
    bool isStarted() const { return m_started; }

    // The feed address: the base, the feed path and "v", "b" and "lang".
    std::optional<QString> feedAddress();
    QString feedBase() const;
    // 0 to 99, from the installation's id of the current UTC month (drawn
    // and stored when the month changed).
    int rolloutBucket();

    // Numeric pieces only, missing ones count as 0: 1.10 > 1.9, 1.2 == 1.2.0.
    static std::strong_ordering compareVersions(const QString &a, const QString &b);
    // What the user is told about a failed check, in the interface language.
    static QString describe(const CheckFailure &failure);

Q_SIGNALS:
    // A check ended (whatever its result).
    void checkFinished();

private:
    void versionNotice();
    void startUpdater();
    void check(bool userInitiated);
    void scheduleNextCheck();

    shell::UserDefaults &m_defaults;
    Config m_config;
    bool m_hasController = false;
    bool m_started = false;
    bool m_checking = false;
    run::DelayedCall m_nextCheck;
};

} // namespace ostrel::services
