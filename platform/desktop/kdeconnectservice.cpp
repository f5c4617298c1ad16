#include "kdeconnectservice.h"

#include "busservice.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QFileInfo>

namespace ostrel::desktop {

KdeConnectService::KdeConnectService(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_watcher(new QDBusServiceWatcher(service,
                                        m_bus,
                                        QDBusServiceWatcher::WatchForRegistration
                                            | QDBusServiceWatcher::WatchForUnregistration,
                                        this))
{
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { setAvailable(true); });
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { setAvailable(false); });
    // The daemon tells when phones come and go; each time the list is read again.
    for (const char *signal : { "deviceAdded", "deviceRemoved", "deviceVisibilityChanged", "deviceListChanged" }) {
        m_bus.connect(service, daemonPath, daemonInterface, QString::fromLatin1(signal), this, SLOT(refreshDevices()));
    }
    setAvailable(isBusServiceRunning(m_bus, service));
}

KdeConnectService::~KdeConnectService() = default;

void KdeConnectService::setAvailable(bool available)
{
    m_available = available;
    if (available) {
        refreshDevices();
    } else if (!m_devices.isEmpty()) {
        m_devices.clear();
        Q_EMIT devicesChanged();
    }
}

void KdeConnectService::refreshDevices()
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, daemonPath, daemonInterface, QStringLiteral("devices"));
    call << true << true; // reachable only, paired only
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        const QDBusPendingReply<QStringList> reply = *finished;
        finished->deleteLater();
        const QStringList devices = reply.isValid() ? reply.value() : QStringList();
        if (devices != m_devices) {
            m_devices = devices;
            Q_EMIT devicesChanged();
        }
    });
}

bool KdeConnectService::canPerform(const QList<QUrl> &items) const
{
    if (items.isEmpty() || !isAvailable() || m_devices.isEmpty()) {
        return false;
    }
    for (const QUrl &item : items) {
        if (!item.isLocalFile() || !QFileInfo(item.toLocalFile()).isFile()) {
            return false;
        }
    }
    return true;
}

bool KdeConnectService::perform(const QList<QUrl> &items)
{
    if (!canPerform(items)) {
        return false;
    }
    const QString sharePath = daemonPath + QStringLiteral("/devices/") + m_devices.first() + QStringLiteral("/share");
    for (const QUrl &item : items) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, sharePath, shareInterface, QStringLiteral("shareUrl"));
        call << QString::fromUtf8(item.toEncoded());
        m_bus.asyncCall(call);
    }
    return true;
}

} // namespace ostrel::desktop
