/*
 * Lets the first process claim a lock file and listen on a local socket, while later ones send it
 * their arguments as lines of UTF-8 text. A caller tries claim() first and uses forward() when
 * that returns false. On the receiving side acceptConnections() gathers the bytes of each
 * connection and emits them as one list when the sender closes. The activation functions are the
 * two ends of one extra line that carries the time of the user's action across.
 */
#include "singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ostrel::launch {

namespace {

const QString lockName = QStringLiteral("ostreltools.lock");
const QString socketName = QStringLiteral("ostreltools.socket");
// Written by activationArgument() in the second process and looked for by activationTime() in the
// first, so both must agree on it.
const QString activationPrefix = QStringLiteral("--startup-id=");

// The time a startup id carries after its last "_TIME"; 0 when none.
quint32 startupIdTime(QStringView id)
{
    // The last "_TIME" counts, as the text before it is free: "a_TIME1_TIME25" gives 25.
    const qsizetype at = id.lastIndexOf(u"_TIME");
    if (at < 0) {
        return 0;
    }
    bool ok = false;
    // The number starts after the five characters of "_TIME". No digits, trailing text or a value
    // beyond 32 bits fails the conversion and counts as no time.
    const quint32 time = id.mid(at + 5).toUInt(&ok);
    return ok ? time : 0;
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    // The socket file goes while the lock is still held. In the other order a new instance could
    // claim the lock and listen, and then lose its fresh socket file here.
    if (m_server) {
        m_server->close();
        QFile::remove(socketPath());
    }
    // Closing the descriptor also gives up the flock.
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
    }
}

QString SingleInstance::defaultFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(QFile::decodeName(runtime)).exists()) {
        return QFile::decodeName(runtime);
    }
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::lockPath() const
{
    return QDir(m_folder).filePath(lockName);
}

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(socketName);
}

bool SingleInstance::claim()
{
    // A repeated call by the primary instance changes nothing.
    if (m_server) {
        return true;
    }
    // The descriptor stays open after a refused lock, so a later claim() tries again on the same
    // file.
    if (m_lockFd < 0) {
        // Without O_CLOEXEC a program started from here would inherit the descriptor and keep the
        // lock after this process has ended.
        m_lockFd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_lockFd < 0) {
            // No place to coordinate in: run, as the only instance we know of.
            m_server = std::make_unique<QLocalServer>();
            return true;
        }
    }
    // LOCK_NB makes a taken lock an immediate false instead of a wait for the other process to
    // end.
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    // The lock is ours: a socket left by a process that ended is stale.
    QLocalServer::removeServer(socketPath());
    m_server = std::make_unique<QLocalServer>();
    // The option shapes the socket as it is created, so it must be set before listen().
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server->listen(socketPath())) {
        connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    }
    return true;
}

void SingleInstance::acceptConnections()
{
    // One newConnection signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        struct Message {
            QByteArray bytes;
            bool dropped = false;
        };
        // Shared by the two handlers below, which both outlive this loop pass.
        auto message = std::make_shared<Message>();
        const auto read = [socket, message] {
            if (message->dropped) {
                return;
            }
            message->bytes.append(socket->readAll());
            // Exactly 65536 bytes still pass; one more drops the message. The flag is set before
            // abort(), because abort() can emit disconnected at once and that handler must already
            // see it.
            if (message->bytes.size() > maxMessageBytes) {
                message->dropped = true;
                message->bytes.clear();
                socket->abort();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, message, read] {
            // Picks up bytes that arrived together with the close.
            read();
            socket->deleteLater();
            if (message->dropped) {
                return;
            }
            // One argument a line; the message ends when the sender closes.
            QStringList arguments;
            // "a\nb\n" splits into "a", "b" and an empty piece, which is skipped. A message
            // without bytes gives an empty list and is still emitted.
            for (const QByteArray &line : message->bytes.split('\n')) {
                if (!line.isEmpty()) {
                    arguments.append(QString::fromUtf8(line));
                }
            }
            Q_EMIT messageReceived(arguments);
        });
    }
}

QString SingleInstance::activationArgument(const QByteArray &startupId, const std::function<quint32()> &serverTime)
{
    QString id = QString::fromUtf8(startupId);
    // A line break would cut the id in two on the way over, so such an id is given up and replaced
    // below.
    if (id.contains(u'\n') || id.contains(u'\r')) {
        id.clear();
    }
    if (startupIdTime(id) == 0) {
        // The server is asked only when the launcher's id has no usable time.
        const quint32 now = serverTime ? serverTime() : 0;
        if (now == 0) {
            return {};
        }
        // Process 812 at server time 90500 gives "ostreltools-812_TIME90500", which
        // startupIdTime() reads back as 90500.
        id = QStringLiteral("ostreltools-%1_TIME%2").arg(QCoreApplication::applicationPid()).arg(now);
    }
    return activationPrefix + id;
}

quint32 SingleInstance::activationTime(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        // The first argument with the prefix decides, even when its time reads as 0.
        if (argument.startsWith(activationPrefix)) {
            return startupIdTime(QStringView(argument).mid(activationPrefix.size()));
        }
    }
    return 0;
}

bool SingleInstance::forward(const QStringList &arguments, std::chrono::milliseconds timeout)
{
    QByteArray message;
    for (const QString &argument : arguments) {
        // A line break would split an argument in two: such arguments are no links.
        if (!argument.contains(u'\n') && !argument.contains(u'\r')) {
            message += argument.toUtf8() + '\n';
        }
    }
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath());
        // Each try gets what is left of the timeout: 60 ms after 940 of 1000. The floor of 1
        // matters because Qt takes -1 as waiting without end.
        if (socket.waitForConnected(int(std::max<qint64>(1, timeout.count() - clock.elapsed())))) {
            break;
        }
        // The running instance may hold the lock but not listen yet.
        if (clock.elapsed() >= timeout.count()) {
            return false;
        }
        QThread::msleep(50);
    }
    socket.write(message);
    // With no arguments nothing is written, and waiting for written bytes would report a failure.
    if (!message.isEmpty() && !socket.waitForBytesWritten(int(timeout.count()))) {
        return false;
    }
    // Closing marks the end of the message for the receiver. It may complete at once, and then
    // there is nothing to wait for.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(int(timeout.count()));
    }
    return true;
}

} // namespace ostrel::launch
