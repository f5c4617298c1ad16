#pragma once

#include <QObject>
#include <QStringList>

#include <chrono>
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
