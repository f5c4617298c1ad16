/*
 * Follows the KDE Connect daemon on the bus and hands files to the first reachable phone. Bus
 * signals lead to a fresh read of the device list, and its reply updates the list and the flag
 * that says whether sharing is offered. A hand-over uses the list as it stands, sends one call per
 * file and gathers the replies into one answer. Bus calls are asynchronous, so their results
 * arrive through watchers owned by this object.
 */
#include "kdeconnectservice.h"

#include "busservice.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

#include <memory>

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
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { setRunning(true); });
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { setRunning(false); });
    // The daemon tells when phones come and go; each time the list is read again.
    for (const char *signal : { "deviceAdded", "deviceRemoved", "deviceVisibilityChanged", "deviceListChanged" }) {
        m_bus.connect(service, daemonPath, daemonInterface, QString::fromLatin1(signal), this, SLOT(refreshDevices()));
    }
    // Asked after the watcher and signals are connected, so that a daemon starting in between is
    // not missed.
    setRunning(isBusServiceRunning(m_bus, service));
}

KdeConnectService::~KdeConnectService() = default;

void KdeConnectService::setRunning(bool running)
{
    // Set before the list changes, because the offer is worked out from both.
    m_running = running;
    if (running) {
        refreshDevices();
    } else {
        setDevices({});
    }
}

void KdeConnectService::setDevices(const QStringList &devices)
{
    // Updated before the signal, so a listener that asks for availability sees the new state. A
    // list that arrives while the daemon is marked as stopped does not turn the offer on.
    m_offered = m_running && !devices.isEmpty();
    if (devices != m_devices) {
        m_devices = devices;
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
        // A failed reply counts as an empty list, which withdraws the offer until a later read
        // succeeds.
        setDevices(reply.isValid() ? reply.value() : QStringList());
    });
}

ShareFailure KdeConnectService::failureOf(const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return { ShareFailure::Kind::noAnswer, error.message() };
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
        return { ShareFailure::Kind::serviceGone, error.message() };
    // The device has no share plugin (switched off on either side).
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
        return { ShareFailure::Kind::receiverRefused, error.message() };
    default:
        return { ShareFailure::Kind::failed, error.message() };
    }
}

// The early failures call `done` before this returns; answers from the daemon come later, from the
// event loop. Callers have to cope with both.
void KdeConnectService::perform(const QList<QUrl> &items, Done done)
{
    if (!m_running) {
        done(ShareFailure { ShareFailure::Kind::serviceGone, {} });
        return;
    }
    if (m_devices.isEmpty()) {
        done(ShareFailure { ShareFailure::Kind::noReceiver, {} });
        return;
    }
    if (const std::optional<ShareFailure> unreadable = unreadableItem(items)) {
        done(*unreadable);
        return;
    }
    // One call per file; the answer is the first failure, or success once
    // every file was taken.
    struct Pending {
        qsizetype left;
        std::optional<ShareFailure> failure;
        Done done;
    };
    auto pending = std::make_shared<Pending>(Pending { items.size(), std::nullopt, std::move(done) });
    // Chosen once, so all files go to the same device even if the list changes meanwhile. A device
    // "abc" gives "/modules/kdeconnect/devices/abc/share".
    const QString sharePath = daemonPath + QStringLiteral("/devices/") + m_devices.first() + QStringLiteral("/share");
    for (const QUrl &item : items) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, sharePath, shareInterface, QStringLiteral("shareUrl"));
        call << QString::fromUtf8(item.toEncoded());
        // Calls go out without waiting for each other, so the time-outs run side by side instead
        // of adding up per file.
        auto *watcher
            = new QDBusPendingCallWatcher(m_bus.asyncCall(call, static_cast<int>(replyTimeout.count())), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [pending](QDBusPendingCallWatcher *finished) {
            finished->deleteLater();
            // The first failure to arrive is kept, which need not belong to the first file.
            if (finished->isError() && !pending->failure) {
                pending->failure = failureOf(finished->error());
            }
            // Failed replies count too. With three files the counter goes 3, 2, 1, 0, and `done`
            // runs once, at 0.
            if (--pending->left == 0) {
                pending->done(pending->failure);
            }
        });
    }
}

} // namespace ostrel::desktop
