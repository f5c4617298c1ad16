/*
 * Forwards the end of a sleep, as logind announces it on D-Bus, as `didWake`.
 */
#include "wakewatcher.h"

namespace ostrel::services {

WakeWatcher::WakeWatcher(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
{
    // `connect` is not const, so it needs a copy, which shares the same underlying connection.
    QDBusConnection connection = bus;
    connection.connect(QString(),
        QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"),
        this,
        SLOT(prepareForSleep(bool)));
}

void WakeWatcher::prepareForSleep(bool starting)
{
    if (!starting) {
        Q_EMIT didWake();
    }
}

} // namespace ostrel::services
