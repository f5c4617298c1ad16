#pragma once

#include <QDBusConnection>
#include <QObject>

namespace ostrel::services {

// Tells when the computer wakes from sleep: logind's "PrepareForSleep" signal
// with false. On a machine without a system bus it never fires. Main thread.
class WakeWatcher final : public QObject {
    Q_OBJECT
public:
    // Listens on `bus` (the system bus in the application).
    explicit WakeWatcher(const QDBusConnection &bus, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(WakeWatcher)

Q_SIGNALS:
    void didWake();

private Q_SLOTS:
    void prepareForSleep(bool starting);
};

} // namespace ostrel::services
