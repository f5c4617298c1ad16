#pragma once

#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QLocalServer;

namespace ostrel::launch {

// One running application per user. The first process to start takes a lock
// in the user's runtime folder (XDG_RUNTIME_DIR, private to the user) and
// listens on a local socket beside it; a later start finds the lock taken,
// hands its arguments (the "ostreltools:" links it was opened with, or none:
// opened again) to the running process over the socket and ends. The lock
// is the kernel's (flock), so a crashed process never leaves a stale one.
// Main thread only.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    // `folder` holds the lock and the socket.
    explicit SingleInstance(QString folder, QObject *parent = nullptr);
    ~SingleInstance() override;
    Q_DISABLE_COPY_MOVE(SingleInstance)

    // XDG_RUNTIME_DIR, else Qt's private runtime folder.
    static QString defaultFolder();

    // True when this process is the one instance: it then holds the lock
    // and listens. False when another process holds it.
    bool claim();
    bool isPrimary() const { return m_server != nullptr; }

    // Hands `arguments` to the running instance; false when none took them
    // within `timeout` (it may still be starting: the connection is retried).
    bool forward(const QStringList &arguments, std::chrono::milliseconds timeout);

    // The line a second start adds to its message so that the window it asks
    // for may come to the front: the startup id its launcher gave it
    // (DESKTOP_STARTUP_ID, "<id>_TIME<server time>"), or, without one that
    // carries a time, one made here from the X server's time now. Empty
    // when neither is known. Arguments starting with "-" are no links.
    static QString activationArgument(const QByteArray &startupId, const std::function<quint32()> &serverTime);
    // The server time of the user's action that made a second start, read
    // from the line above among the `arguments` handed over; 0 when none.
    static quint32 activationTime(const QStringList &arguments);

    // A message larger than this is dropped unread.
    static constexpr qint64 maxMessageBytes = 64 * 1024;

    QString lockPath() const;
    QString socketPath() const;

Q_SIGNALS:
    // Another start handed these over (empty: the application was opened again).
    void messageReceived(const QStringList &arguments);

private:
    void acceptConnections();

    QString m_folder;
    int m_lockFd = -1;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace ostrel::launch
