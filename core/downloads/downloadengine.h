#pragma once

#include "downloadclient.h"
#include "downloadmodel.h"
#include "foundation/cancellation.h"
#include "foundation/uniquefd.h"
#include "net/httpsession.h"
#include "speedlimiter.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>

namespace ostrel::net
{
class HttpRequest;
struct HttpResponse;
} // namespace ostrel::net

namespace ostrel::downloads
{

class PartFileDigest;

// The download manager: owns every download, queue and the settings, runs
// queued downloads within their queue's limit as segmented, resumable,
// speed-limited HTTP transfers on worker threads of its own, and reports
// every change to its owner.
//
// Threads: every public operation may be called from any thread; none fails
// or throws (an id that matches nothing changes nothing). One recursive lock
// guards the state; it is never held while a report handler runs, a job
// starts or is cancelled, a file is touched or a request is made. Reports
// arrive on the thread that made the change (the caller's, or a job's).
//
// Lifetime: close() cancels every job and waits for it to end (what the
// ending jobs report still goes out), then writes a save that is still
// pending; from then on no transfer starts and no report goes out, but the
// state can still be read and saved. The destructor does the same without
// any report.
// onQueueFinished comes when a job that completed or failed leaves its queue
// with nothing queued, connecting or running (never for a pause or a stop);
// it may come twice when two jobs of a queue end together.
class DownloadEngine final
{
public:
    // What a media link resolves to: a file address and perhaps its name.
    using ResolvedFile = DownloadClient::Resolved;
    // Resolves an api source (link, kind); in the application the media-link
    // client's resolve(). Runs on a job's thread; throws on failure (a
    // DownloadError of the media-link service, a cancellation).
    using Resolver
        = std::function<ResolvedFile(const QUrl &link, const QString &kind, const foundation::CancellationToken &)>;

    // The engine's clocks. The defaults are the product's; tests shorten them.
    struct Timing {
        // A save follows the last change after this long.
        std::chrono::milliseconds saveDelay { 800 };
        // Unforced change reports for one item come at most this often.
        std::chrono::milliseconds notifyInterval { 200 };
        // A transfer fails when no byte arrives for this long.
        std::chrono::milliseconds requestTimeout { 60000 };
        // A failed segment waits min(2^(n−1), 16) of these before attempt n + 1.
        std::chrono::milliseconds retryUnit { 1000 };
    };

    struct Handlers {
        std::function<void(const DownloadItem &)> onChange;
        std::function<void()> onListChange;
        std::function<void(const DownloadQueue &)> onQueueFinished;
    };

    struct ProbeResult {
        qint64 total = -1;
        bool resumable = false;
        std::optional<QString> fileName;
        // The answer's strong ETag, else its Last-Modified (DownloadItem::validator).
        std::optional<QString> validator;
    };

    // Loads the store at `storePath` ("downloads.json"), first removing the
    // temporary files of saves that a killed process left beside it; an item
    // whose finished file reached its final name before a kill comes back
    // completed (adoptPublished). Without a path the engine neither loads
    // nor saves.
    DownloadEngine(std::optional<QString> storePath, Resolver resolver, Timing timing);
    DownloadEngine(std::optional<QString> storePath, Resolver resolver);
    ~DownloadEngine();
    DownloadEngine(const DownloadEngine &) = delete;
    DownloadEngine &operator=(const DownloadEngine &) = delete;

    // Set once, before start().
    void setHandlers(Handlers handlers);
    // The first pump.
    void start();
    // Ends the engine's work for good (see Lifetime). Once; later calls do
    // nothing. Blocks until the transfers have stopped.
    void close();

    // Reading (copies, any thread).
    QList<DownloadItem> snapshot() const;
    std::optional<DownloadItem> item(const QUuid &id) const;
    QList<DownloadQueue> queues() const;
    DownloadSettings settings() const;
    void setSettings(const DownloadSettings &settings);

    // Items.
    QUuid add(const DownloadSource &source,
        const QUrl &folder,
        const std::optional<QString> &fileName,
        const QString &queueID,
        const std::optional<QString> &expectedSHA256,
        bool start);
    void addPreview(const DownloadItem &item);
    void pause(const QUuid &id);
    void resume(const QUuid &id);
    void startNow(const QUuid &id);
    void remove(const QUuid &id, bool deleteFile);
    void moveItem(const QUuid &id, const QString &queueID);
    void pauseAll();

