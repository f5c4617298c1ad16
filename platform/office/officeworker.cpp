/*
 * Keeps one worker process alive across conversions and talks to it over a socket pair. convert()
 * takes the job lock, clears away a worker that has ended, starts one if needed, sends the request
 * and waits for the reply. The job lock also covers the decoder and the temporary folder; the
 * process lock guards changes to the process id and socket, which other threads may need
 * meanwhile. Cancelling only kills the process group: the waiting thread then sees the socket
 * close, cleans up in kill() and throws.
 */
#include "officeworker.h"

#include "foundation/atomicfile.h"
#include "foundation/spawnsetup.h"
#include "officeinstallation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace ostrel::office
{
namespace
{

using Clock = std::chrono::steady_clock;

std::string bytes(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// The program's environment with TMPDIR set to `temporary` (left as it is
// when that is empty).
std::vector<std::string> environmentWith(const QString &temporary)
{
    std::vector<std::string> variables;
    for (char **variable = environ; *variable; ++variable) {
        // An inherited TMPDIR is dropped before ours is added; with two entries a lookup could
        // find the old one.
        if (temporary.isEmpty() || std::strncmp(*variable, "TMPDIR=", 7) != 0) {
            variables.emplace_back(*variable);
        }
    }
    if (!temporary.isEmpty()) {
        variables.push_back("TMPDIR=" + bytes(temporary));
    }
    return variables;
}

} // namespace

OfficeError::OfficeError(Kind kind, std::string detail)
    : m_kind(kind)
    , m_what(std::move(detail))
{
}

OfficeWorker::Settings OfficeWorker::defaultSettings()
{
    Settings settings;
    settings.workerProgram = QStringLiteral(OSTREL_OFFICE_WORKER_PATH);
    // applicationDirPath() needs an application object; without one the path set at build time
    // stands. Otherwise the first executable candidate wins over it.
    if (QCoreApplication::instance()) {
        const QDir programs(QCoreApplication::applicationDirPath());
        for (const QString &candidate : { programs.filePath(QStringLiteral("ostrel-office-worker")),
                 programs.filePath(QStringLiteral(OSTREL_OFFICE_WORKER_INSTALLED)) }) {
            if (QFileInfo(candidate).isExecutable()) {
                settings.workerProgram = QDir::cleanPath(candidate);
                break;
            }
        }
    }
    settings.programFolder = OfficeInstallation::programFolder();
    settings.profileFolder = OfficeInstallation::profileFolder(QStringLiteral("office-worker"));
    return settings;
}

OfficeWorker &OfficeWorker::shared()
{
    // Never destroyed: a job thread may still be converting while the process
    // exits. The worker needs no goodbye; it ends when its socket closes
    // (when the program is killed, say).
    static OfficeWorker *worker = [] {
        auto *made = new OfficeWorker(defaultSettings());
        // At the program's end the worker goes, and its temporary folder
        // with it, unless a conversion still runs then (the next start of a
        // worker removes that folder).
        std::atexit([] { shared().stopIfIdle(); });
        return made;
    }();
    return *worker;
}

OfficeWorker::OfficeWorker(Settings settings)
    : m_settings(std::move(settings))
{
}

OfficeWorker::~OfficeWorker()
{
    stop();
}

pid_t OfficeWorker::processId() const
{
    const std::lock_guard lock(m_processLock);
    return m_pid;
}

// Waits for a running conversion, since convert() holds the job lock throughout. To break one off,
// cancel its token.
void OfficeWorker::stop()
{
    const std::lock_guard job(m_jobLock);
    kill();
}

void OfficeWorker::stopIfIdle()
{
    const std::unique_lock job(m_jobLock, std::try_to_lock);
    if (job.owns_lock()) {
        kill();
    }
}

// The caller holds the job lock, which covers m_temporary. The folder goes after the worker has
// been reaped, so the worker cannot write into it any more.
void OfficeWorker::kill()
{
    {
        const std::lock_guard lock(m_processLock);
        killLocked();
    }
    m_temporary.reset();
}

// Needs m_processLock held. Without a worker it does nothing, so a second call does no harm.
void OfficeWorker::killLocked()
{
    // The negative id addresses the worker's process group. The test matters: with 0 the signal
    // would go to our own group.
    if (m_pid > 0) {
        ::kill(-m_pid, SIGKILL);
        int status = 0;
        // Until it is reaped, the id cannot pass to another process. Reaping and clearing m_pid
        // under one lock keeps a cancel callback from signalling a stranger.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        m_pid = 0;
    }
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

// Notices a worker that ended between two jobs, so that convert() starts a new one. While the
// worker runs, waitpid() returns 0 and nothing changes.
void OfficeWorker::reapIfEnded()
{
    {
        const std::lock_guard lock(m_processLock);
        if (m_pid <= 0) {
            return;
        }
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid) {
            return;
        }
        m_pid = 0;
        ::close(m_socket);
        m_socket = -1;
    }
    m_temporary.reset();
}

bool OfficeWorker::send(const protocol::Message &message)
{
    const std::string data = protocol::encode(message);
    std::size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns writing to a dead worker into an error instead of a SIGPIPE. The
        // socket may take only part of the data, hence the loop.
        const ssize_t n = ::send(m_socket, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Waits for one whole message. A malformed stream counts as ended, like a closed socket, since
// nothing more can be decoded from it.
OfficeWorker::Wait OfficeWorker::receive(protocol::Message &message, Clock::time_point deadline)
{
    char buffer[4096];
    for (;;) {
        // The decoder comes before the socket: a whole message may already be buffered, and poll()
        // would wait for bytes that never come.
        if (auto next = m_decoder.next()) {
            message = std::move(*next);
            return Wait::reply;
        }
        if (m_decoder.failed()) {
            return Wait::ended;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Whole milliseconds, rounded down: with 0.4 ms left this is 0 and the time is up.
        if (left <= 0) {
            return Wait::timedOut;
        }
        pollfd watched { m_socket, POLLIN, 0 };
        // The cap keeps the value within poll()'s int. With 90 s left it waits up to 60,000 ms,
        // then loops for the rest.
        const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left, 60'000)));
        if (ready < 0 && errno != EINTR) {
            return Wait::ended;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (n == 0) {
            return Wait::ended;
        }
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return Wait::ended;
        }
        m_decoder.feed(buffer, static_cast<std::size_t>(n));
    }
}

// Called under the job lock with no worker running. Most failures set m_startFailed, and later
// calls then throw at once; a failed socketpair() or a cancelled wait does not, so the next job
// tries again.
void OfficeWorker::start(const foundation::CancellationToken &cancellation)
{
    if (m_startFailed) {
        throw OfficeError(OfficeError::Kind::unavailable, "the document worker could not start before");
    }
    if (!OfficeInstallation::prepareProfile(m_settings.profileFolder, m_settings.programFolder)) {
        m_startFailed = true;
        throw OfficeError(OfficeError::Kind::unavailable, "the office profile cannot be written");
    }

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        throw OfficeError(OfficeError::Kind::unavailable, "socketpair failed");
    }
    const std::string program = bytes(m_settings.workerProgram);
    const std::string folder = bytes(m_settings.programFolder);
    const std::string profile = OfficeInstallation::profileUrl(m_settings.profileFolder).toStdString();
    char *argv[] = { const_cast<char *>(program.c_str()),
        const_cast<char *>(folder.c_str()),
        const_cast<char *>(profile.c_str()),
        nullptr };
    // The office's own temporary files (copies of the document among them)
    // stay nowhere a killed worker would leave them for ever; without a
    // folder of ours, the system's is used.
    try {
        m_temporary = std::make_unique<foundation::ScratchFolder>();
    } catch (const std::system_error &) {
        m_temporary.reset();
    }
    std::vector<std::string> environment = environmentWith(m_temporary ? m_temporary->path() : QString());
    std::vector<char *> envp;
    // envp points into these strings, so they must stay unchanged until posix_spawn() returns.
    for (std::string &variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    pid_t pid = 0;
    int error = 0;
    {
        foundation::SpawnSetup setup;
        posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
        // One socket carries both directions, so both descriptors lead to the same end. The copies
        // do not inherit its close-on-exec flag.
        posix_spawn_file_actions_adddup2(&setup.actions, pair[1], protocol::requestFd);
        posix_spawn_file_actions_adddup2(&setup.actions, pair[1], protocol::replyFd);
        posix_spawn_file_actions_addclosefrom_np(&setup.actions, protocol::replyFd + 1);
        // A process group of its own, so that a kill also reaches anything it started.
        posix_spawnattr_setflags(
            &setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawnattr_setpgroup(&setup.attributes, 0);
        // Blocked and ignored signals survive an exec, so both are reset for the worker.
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&setup.attributes, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : { SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2 }) {
            sigaddset(&defaults, signal);
        }
        posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
        error = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv, envp.data());
    }
    ::close(pair[1]);
    // Our copy of the worker's end had to be closed first: while it is open, recv() cannot report
    // that the worker has gone.
    if (error != 0) {
        ::close(pair[0]);
        m_temporary.reset();
        m_startFailed = true;
        throw OfficeError(OfficeError::Kind::unavailable, "the document worker cannot be started");
    }
    {
        const std::lock_guard lock(m_processLock);
        m_pid = pid;
        m_socket = pair[0];
    }
    // Half a message or a failed state from an earlier worker must not carry over.
    m_decoder = protocol::Decoder();

    protocol::Message reply;
    Wait wait = Wait::ended;
    {
        // The callback only signals and leaves m_pid set; this thread does the reaping in kill().
        auto registration = cancellation.onCancel([this] {
            const std::lock_guard lock(m_processLock);
            if (m_pid > 0) {
                ::kill(-m_pid, SIGKILL);
            }
        });
        wait = receive(reply, Clock::now() + m_settings.startTimeLimit);
    }
    if (wait == Wait::reply && !reply.empty() && reply[0] == protocol::readyReply) {
        return;
    }
    kill();
    // Must come before the flag is set: a worker killed by cancelling looks like a failed start
    // and would block all later jobs.
    cancellation.throwIfCancelled();
    m_startFailed = true;
    throw OfficeError(OfficeError::Kind::unavailable,
        wait == Wait::timedOut ? "the document worker did not start in time"
                               : "the document worker could not start the office");
}

void OfficeWorker::convert(const OfficeJob &job, const foundation::CancellationToken &cancellation)
{
    const std::lock_guard lockJob(m_jobLock);
    cancellation.throwIfCancelled();
    reapIfEnded();
    if (processId() == 0) {
        start(cancellation);
    }

    // Empty fields are sent too, so each value keeps its position.
    const protocol::Message request { protocol::convertCommand,
        bytes(job.source),
        bytes(job.output),
        job.format.toStdString(),
        job.filterOptions.toStdString(),
        job.viaFormat.toStdString(),
        bytes(job.viaPath) };
    protocol::Message reply;
    Wait wait = Wait::ended;
    {
        auto registration = cancellation.onCancel([this] {
            const std::lock_guard lock(m_processLock);
            if (m_pid > 0) {
                ::kill(-m_pid, SIGKILL);
            }
        });
        // If sending fails, wait stays at ended and the job is reported as crashed, unless it was
        // cancelled.
        if (send(request)) {
            wait = receive(reply, Clock::now() + m_settings.jobTimeLimit);
        }
    }
    if (wait == Wait::reply && !reply.empty()) {
        if (reply[0] == protocol::okReply) {
            return;
        }
        // Missing fields become empty strings. A bare "error" thus matches neither stage and is
        // handled like a crash.
        const std::string stage = reply.size() > 1 ? reply[1] : std::string();
        const std::string detail = reply.size() > 2 ? reply[2] : std::string();
        // After a reported load or save failure the worker stays up for the next job.
        if (reply[0] == protocol::errorReply && stage == protocol::loadStage) {
            throw OfficeError(OfficeError::Kind::loadFailed, detail);
        }
        if (reply[0] == protocol::errorReply && stage == protocol::saveStage) {
            throw OfficeError(OfficeError::Kind::saveFailed, detail);
        }
    }
    // The worker cannot be kept here: after a time-out, its late reply would be taken for the
    // answer to the next job.
    kill();
    cancellation.throwIfCancelled();
    if (wait == Wait::timedOut) {
        throw OfficeError(OfficeError::Kind::timedOut, "the conversion ran past its time limit");
    }
    throw OfficeError(OfficeError::Kind::crashed, "the document worker ended during the conversion");
}

} // namespace ostrel::office
