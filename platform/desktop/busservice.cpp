/*
 * Asks the bus daemon whether a service name is registered or can be started on demand, counting a
 * failed call as no.
 */
#include "busservice.h"

#include <QDBusConnectionInterface>

namespace ostrel::desktop {

bool isBusServiceRunning(const QDBusConnection &bus, const QString &service)
{
    if (!bus.isConnected() || !bus.interface()) {
        return false;
    }
    const QDBusReply<bool> running = bus.interface()->isServiceRegistered(service);
    return running.isValid() && running.value();
}

bool isBusServiceAvailable(const QDBusConnection &bus, const QString &service)
{
    if (isBusServiceRunning(bus, service)) {
        return true;
    }
    // The check above also gives false for a missing bus, so the bus is tested again before use.
    if (!bus.isConnected() || !bus.interface()) {
        return false;
    }
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(service);
}

} // namespace ostrel::desktop