    // Queues.
    QString addQueue(const QString &name);
    void updateQueue(const QString &id, const std::function<void(DownloadQueue &)> &change);
    void removeQueue(const QString &id);
    void startQueue(const QString &id);
    void stopQueue(const QString &id);
    // Starts and stops queues whose start or stop minute is the minute of
    // `date` (local time).
    void scheduleTick(const QDateTime &date);

    // Store: save() writes now, on the calling thread; scheduleSave() asks
    // for a save after Timing::saveDelay, replacing one still waiting;
    // saveSoon() asks the saving thread to write at once. Saves are
    // serialised, so an older state never replaces a newer one.
    void save();
    void scheduleSave();
    void saveSoon();

    // The moments of a finished download's move to its final name, for tests
    // that stop the process there: the store holds the move (recorded), the
    // file has its final name and the item is not yet recorded completed
    // (moved). Called on the job's thread with the part file's path or the
    // final one; the application watches none.
    enum class PublishStep { recorded, moved };
    void setPublishWatch(std::function<void(PublishStep, const QString &path)> watch);

    // What the transfer jobs report through.
    void notify(const QUuid &id, bool force);
    void update(const QUuid &id, bool report, const std::function<void(DownloadItem &)> &change);

    // The user's Downloads folder, else the temporary folder.
    static QUrl fallbackFolder();

    // The model's rules, as pure functions.
    static QString defaultFileName(const DownloadSource &source);
    static std::optional<QString> contentDispositionFileName(const net::HttpResponse &response);
    static void applyProbe(DownloadItem &item, qint64 total, bool resumable, const std::optional<QString> &fileName);
    static bool wantsServerName(const QString &fileName);
    static QList<DownloadSegment> planSegments(qint64 total, bool resumable, int connections);
    static void addReceived(DownloadItem &item, qsizetype index, qint64 length);
    static void closeOpenEnd(DownloadItem &item, qsizetype index);
    // A retry of an item that cannot resume starts over from the first
    // byte: the segment at `index` (when it is in the plan) and the item's
    // count go back to 0.
    static void restartFromFirstByte(DownloadItem &item, qsizetype index);
    static void markCompleted(DownloadItem &item, const QUrl &finalURL, const std::optional<QString> &digest);
    // An item the store holds on its way to its final name (`publishing`)
    // whose file got there before a kill: completed with that file, found in
    // its folder by inode and size (a part file left as its second name is
    // removed). True when so; otherwise the item is left as it is.
    static bool adoptPublished(DownloadItem &item);

    struct SpeedSample {
        std::chrono::steady_clock::time_point time;
        qint64 bytes = 0;
    };
    // Appends (now, receivedBytes), keeps the last 2 s and sets
    // bytesPerSecond once the samples span more than 0.2 s.
    static void recordSpeed(QList<SpeedSample> &samples, DownloadItem &item, std::chrono::steady_clock::time_point now);

    // Asks for one byte to learn the size, range support and name.
    ProbeResult probe(const QUrl &address, const foundation::CancellationToken &cancel) const;

private:
    struct Job {
        quint64 run = 0;
        foundation::CancellationSource cancel;
    };
    struct Worker {
        std::thread thread;
        std::atomic<bool> done { false };
    };
    using PartFile = std::shared_ptr<foundation::UniqueFd>;

    // An item's part file, plan and counts belong to its latest run. A pause
    // or a stop cancels a run, yet its threads may still be passing on bytes
    // that reached them when the next run of the item starts; so a run claims
    // the item before it reads it, waiting for a change an earlier run is
    // making, and from then on every change an earlier run tries is dropped.
    struct Ownership {
        std::shared_mutex mutex;
        // The latest run that claimed the item; under `mutex`.
        quint64 run = 0;
    };
    struct Claim {
        std::shared_ptr<Ownership> ownership;
        quint64 run = 0;

        // Runs `change` if the run still owns the item, and says whether it
        // ran. Changes of one run may go on at once; a claim waits for them.
        bool apply(const std::function<void()> &change) const;
    };

