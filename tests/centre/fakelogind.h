#pragma once

#include "desktop/logindpower.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <list>
#include <memory>

class QSocketNotifier;

namespace ostrel::test {

// logind as the tests need it, on a bus daemon of its own (so that tests
// running at once never meet, and the machine's logind is never asked):
// it owns "org.freedesktop.login1", answers what LogindPower asks, records
// every call and can announce a coming sleep or a wake. Main thread; its
// calls are answered while the test's event loop runs.
class FakeLogind final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    using Inhibitor = desktop::LogindPower::Inhibitor;

    FakeLogind();
    ~FakeLogind() override;
    Q_DISABLE_COPY_MOVE(FakeLogind)

    // Whether the daemon runs and the name is ours.
    bool isServing() const { return m_serving; }
    // A connection to the same bus for the code under test.
    QDBusConnection clientBus() const;

    // PrepareForSleep(starting) on the bus.
    void announceSleep(bool starting);
    // Inhibitors handed out and not closed yet.
    int openInhibitors() const { return int(m_inhibitors.size()); }

    // The answers; tests change them.
    QString canSuspendAnswer = QStringLiteral("yes");
    QString canPowerOffAnswer = QStringLiteral("yes");
    // Other programs' inhibitors, listed besides the ones handed out here.
    QList<Inhibitor> otherInhibitors;
    // Suspend and PowerOff answer with an error.
    bool refuseCommands = false;
    // Every call, as "Method" or "Method argument…".
    QStringList calls;
    // Runs when the client closes an inhibitor (when a suspend would go on).
    std::function<void()> onInhibitorClosed;

public Q_SLOTS:
    QString CanSuspend();
    QString CanPowerOff();
    void Suspend(bool interactive);
    void PowerOff(bool interactive);
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode);
    QList<ostrel::desktop::LogindPower::Inhibitor> ListInhibitors();

Q_SIGNALS:
    void PrepareForSleep(bool start);

private:
    struct Held {
        int readEnd = -1;
        Inhibitor entry;
        std::unique_ptr<QSocketNotifier> notifier;
    };
    void closed(Held *held);

    QProcess m_daemon;
    QString m_serverName;
    QString m_clientName;
    bool m_serving = false;
    std::list<Held> m_inhibitors;
};

} // namespace ostrel::test
