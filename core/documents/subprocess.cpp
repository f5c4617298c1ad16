/*
 * Starts an external tool with posix_spawn, collects what it writes and turns the way it ended
 * into a return value or an exception. `run` makes two pipes, spawns the tool as leader of a new
 * process group, then sits in a poll loop that fills two byte buffers until both pipes are closed
 * or the tool is gone. A Child object is shared between that code and the cancel handler, so its
 * lock and flag decide whether the pid may still be signalled. Reaping follows the loop, and the
 * exit status is judged last.
 */
#include "subprocess.h"

#include "actions/actionerror.h"
#include "foundation/spawnsetup.h"
#include "foundation/uniquefd.h"
#include "foundation/localpath.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace ostrel::documents {
namespace {

using Clock = std::chrono::steady_clock;

// One bad byte drops the whole text: the result is a null QString, not a text with replacement
// characters. Stateless makes a sequence cut off at the end count as an error too.
QString decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

// The started tool. The pid is valid until `reap`; the cancel handler signals
// the group only while it is, so a reused pid is never hit.
class Child final {
public:
    explicit Child(pid_t pid)
        : m_pid(pid)
    {
    }
    void signalGroup(int signal)
    {
        const std::lock_guard lock(m_lock);
        if (!m_reaped) {
            ::kill(-m_pid, signal);
        }
    }
    int reap()
    {
        // Waits without the lock, so `signalGroup` can still reach a tool that is slow to end; the
        // lock is taken just to set the flag. A wait interrupted by a signal is started again.
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        const std::lock_guard lock(m_lock);
        m_reaped = true;
        return status;
    }
    // True once the tool has ended (it stays a zombie until reaped).
    bool hasEnded() const
    {
        // WNOWAIT leaves the status in place for `reap`. With WNOHANG a tool still running also
        // gives 0, so si_pid, zeroed beforehand, tells the two apart.
        siginfo_t info {};
        return ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid;
    std::mutex m_lock;
    bool m_reaped = false;
};

} // namespace

// m_what is built by `description`, which reads the other two members, so it has to stay declared
// after them. Keeping the bytes here lets `what` return a pointer that lives as long as the
// exception.
Subprocess::Failure::Failure(int status, QString standardError)
    : m_status(status)
    , m_standardError(std::move(standardError))
    , m_what(description().toUtf8())
{
}

QString Subprocess::Failure::description() const
{
    return QStringLiteral("exit ") + QString::number(m_status) + QStringLiteral(": ") + m_standardError;
}

QString Subprocess::run(const QString &path,
                        const QStringList &args,
                        const foundation::CancellationToken &cancellation,
                        const Options &options)
{
    cancellation.throwIfCancelled();

    int out[2];
    int err[2];
    // O_CLOEXEC keeps these ends out of other programs the application starts meanwhile; a stray
    // copy of a write end would hold back the end of the stream.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    // Each pair is owned at once, so a failure of the second pipe2 closes the first.
    foundation::UniqueFd outRead(out[0]);
    foundation::UniqueFd outWrite(out[1]);
    if (::pipe2(err, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    foundation::UniqueFd errRead(err[0]);
    foundation::UniqueFd errWrite(err[1]);

    const QByteArray program = foundation::LocalPath::bytes(path);
    // argBytes owns the text that argv points into. The pointers are taken after the last
    // push_back and the vector must not change before the spawn. The program's path is argument 0,
    // and a null pointer ends the list.
    std::vector<QByteArray> argBytes;
    argBytes.reserve(static_cast<std::size_t>(args.size()) + 1);
    argBytes.push_back(program);
    for (const QString &arg : args) {
        argBytes.push_back(arg.toUtf8());
    }
    std::vector<char *> argv;
    for (QByteArray &arg : argBytes) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const QByteArray folder = options.workingFolder ? foundation::LocalPath::bytes(*options.workingFolder) : QByteArray();

    pid_t pid = 0;
    int spawnError = 0;
    {
        foundation::SpawnSetup setup;
        // File actions run in the order they are added: the pipes become 1 and 2 first, then
        // everything from 3 up is closed. The other way round, the pipes would be gone before they
        // were duplicated. The copies made by dup2 don't carry O_CLOEXEC.
        posix_spawn_file_actions_adddup2(&setup.actions, outWrite.get(), 1);
        posix_spawn_file_actions_adddup2(&setup.actions, errWrite.get(), 2);
        posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
        if (options.workingFolder) {
            posix_spawn_file_actions_addchdir_np(&setup.actions, folder.constData());
        }
        // Group 0 means a new group whose number is the tool's own pid, which is what lets Child
        // signal -pid. A blocked or ignored signal would otherwise be inherited through exec, and
        // the tool might not react to SIGTERM, so the mask is emptied and the listed signals get
        // their default action.
        posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawnattr_setpgroup(&setup.attributes, 0);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&setup.attributes, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : { SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2 }) {
            sigaddset(&defaults, signal);
        }
        posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
        spawnError = ::posix_spawn(&pid, program.constData(), &setup.actions, &setup.attributes, argv.data(), environ);
    }
    // Our copies of the write ends must go before reading starts: while they are open, the pipes
    // never report the end of the stream.
    outWrite.reset();
    errWrite.reset();
    if (spawnError != 0) {
        throw std::system_error(spawnError, std::generic_category(), program.toStdString());
    }

    Child child(pid);
    // Knows when the tool itself has ended, even while something it started
    // still holds the pipes open.
    foundation::UniqueFd exitFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    // Declared after `child`, which the handler refers to, so that on any way out the registration
    // is destroyed first.
    auto registration = cancellation.onCancel([&child] { child.signalGroup(SIGTERM); });

    QByteArray stdoutBytes;
    QByteArray stderrBytes;
    // The time limit counts from here, after the tool has started.
    const std::optional<Clock::time_point> deadline
        = options.timeLimit ? std::optional(Clock::now() + *options.timeLimit) : std::nullopt;
    bool timedOut = false;
    bool ended = false;
    char buffer[65536];
    // With `block` set this returns after one successful read, because a second read on an empty
    // pipe would wait and leave the other stream unread. Without it, the descriptor must be
    // non-blocking, and reading goes on until the pipe is empty (EAGAIN) or at its end.
    auto drain = [&](foundation::UniqueFd &fd, QByteArray &into, bool block) {
        for (;;) {
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n > 0) {
                into.append(buffer, n);
                if (!block) {
                    continue;
                }
                return;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno == EAGAIN) {
                return;
            }
            fd.reset(); // end of stream or an error
            return;
        }
    };

    while (outRead.get() >= 0 || errRead.get() >= 0) {
        // poll skips negative descriptors, so a stream already closed, or a missing exitFd, can
        // stay in the array.
        pollfd watched[3] = { { outRead.get(), POLLIN, 0 }, { errRead.get(), POLLIN, 0 }, { exitFd.get(), POLLIN, 0 } };
        // With exitFd the wait may be endless; without it the loop wakes every 200 ms to ask
        // `hasEnded`. A deadline shortens this: with 5000 ms left the wait is 5000 ms with exitFd
        // and 200 ms without. With 90000 ms left it is capped at 60000 and worked out again on the
        // next round.
        int timeout = exitFd.get() >= 0 ? -1 : 200;
        if (deadline && !timedOut) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) {
                // The loop goes on after the kill, so the streams are still closed and the tool
                // still reaped; timedOut keeps it from being killed again.
                child.signalGroup(SIGKILL);
                timedOut = true;
            } else {
                timeout = timeout < 0 ? static_cast<int>(std::min<long long>(left, 60'000))
                                      : std::min(timeout, static_cast<int>(std::min<long long>(left, 60'000)));
            }
        }
        const int ready = ::poll(watched, 3, timeout);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (watched[0].revents != 0) {
            drain(outRead, stdoutBytes, true);
        }
        if (watched[1].revents != 0) {
            drain(errRead, stderrBytes, true);
        }
        // Without exitFd the question is asked after a wait that brought nothing, so a tool that
        // keeps writing isn't checked on each round.
        ended = ended || watched[2].revents != 0 || (exitFd.get() < 0 && ready == 0 && child.hasEnded());
        if (ended) {
            // Whatever is already in the pipes still belongs to the output.
            for (foundation::UniqueFd *fd : { &outRead, &errRead }) {
                if (fd->get() >= 0) {
                    ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) | O_NONBLOCK);
                    drain(*fd, fd == &outRead ? stdoutBytes : stderrBytes, false);
                    // Closing our end finishes the outer loop even if a process started by the
                    // tool still holds the other end.
                    fd->reset();
                }
            }
        }
    }

    // The cancel handler stays registered during this wait, since a tool may close both streams
    // and run on. Once reaped, a late cancellation finds m_reaped set and sends nothing.
    const int status = child.reap();
    registration.reset();
    // Must come before the signal check: a tool killed at its deadline also ended by a signal and
    // would be reported as cancelled.
    if (timedOut) {
        throw TimedOut();
    }
    if (WIFSIGNALED(status)) {
        throw actions::ActionError::cancelled();
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0) {
        throw Failure(code, decodeUtf8(stderrBytes));
    }
    return decodeUtf8(stdoutBytes);
}

} // namespace ostrel::documents