    void load();
    void pump();
    void startJob(const QUuid &id);
    void finish(const QUuid &id, quint64 run);
    bool isCurrentRun(const QUuid &id, quint64 run) const;
    void reportListChange();
    // The saving thread writes `delay` from now (a save already due stays so).
    void requestSave(std::chrono::milliseconds delay);
    void saveLoop();
    std::chrono::milliseconds throttle(qint64 bytes);

    // The transfer job and its segments (on worker threads).
    void runJob(const QUuid &id, quint64 run, const foundation::CancellationToken &cancel);
    // The file address of the item's source: an api source is resolved
    // (and may name the item).
    QUrl resolveAddress(const QUuid &id, const DownloadItem &work, const foundation::CancellationToken &cancel);
    // Probes and plans afresh what cannot resume, or counts again what the
    // part file no longer holds.
    void planTransfer(const QUuid &id,
        const Claim &owner,
        const QUrl &address,
        const DownloadItem &work,
        const foundation::CancellationToken &cancel);
    PartFile preparePartFile(const DownloadItem &item);
    void closeHandle(const QUuid &id, const PartFile &handle);
    // Throws a cancellation error when a later run has claimed the item.
    Claim claim(const QUuid &id, quint64 run);
    void runSegment(const QUuid &id,
        const Claim &owner,
        const QUrl &address,
        qsizetype index,
        const foundation::CancellationToken &cancel);
    // How one answer to a segment's request ended without failing: with the
    // segment's bytes, or with all of a shorter range a 206 announced (the
    // segment asks for the rest); and how many bytes it brought.
    struct Answer {
        enum class End { complete, lessThanAsked };
        End end = End::complete;
        qint64 bytes = 0;
    };
    Answer receive(const net::HttpRequest &request,
        const Claim &owner,
        bool resumable,
        const DownloadSegment &segment,
        const QUuid &id,
        qsizetype index,
        const foundation::CancellationToken &cancel);
    void writeChunk(const QUuid &id, QByteArrayView bytes, qint64 offset);
    // Stops trusting the digest made during the transfer (counts went down).
    void restartDigest(const QUuid &id);
    // Moves the flushed part file `handle` to its final name and records the
    // item completed; the store holds the move from before it happens until
    // the completion is recorded.
    void finalize(const QUuid &id, PartFileDigest *digest, const PartFile &handle);
    void watchPublish(PublishStep step, const QString &path) const;

    const std::optional<QString> m_storePath;
    const Resolver m_resolver;
    const Timing m_timing;
    Handlers m_handlers;

    mutable std::recursive_mutex m_lock;
    QHash<QUuid, DownloadItem> m_items;
    QList<QUuid> m_order;
    QList<DownloadQueue> m_queues;
    DownloadSettings m_settings;
    QHash<QUuid, std::shared_ptr<Job>> m_running;
    QHash<QUuid, PartFile> m_handles;
    QHash<QUuid, std::shared_ptr<Ownership>> m_ownership;
    // The digest a job makes of its part file while it arrives; the job owns
    // it, so an entry outlives nothing.
    QHash<QUuid, std::weak_ptr<PartFileDigest>> m_digests;
    QHash<QUuid, QList<SpeedSample>> m_speedSamples;
    QHash<QUuid, std::chrono::steady_clock::time_point> m_lastNotify;
    QSet<QUuid> m_previewIDs;
    quint64 m_nextRun = 1;
    std::function<void(PublishStep, const QString &)> m_publishWatch;

    SpeedLimiter m_limiter;
    net::HttpSession m_session;

    // Set when close() begins: no job starts from then on.
    std::atomic<bool> m_stopping { false };
    // Set when close() ends: no report goes out from then on.
    std::atomic<bool> m_closing { false };
    std::mutex m_workersMutex;
    std::list<std::unique_ptr<Worker>> m_workers;

    // The delayed save: one thread waits for the due time; m_writeMutex
    // serialises every write of the store.
    std::mutex m_saveMutex;
    std::condition_variable m_saveWake;
    std::optional<std::chrono::steady_clock::time_point> m_saveDue;
    bool m_saverStop = false;
    std::mutex m_writeMutex;
    std::thread m_saver;
};

} // namespace ostrel::downloads
