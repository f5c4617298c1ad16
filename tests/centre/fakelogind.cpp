#include "fakelogind.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

namespace ostrel::test {

namespace {

const QString path = QStringLiteral("/org/freedesktop/login1");

} // namespace

FakeLogind::FakeLogind()
{
    qDBusRegisterMetaType<Inhibitor>();
    qDBusRegisterMetaType<QList<Inhibitor>>();

    m_daemon.start(QStringLiteral("dbus-daemon"), { QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1") });
    if (!m_daemon.waitForStarted(10000)) {
        return;
    }
    QByteArray address;
    QElapsedTimer clock;
    clock.start();
    while (!address.contains('\n') && clock.elapsed() < 10000 && m_daemon.state() == QProcess::Running) {
        m_daemon.waitForReadyRead(100);
        address += m_daemon.readAllStandardOutput();
    }
    address = address.trimmed();
    if (address.isEmpty()) {
        return;
    }
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_serverName = QStringLiteral("fake-logind-") + unique;
    m_clientName = QStringLiteral("logind-client-") + unique;
    QDBusConnection server = QDBusConnection::connectToBus(QString::fromUtf8(address), m_serverName);
    QDBusConnection::connectToBus(QString::fromUtf8(address), m_clientName);
    m_serving = server.isConnected()
        && server.registerObject(path, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && server.registerService(QStringLiteral("org.freedesktop.login1"));
}

FakeLogind::~FakeLogind()
{
    for (Held &held : m_inhibitors) {
        held.notifier.reset();
        ::close(held.readEnd);
    }
    if (!m_serverName.isEmpty()) {
        QDBusConnection::disconnectFromBus(m_serverName);
        QDBusConnection::disconnectFromBus(m_clientName);
    }
    m_daemon.kill();
    m_daemon.waitForFinished(5000);
}

QDBusConnection FakeLogind::clientBus() const
{
    return QDBusConnection(m_clientName);
}

void FakeLogind::announceSleep(bool starting)
{
    Q_EMIT PrepareForSleep(starting);
}

QString FakeLogind::CanSuspend()
{
    calls << QStringLiteral("CanSuspend");
    return canSuspendAnswer;
}

QString FakeLogind::CanPowerOff()
{
    calls << QStringLiteral("CanPowerOff");
    return canPowerOffAnswer;
}

void FakeLogind::Suspend(bool interactive)
{
    calls << (interactive ? QStringLiteral("Suspend true") : QStringLiteral("Suspend false"));
    if (refuseCommands) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Not allowed"));
    }
}

void FakeLogind::PowerOff(bool interactive)
{
    calls << (interactive ? QStringLiteral("PowerOff true") : QStringLiteral("PowerOff false"));
    if (refuseCommands) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Not allowed"));
    }
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString &what,
                                            const QString &who,
                                            const QString &why,
                                            const QString &mode)
{
    calls << QStringLiteral("Inhibit ") + what + u' ' + mode;
    int ends[2] = { -1, -1 };
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("no pipe"));
        return {};
    }
    // The client keeps the write end; the inhibitor ends when every copy of
    // it is closed, which the read end sees as the end of the stream.
    QDBusUnixFileDescriptor handed(ends[1]);
    ::close(ends[1]);
    Held &held = m_inhibitors.emplace_back();
    held.readEnd = ends[0];
    held.entry = { what, who, why, mode, uint(::getuid()), uint(::getpid()) };
    held.notifier = std::make_unique<QSocketNotifier>(ends[0], QSocketNotifier::Read);
    Held *raw = &held;
    connect(held.notifier.get(), &QSocketNotifier::activated, this, [this, raw] { closed(raw); });
    return handed;
}

void FakeLogind::closed(Held *held)
{
    char byte = 0;
    if (::read(held->readEnd, &byte, 1) != 0) {
        return;
    }
    // Not deleted inside its own signal.
    held->notifier->setEnabled(false);
    held->notifier.release()->deleteLater();
    ::close(held->readEnd);
    m_inhibitors.remove_if([held](const Held &each) { return &each == held; });
    if (onInhibitorClosed) {
        onInhibitorClosed();
    }
}

QList<FakeLogind::Inhibitor> FakeLogind::ListInhibitors()
{
    calls << QStringLiteral("ListInhibitors");
    QList<Inhibitor> all = otherInhibitors;
    for (const Held &held : m_inhibitors) {
        all.append(held.entry);
    }
    return all;
}

} // namespace ostrel::test
