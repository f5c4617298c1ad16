/*
 * Writes a crash to a file while the process dies and turns that file into a report at the next
 * launch. install restores the saved steps and hooks the terminate handler and the signals;
 * readLastCrash then reads the old file, empties it and publishes its descriptor in crashFd. Until
 * that is set the handlers write nothing, so both calls are needed, install first: it creates the
 * folder and loads the steps for the report. handleException ends in the earlier terminate handler
 * or in abort, and handleSignal ends by raising the signal again.
 */
#include "crashmonitor.h"

#include "steplog.h"
#include "telemetry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <atomic>
#include <cstdlib>

#include <cxxabi.h>

#include <exception>

#include <execinfo.h>
#include <fcntl.h>

#include <memory>
#include <typeinfo>

#include <unistd.h>

namespace ostrel::telemetry {
namespace {

// Set once at launch before a handler can write, read by the handlers on
// whichever thread crashes: it must not take a lock.
std::atomic<int> crashFd { -1 };
static_assert(std::atomic<int>::is_always_lock_free);

std::terminate_handler previousTerminate = nullptr;

// One write call; a short write is not retried (nothing better can be done
// while crashing).
void writeBytes(int fd, const char *data, size_t size)
{
    const ssize_t written = ::write(fd, data, size);
    (void)written;
}

QByteArray demangled(const char *name)
{
    int status = 0;
    // Given a null buffer, __cxa_demangle returns malloc memory, so free must release it; a name
    // it cannot decode is returned as it came.
    std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && readable ? QByteArray(readable.get()) : QByteArray(name);
}

void terminateHandler()
{
    CrashMonitor::handleException();
}

} // namespace

void CrashMonitor::install(const QString &folder, StepLog &steps)
{
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(stepsFileName()));
    if (file.open(QIODevice::ReadOnly)) {
        if (const std::optional<QStringList> lines = StepLog::decode(file.readAll())) {
            steps.replace(*lines);
        }
    }

    // The first backtrace loads the unwinder, which allocates: do it now,
    // not inside a signal handler.
    void *frame[1];
    backtrace(frame, 1);

    const std::terminate_handler previous = std::set_terminate(terminateHandler);
    // A second install gets our own handler back; storing it would lose the real predecessor and
    // make handleException call itself.
    if (previous != terminateHandler) {
        previousTerminate = previous;
    }
    for (const int signalNumber : handledSignals) {
        struct sigaction action { };
        action.sa_handler = handleSignal;
        sigemptyset(&action.sa_mask);
        // A fault inside the handler itself ends the process at once.
        action.sa_flags = SA_RESETHAND;
        sigaction(signalNumber, &action, nullptr);
    }
}

std::optional<CrashReport> CrashMonitor::readLastCrash(const QString &folder,
    const StepLog &steps,
    const QString &os,
    const QString &version,
    const QString &language,
    const QDateTime &now)
{
    const QString path = QDir(folder).filePath(crashFileName());
    std::optional<CrashReport> report;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        file.close();
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // hasError means something only after this conversion to QString, since decode works
        // lazily. Stateless makes a sequence cut off at the end count as an error.
        const QString text = decoder.decode(bytes);
        if (!decoder.hasError() && !text.trimmed().isEmpty()) {
            const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
            const QString firstLine = lines.isEmpty() ? QStringLiteral("crash") : lines.first();
            const QDateTime written = QFileInfo(path).lastModified();
            // Exception lines vary with type and message, so they share one reason; a line such as
            // "fatal signal 11" is its own reason.
            const QString reason = firstLine.startsWith(u"uncaught") ? QStringLiteral("uncaught-exception") : firstLine;
            report = CrashReport::make(Telemetry::newReportCode(),
                firstLine,
                text,
                reason,
                true,
                steps.lines(),
                Telemetry::device.toString(),
                os,
                version,
                language,
                Telemetry::timestamp(written.isValid() ? written : now));
        }
    }

    // Truncation must follow the reads above, or the last crash and its time would be lost. When
    // open fails, fd is -1 and the handlers write nothing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int previous = crashFd.exchange(fd);
    if (previous >= 0) {
        ::close(previous);
    }
    return report;
}

int CrashMonitor::crashDescriptor()
{
    return crashFd.load();
}

void CrashMonitor::handleSignal(int signalNumber)
{
    const int fd = crashFd.load();
    if (fd >= 0) {
        // "fatal signal <n>\n" in a fixed buffer: no formatting library here.
        char line[32] = "fatal signal ";
        size_t length = 13;
        char digits[12];
        int count = 0;
        unsigned value = signalNumber < 0 ? 0U : static_cast<unsigned>(signalNumber);
        // Digits come out in reverse: 15 gives '5', then '1', and the next loop turns them round.
        // The 13 characters of text, at most 11 digits and the newline fit the 32 bytes.
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < 11);
        while (count > 0) {
            line[length++] = digits[--count];
        }
        line[length++] = '\n';
        writeBytes(fd, line, length);
        void *frames[maxFrames];
        const int depth = backtrace(frames, maxFrames);
        backtrace_symbols_fd(frames, depth, fd);
        fsync(fd);
    }
    // Restoring the default action and raising again lets the system end the process with the
    // original signal, so a parent process sees the true cause.
    struct sigaction action { };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
    raise(signalNumber);
}

void CrashMonitor::handleException()
{
    // A second failure while writing the block (say, memory running out)
    // must not bring us back here.
    static std::atomic<bool> entered { false };
    if (entered.exchange(true)) {
        std::abort();
    }
    const int fd = crashFd.load();
    // Null when terminate was called with no exception being handled; no block is written then.
    const std::exception_ptr current = std::current_exception();
    if (fd >= 0 && current) {
        QByteArray text = QByteArrayLiteral("uncaught ");
        const std::type_info *type = abi::__cxa_current_exception_type();
        text += type ? demangled(type->name()) : QByteArrayLiteral("exception");
        text += ": ";
        // Rethrowing gives access to what(). A type not derived from std::exception adds no
        // message, so a thrown int leaves "uncaught int: ".
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &error) {
            text += error.what();
        } catch (...) {
        }
        text += '\n';
        void *frames[maxFrames];
        const int depth = backtrace(frames, maxFrames);
        std::unique_ptr<char *, decltype(&std::free)> symbols(backtrace_symbols(frames, depth), &std::free);
        for (int i = 0; symbols && i < depth; ++i) {
            if (i > 0) {
                text += '\n';
            }
            text += symbols.get()[i];
        }
        writeBytes(fd, text.constData(), static_cast<size_t>(text.size()));
        fsync(fd);
    }
    if (previousTerminate) {
        previousTerminate();
    }
    std::abort();
}

} // namespace ostrel::telemetry
