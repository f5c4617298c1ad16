#pragma once

#include "foundation/cancellation.h"
#include "officeprotocol.h"

#include <QString>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace ostrel::foundation
{
class ScratchFolder;
}

namespace ostrel::office
{

// One conversion for the office: `source` is loaded and saved as `format`
// (the office's short names: "pdf", "docx", "doc", "odt", "rtf", "txt",
// "html") at `output`. With a `viaFormat`, the document is first saved as that
// format at `viaPath` and read back from there.
struct OfficeJob {
    QString source;
    QString output;
    QString format;
    QString filterOptions;
    QString viaFormat;
    QString viaPath;
};

// Why a conversion through the worker failed.
class OfficeError final : public std::exception
{
public:
    enum class Kind {
        unavailable, // the worker cannot start; the command line may still work
        loadFailed, // the office could not read the source
        saveFailed, // the office could not write the output
        crashed, // the worker died during the conversion
        timedOut, // the conversion ran past its time limit; the worker was killed
    };

    OfficeError(Kind kind, std::string detail);
    Kind kind() const { return m_kind; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    Kind m_kind;
    std::string m_what;
};

// The client of our document worker (ostrel-office-worker): a small process
// that keeps the office loaded, so that a conversion costs a load and a save
// rather than an office start. The worker is started on the first conversion
// and kept; a crash costs only that conversion, and a conversion past its
// time limit or cancelled kills the worker, which the next conversion starts
// again. Conversions run one at a time; callers on other threads wait.
// Thread-safe.
class OfficeWorker final
{
public:
    struct Settings {
        QString workerProgram;
        QString programFolder;
        QString profileFolder;
        std::chrono::milliseconds startTimeLimit { std::chrono::seconds(60) };
        std::chrono::milliseconds jobTimeLimit { std::chrono::minutes(3) };
    };

    // The installed worker, the system's office and our profile in the cache folder.
    static Settings defaultSettings();
    // The process-wide worker.
    static OfficeWorker &shared();

    explicit OfficeWorker(Settings settings);
    ~OfficeWorker();
    OfficeWorker(const OfficeWorker &) = delete;
    OfficeWorker &operator=(const OfficeWorker &) = delete;

    // Runs one job, blocking the calling (job) thread. Throws OfficeError, or
    // foundation::CancelledError when cancelled (the worker is killed).
    // Once the worker has failed to start, every call throws `unavailable`
    // at once.
    void convert(const OfficeJob &job, const foundation::CancellationToken &cancellation);

    // The worker's process id, or 0 when none runs.
    pid_t processId() const;
    // Ends the worker; the next conversion starts a new one.
    void stop();
    // The same, unless a conversion runs.
    void stopIfIdle();

private:
    enum class Wait { reply, timedOut, ended };

    void start(const foundation::CancellationToken &cancellation);
    // Waits for the next message; fills `message` unless the wait timed out
    // or the worker ended.
    Wait receive(protocol::Message &message, std::chrono::steady_clock::time_point deadline);
    bool send(const protocol::Message &message);
    // Kills the worker's process group and reaps it. Callers hold m_jobLock.
    void kill();
    void killLocked();
    // Reaps a worker that ended by itself.
    void reapIfEnded();

    const Settings m_settings;
    std::mutex m_jobLock; // one conversion at a time
    mutable std::mutex m_processLock; // m_pid, also for the cancel handler
    pid_t m_pid = 0;
    int m_socket = -1;
    // The worker's temporary folder (its TMPDIR), where the office keeps its
    // copies of the documents it works on: ours, removed when the worker
    // ends, and by the next start of a worker when the program that started
    // it was killed. Guarded by m_jobLock.
    std::unique_ptr<foundation::ScratchFolder> m_temporary;
    protocol::Decoder m_decoder;
    bool m_startFailed = false;
};

} // namespace ostrel::office
