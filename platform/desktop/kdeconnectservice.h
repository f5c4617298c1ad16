#pragma once

#include "sharingservice.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <chrono>

class QDBusError;
class QDBusServiceWatcher;

namespace ostrel::desktop {

// Sending files to a paired phone through KDE Connect's daemon on the session
// bus: its reachable, paired devices are kept up to date from the daemon's
// signals, and a file goes to the first of them through the device's share
// plugin (shareUrl). Offered only while the daemon runs and a paired phone is
// reachable. Main thread, but isAvailable, which any thread may ask.
//
// A hand-over waits for the daemon's reply to every file (at most
// `replyTimeout`); replies that arrive after this object is gone are dropped
// and their `done` is never called.
class KdeConnectService final : public QObject, public SharingService {
    Q_OBJECT
public:
    explicit KdeConnectService(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~KdeConnectService() override;

    bool isAvailable() const override { return m_offered.load(); }
    // Existing local files only.
    void perform(const QList<QUrl> &items, Done done) override;

    // Whether the daemon runs.
    bool isRunning() const { return m_running; }
    // The reachable, paired devices, as last heard from the daemon.
    QStringList devices() const { return m_devices; }

    // Why a reply says the daemon did not take a file.
    static ShareFailure failureOf(const QDBusError &error);

    static inline const QString service = QStringLiteral("org.kde.kdeconnect");
    static inline const QString daemonPath = QStringLiteral("/modules/kdeconnect");
    static inline const QString daemonInterface = QStringLiteral("org.kde.kdeconnect.daemon");
    static inline const QString shareInterface = QStringLiteral("org.kde.kdeconnect.device.share");
    static constexpr std::chrono::milliseconds replyTimeout { 5000 };

Q_SIGNALS:
    void devicesChanged();

private Q_SLOTS:
    void refreshDevices();

private:
    void setRunning(bool running);
    void setDevices(const QStringList &devices);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher;
    bool m_running = false;
    QStringList m_devices;
    std::atomic<bool> m_offered { false };
};

} // namespace ostrel::desktop
