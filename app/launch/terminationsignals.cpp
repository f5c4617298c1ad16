/*
 * Carries a signal number from the signal handler to the event loop through a socket pair kept in
 * file-level variables. The constructor opens the pair before it installs the handlers, and
 * drain() emits one signal for each byte that arrives.
 */
#include "terminationsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrel::launch {

namespace {

// The pipe's two ends: [0] read in the event loop, [1] written by the handler.
int pipeEnds[2] = { -1, -1 };
struct sigaction previousTerm {};
struct sigaction previousInt {};

void handleSignal(int signal)
{
    // The handler can interrupt code that is about to read errno, so write() must not change it.
    const int saved = errno;
    const char byte = char(signal);
    // Async-signal-safe: one write into a non-blocking socket.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (pipeEnds[0] >= 0) {
        // m_notifier stays null, so isInstalled() is false and the destructor leaves the other's
        // handlers alone.
        return; // another instance holds the handlers
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm);
    ::sigaction(SIGINT, &action, &previousInt);
    m_notifier = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::drain);
}

TerminationSignals::~TerminationSignals()
{
    // The old handlers return before the ends are closed, so handleSignal() cannot write to a
    // closed descriptor.
    if (!m_notifier) {
        return;
    }
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGINT, &previousInt, nullptr);
    m_notifier.reset();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void TerminationSignals::drain()
{
    char bytes[16];
    ssize_t count = 0;
    // The non-blocking read fails once the socket is empty, which ends the loop.
    while ((count = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            Q_EMIT terminationRequested(int(bytes[i]));
        }
    }
}

} // namespace ostrel::launch
