#pragma once

#include "foundation/cancellation.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <optional>

namespace ostrel::documents {

// Starts a tool and waits for it: an argument list, never a shell.
class Subprocess final {
public:
    Subprocess() = delete;

    // A tool that ended normally with a non-zero status.
    class Failure final : public std::exception {
    public:
        Failure(int status, QString standardError);
        int status() const { return m_status; }
        const QString &standardError() const { return m_standardError; }
        // "exit " + status + ": " + the standard error text exactly as collected.
        QString description() const;
        const char *what() const noexcept override { return m_what.constData(); }

    private:
        int m_status;
        QString m_standardError;
        QByteArray m_what;
    };

    // A tool killed because it ran past its time limit.
    class TimedOut final : public std::exception {
    public:
        const char *what() const noexcept override { return "timed out"; }
    };

    struct Options {
        std::optional<QString> workingFolder;
        // None by default: the tool runs until it ends or the run is cancelled.
        std::optional<std::chrono::milliseconds> timeLimit;
    };

    // Runs the program at the absolute `path` with `args` and returns its
    // standard output decoded as UTF-8 (the empty text when it is not valid
    // UTF-8). Both output streams are drained while the tool runs, so a tool
    // that writes more than a pipe holds still finishes. Blocks the calling
    // job thread; the environment and standard input are the application's.
    //
    // The tool runs in a process group of its own: cancellation sends the
    // group the terminate signal, the time limit kills it.
    //
    // Throws foundation::CancelledError when `cancellation` was requested
    // before the start (nothing is started); ActionError::cancelled when the
    // tool ends by a signal; TimedOut; Failure for a non-zero exit status;
    // std::system_error when the tool cannot be started.
    static QString run(const QString &path,
                       const QStringList &args,
                       const foundation::CancellationToken &cancellation,
                       const Options &options = {});
};

} // namespace ostrel::documents
