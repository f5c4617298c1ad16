#pragma once

#include "sharingservice.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <atomic>

class QDBusServiceWatcher;

namespace ostrel::desktop {

// Sending files to a paired phone through KDE Connect's daemon on the session
// bus: its reachable, paired devices are kept up to date from the daemon's
// signals, and a file goes to the first of them through the device's share
// plugin (shareUrl). Available only while the daemon runs. Main thread, but
// isAvailable, which any thread may ask.
class KdeConnectService final : public QObject, public SharingService {
    Q_OBJECT
public:
    explicit KdeConnectService(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~KdeConnectService() override;

    bool isAvailable() const override { return m_available.load(); }
    // Existing local files, and a phone to send them to.
    bool canPerform(const QList<QUrl> &items) const override;
    bool perform(const QList<QUrl> &items) override;

    // The reachable, paired devices, as last heard from the daemon.
    QStringList devices() const { return m_devices; }

    static inline const QString service = QStringLiteral("org.kde.kdeconnect");
    static inline const QString daemonPath = QStringLiteral("/modules/kdeconnect");
    static inline const QString daemonInterface = QStringLiteral("org.kde.kdeconnect.daemon");
    static inline const QString shareInterface = QStringLiteral("org.kde.kdeconnect.device.share");

Q_SIGNALS:
    void devicesChanged();

private Q_SLOTS:
    void refreshDevices();

private:
    void setAvailable(bool available);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher;
    std::atomic<bool> m_available { false };
    QStringList m_devices;
};

} // namespace ostrel::desktop
