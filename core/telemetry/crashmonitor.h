#pragma once

#include "crashreport.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <csignal>
#include <optional>

namespace ostrel::telemetry {

class StepLog;

// Writes down how a run crashed, doing nothing at crash time but writing to a
// file opened at launch, and turns that text into a report at the next launch.
//
// The crash file "last-crash.txt" holds what the handlers of the previous run
// wrote: for an uncaught C++ exception, "uncaught <type>: <what>" and the
// stack; for a fatal signal, "fatal signal <n>" and one line per frame. It is
// read and emptied at every launch, never deleted.
class CrashMonitor final {
public:
    CrashMonitor() = delete;

    static constexpr std::array<int, 6> handledSignals { SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGFPE };
    static constexpr int maxFrames = 64;

    static QString crashFileName() { return QStringLiteral("last-crash.txt"); }
    static QString stepsFileName() { return QStringLiteral("steps.json"); }

    // Main thread, at launch, before anything records a step: makes `folder`,
    // puts the previous run's steps from "steps.json" back into `steps`, and
    // installs the terminate handler and the signal handlers. Until
    // readLastCrash opens the crash file, a crash only ends the process.
    static void install(const QString &folder, StepLog &steps);

    // Main thread, at launch, after install: the previous run's crash as a
    // fatal report (made with the current `steps`, this run's os, version and
    // language, and the time the crash file was last written), or nothing
    // when the file is missing, not UTF-8 or blank. Then empties the crash
    // file and keeps it open for this run's handlers.
    static std::optional<CrashReport> readLastCrash(const QString &folder,
        const StepLog &steps,
        const QString &os,
        const QString &version,
        const QString &language,
        const QDateTime &now);

    // The open crash file, −1 before readLastCrash or when it could not open it.
    static int crashDescriptor();

    // The signal handler: only async-signal-safe calls, no allocation. Writes
    // the signal block when the file is open, then ends the process by the
    // same signal with its default action.
    static void handleSignal(int signalNumber);
    // The terminate handler: writes the exception block, then lets the
    // process abort (whose signal block follows).
    static void handleException();
};

} // namespace ostrel::telemetry
