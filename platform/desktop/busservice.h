#pragma once

#include <QDBusConnection>
#include <QString>

namespace ostrel::desktop {

// Whether a service can answer on `bus`: it runs now, or the bus starts it on
// demand. False without a bus. A round trip to the bus daemon; main thread.
bool isBusServiceAvailable(const QDBusConnection &bus, const QString &service);
// Whether the service runs now.
bool isBusServiceRunning(const QDBusConnection &bus, const QString &service);

} // namespace ostrel::desktop
