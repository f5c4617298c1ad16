/*
 * Keeps the downloads and their queues, runs started downloads on threads of their own and stores
 * the list on disk. An item waits as queued until pump() finds a free slot in its running queue;
 * startJob() then makes the thread, and finish() pumps again so that one ending lets the next
 * begin. m_lock guards items, queues, settings and handlers; handlers are copied under it and
 * called after its release, so they may call back into the engine. Changes ask for a save, which a
 * separate thread writes after a delay. Shutdown joins the jobs before that thread, since ending
 * jobs still ask for saves.
 */
#include "downloadengine.h"

#include "actions/outputplanner.h"
#include "foundation/atomicfile.h"
#include "linktools.h"
#include "localisation/l10n.h"
#include "safefilename.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace ostrel::downloads
{

using localisation::L10n;
using Clock = std::chrono::steady_clock;

namespace
{

// Tells whether an item still waits or works. pauseAll() and stopQueue() pause such items, and
// finish() takes a queue as finished once none is left in it.
bool isPending(DownloadState state)
{
    return state == DownloadState::queued || DownloadStates::isActive(state);
}

// The throttle callback belongs to the session and not to one download, so the speed limit is
// shared by the transfers running through it.
net::HttpSession::Options sessionOptions(
    const DownloadEngine::Timing &timing, std::function<std::chrono::milliseconds(qint64)> throttle)
{
    net::HttpSession::Options options;
    options.maxConnectionsPerHost = 16;
    options.requestTimeout = timing.requestTimeout;
    options.throttle = std::move(throttle);
    return options;
}

} // namespace

DownloadEngine::DownloadEngine(std::optional<QString> storePath, Resolver resolver)
    : DownloadEngine(std::move(storePath), std::move(resolver), Timing {})
{
}

// The main queue exists from the start, so items have a queue to go to even without a store or
// when the store can't be read. Without a store path the list lives in memory alone.
DownloadEngine::DownloadEngine(std::optional<QString> storePath, Resolver resolver, Timing timing)
    : m_storePath(std::move(storePath))
    , m_resolver(std::move(resolver))
    , m_timing(timing)
    , m_queues { DownloadQueue::make(DownloadQueue::mainID.toString(), DownloadQueue::mainID.toString()) }
    , m_session(sessionOptions(timing, [this](qint64 bytes) { return throttle(bytes); }))
{
    // Started in the body and not in the initialiser list, because saveLoop() uses the mutex, the
    // condition and the due time, which must be constructed by then.
    m_saver = std::thread([this] { saveLoop(); });
    load();
}

DownloadEngine::~DownloadEngine()
{
    // The owner may be half gone: the jobs that end now report nothing.
    m_closing = true;
    close();
}

// Stops the engine for good; a second call returns at once. It waits for the job threads, so it
// must not be called from a handler running on one of them: a thread can't join itself.
void DownloadEngine::close()
{
    if (m_stopping.exchange(true)) {
        return;
    }
    QList<std::shared_ptr<Job>> jobs;
    {
        const std::lock_guard lock(m_lock);
        jobs = m_running.values();
    }
    // Cancelled from a copy of the list, outside m_lock, because the ending jobs need that lock in
    // finish().
    for (const auto &job : jobs) {
        job->cancel.cancel();
    }
    std::list<std::unique_ptr<Worker>> workers;
    {
        const std::lock_guard lock(m_workersMutex);
        // The list is taken out under the mutex but joined after its release. A job thread may be
        // waiting for this mutex in startJob(), and joining it while holding the mutex would
        // deadlock.
        workers.swap(m_workers);
    }
    for (const auto &worker : workers) {
        worker->thread.join();
    }
    bool pendingSave = false;
    {
        const std::lock_guard lock(m_saveMutex);
        // The saver leaves without writing when told to stop, so a save still due is taken over
        // here and written after the join. With m_saverStop set under the same lock, no request
        // can slip in between and be lost.
        pendingSave = m_saveDue.has_value();
        m_saveDue.reset();
        m_saverStop = true;
    }
    m_saveWake.notify_all();
    m_saver.join();
    if (pendingSave) {
        save();
    }
    // Set at the end here, so jobs that end during an explicit close() still reach the handlers.
    m_closing = true;
}

// Replaces the whole set. A report already under way keeps the copy it took, so an old handler can
// still run shortly after this returns.
void DownloadEngine::setHandlers(Handlers handlers)
{
    const std::lock_guard lock(m_lock);
    m_handlers = std::move(handlers);
}

// Loading the store starts nothing by itself, which lets the owner set its handlers before the
// first jobs report.
void DownloadEngine::start()
{
    pump();
}

// --- Reading ---

QList<DownloadItem> DownloadEngine::snapshot() const
{
    // The list holds copies in the order of adding, so callers can walk it and call pause() or
    // resume() without holding the lock.
    const std::lock_guard lock(m_lock);
    QList<DownloadItem> list;
    list.reserve(m_order.size());
    for (const QUuid &id : m_order) {
        list.append(m_items.value(id));
    }
    return list;
}

std::optional<DownloadItem> DownloadEngine::item(const QUuid &id) const
{
    const std::lock_guard lock(m_lock);
    const auto it = m_items.constFind(id);
    return it == m_items.constEnd() ? std::nullopt : std::optional<DownloadItem>(*it);
}

QList<DownloadQueue> DownloadEngine::queues() const
{
    const std::lock_guard lock(m_lock);
    return m_queues;
}

DownloadSettings DownloadEngine::settings() const
{
    const std::lock_guard lock(m_lock);
    return m_settings;
}

void DownloadEngine::setSettings(const DownloadSettings &settings)
{
    {
        const std::lock_guard lock(m_lock);
        m_settings = settings;
    }
    scheduleSave();
}

// --- Items ---

QString DownloadEngine::defaultFileName(const DownloadSource &source)
{
    if (const auto *direct = source.asDirect()) {
        // Split while still percent-encoded, so an escaped slash is no separator:
        // "/files/a%2Fb.zip" yields "a%2Fb.zip", which is decoded and then passed to
        // safeFileName(). A path ending in "/" has no last part and gives "download".
        const QString path = direct->url.path(QUrl::FullyEncoded);
        const QString last = path.section(u'/', -1);
        if (last.isEmpty()) {
            return QStringLiteral("download");
        }
        QString decoded = QUrl::fromPercentEncoding(last.toUtf8());
        if (decoded.isEmpty()) {
            decoded = last;
        }
        const auto clean = safeFileName(decoded);
        return clean && !clean->isEmpty() ? *clean : QStringLiteral("download");
    }
    QString host = LinkTools::displayHost(source.asApi()->link);
    // With the dots replaced, a host such as "media.example" becomes "media-example", a name
    // without anything that reads as a file extension.
    return host.replace(u'.', u'-');
}

QUuid DownloadEngine::add(const DownloadSource &source,
    const QUrl &folder,
    const std::optional<QString> &fileName,
    const QString &queueID,
    const std::optional<QString> &expectedSHA256,
    bool start)
{
    DownloadItem newItem = DownloadItem::make(source, fileName.value_or(defaultFileName(source)), folder.toLocalFile());
    const DownloadSettings current = settings();
    if (current.sortIntoCategoryFolders) {
        // The folder name is looked up when the item is added and stored with it, so a later
        // change of language does not move existing items.
        newItem.folder = QDir(newItem.folder).filePath(L10n::lookup(DownloadCategories::titleKey(newItem.category)));
    }
    {
        const std::lock_guard lock(m_lock);
        const bool known
            = std::any_of(m_queues.cbegin(), m_queues.cend(), [&](const auto &q) { return q.id == queueID; });
        // An unknown queue falls back to the main one; pump() goes through the known queues and
        // would otherwise never reach the item.
        newItem.queueID = known ? queueID : DownloadQueue::mainID.toString();
        newItem.expectedSHA256 = expectedSHA256 ? std::optional(expectedSHA256->toLower()) : std::nullopt;
        // Copied at this moment: a later change of the setting leaves items already in the list as
        // they are.
        newItem.connections = m_settings.connections;
        if (!start) {
            newItem.state = DownloadState::paused;
        }
        m_items.insert(newItem.id, newItem);
        m_order.append(newItem.id);
    }
    reportListChange();
    // A link the user handed over is not lost to a crash a moment later.
    saveSoon();
    pump();
    return newItem.id;
}

void DownloadEngine::addPreview(const DownloadItem &preview)
{
    {
        const std::lock_guard lock(m_lock);
        if (!m_items.contains(preview.id)) {
            m_order.append(preview.id);
        }
        m_items.insert(preview.id, preview);
        // Marks the item as one that save() leaves out, so it is gone after a restart.
        m_previewIDs.insert(preview.id);
    }
    reportListChange();
}

void DownloadEngine::pause(const QUuid &id)
{
    std::shared_ptr<Job> job;
    {
        const std::lock_guard lock(m_lock);
        // Taking the job out of m_running ends its claim at once: isCurrentRun() is false for it
        // from here on, even though its thread may take a while to stop. A resume() in the
        // meantime can register a new run beside it.
        job = m_running.take(id);
        const auto it = m_items.find(id);
        if (it != m_items.end() && it->state != DownloadState::completed) {
            // A failed item becomes paused as well; a completed one keeps its state.
            it->state = DownloadState::paused;
            it->bytesPerSecond = 0;
        }
    }
    if (job) {
        job->cancel.cancel();
    }
    notify(id, true);
    scheduleSave();
    pump();
}

void DownloadEngine::resume(const QUuid &id)
{
    {
        const std::lock_guard lock(m_lock);
        const auto it = m_items.find(id);
        // Queued, active and completed items are left alone, so calling this twice does no harm.
        // The retry count starts again from zero.
        if (it != m_items.end() && (it->state == DownloadState::paused || it->state == DownloadState::failed)) {
            it->state = DownloadState::queued;
            it->errorMessage.reset();
            it->retries = 0;
        }
    }
    notify(id, true);
    pump();
}

// Starts the item even when its queue is stopped or full. If the pump() inside resume() has
// already started it, startJob() finds it in m_running and does nothing.
void DownloadEngine::startNow(const QUuid &id)
{
    resume(id);
    startJob(id);
}

void DownloadEngine::remove(const QUuid &id, bool deleteFile)
{
    std::shared_ptr<Job> job;
    PartFile handle;
    std::optional<DownloadItem> removed;
    {
        const std::lock_guard lock(m_lock);
        // All traces are taken out under one lock, so no other thread sees the item half removed.
        // The files are deleted after the lock is released.
        job = m_running.take(id);
        if (m_items.contains(id)) {
            removed = m_items.take(id);
        }
        m_order.removeAll(id);
        m_previewIDs.remove(id);
        m_ownership.remove(id);
        handle = m_handles.take(id);
    }
    if (job) {
        job->cancel.cancel();
    }
    // A writer still holding the descriptor keeps it open until its write
    // returns; it then finds no handle and stops.
    handle.reset();
    if (removed) {
        // The partial file goes in either case; the finished file goes only on request and only
        // for a completed download.
        QFile::remove(removed->partURL().toLocalFile());
        if (deleteFile && removed->state == DownloadState::completed) {
            QFile::remove(removed->fileURL().toLocalFile());
        }
    }
    reportListChange();
    scheduleSave();
    pump();
}

void DownloadEngine::moveItem(const QUuid &id, const QString &queueID)
{
    {
        const std::lock_guard lock(m_lock);
        const auto it = m_items.find(id);
        if (it != m_items.end()) {
            it->queueID = queueID;
        }
    }
    notify(id, true);
    // The move can free a slot in the old queue or bring a waiting item to a queue with room. An
    // active item keeps running and counts against its new queue.
    pump();
}

void DownloadEngine::pauseAll()
{
    // pause() pumps, so a freed slot may start a waiting item for a moment; that item is pending
    // in the snapshot too and gets its own pause in turn.
    for (const DownloadItem &each : snapshot()) {
        if (isPending(each.state)) {
            pause(each.id);
        }
    }
}

// --- Queues ---

QString DownloadEngine::addQueue(const QString &name)
{
    const DownloadQueue queue = DownloadQueue::make(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), name);
    {
        const std::lock_guard lock(m_lock);
        m_queues.append(queue);
    }
    reportListChange();
    scheduleSave();
    return queue.id;
}

// `change` runs with m_lock held, so it must be short and must not call the engine. An unknown id
// changes nothing.
void DownloadEngine::updateQueue(const QString &id, const std::function<void(DownloadQueue &)> &change)
{
    {
        const std::lock_guard lock(m_lock);
        const auto it = std::find_if(m_queues.begin(), m_queues.end(), [&](const auto &q) { return q.id == id; });
        if (it != m_queues.end()) {
            change(*it);
        }
    }
    reportListChange();
    scheduleSave();
    // The change may have set the queue running or raised its limit.
    pump();
}

void DownloadEngine::removeQueue(const QString &id)
{
    // The main queue has to stay: the items of a removed queue move to it, and add() falls back to
    // it.
    if (id == DownloadQueue::mainID) {
        return;
    }
    {
        const std::lock_guard lock(m_lock);
        m_queues.removeIf([&](const auto &q) { return q.id == id; });
        for (DownloadItem &each : m_items) {
            if (each.queueID == id) {
                each.queueID = DownloadQueue::mainID.toString();
            }
        }
    }
    reportListChange();
    scheduleSave();
}

void DownloadEngine::startQueue(const QString &id)
{
    // Set running before the items are resumed, so that the pump() in resume() can start them.
    // Failed items are not resumed here.
    updateQueue(id, [](DownloadQueue &queue) { queue.running = true; });
    for (const DownloadItem &each : snapshot()) {
        if (each.queueID == id && each.state == DownloadState::paused) {
            resume(each.id);
        }
    }
}

void DownloadEngine::stopQueue(const QString &id)
{
    // Stopped first, or the pump() inside each pause() would fill the freed slot with the queue's
    // next item.
    updateQueue(id, [](DownloadQueue &queue) { queue.running = false; });
    for (const DownloadItem &each : snapshot()) {
        if (each.queueID == id && isPending(each.state)) {
            pause(each.id);
        }
    }
}

// Compares minutes since local midnight: 23:30 is 23 * 60 + 30 = 1410. The match is exact, so a
// caller must tick in every minute for no start or stop to be missed. Repeated ticks in the start
// minute find the queue running and do not start it again.
void DownloadEngine::scheduleTick(const QDateTime &date)
{
    const QTime time = date.toLocalTime().time();
    const int minute = time.hour() * 60 + time.minute();
    for (const DownloadQueue &queue : queues()) {
        if (queue.startAt && *queue.startAt == minute && !queue.running) {
            startQueue(queue.id);
        }
        // `queue` is a copy from before startQueue(), so a queue started in this tick is not
        // stopped in the same one.
        if (queue.running && queue.stopAt && *queue.stopAt == minute) {
            stopQueue(queue.id);
        }
    }
}

// --- Reports ---

void DownloadEngine::notify(const QUuid &id, bool force)
{
    std::optional<DownloadItem> copy;
    std::function<void(const DownloadItem &)> handler;
    {
        const std::lock_guard lock(m_lock);
        const auto now = Clock::now();
        const auto last = m_lastNotify.constFind(id);
        // Unforced reports closer together than the interval are dropped and not deferred, so
        // state changes are sent with `force`. A forced report restarts the interval too.
        if (!force && last != m_lastNotify.constEnd() && now - *last < m_timing.notifyInterval) {
            return;
        }
        m_lastNotify.insert(id, now);
        const auto it = m_items.constFind(id);
        if (it != m_items.constEnd()) {
            copy = *it;
        }
        handler = m_handlers.onChange;
    }
    if (copy && handler && !m_closing) {
        handler(*copy);
    }
}

// `change` runs under m_lock and must not call back into the engine. If the item has been removed,
// it is not called, and notify() finds nothing to report.
void DownloadEngine::update(const QUuid &id, bool report, const std::function<void(DownloadItem &)> &change)
{
    {
        const std::lock_guard lock(m_lock);
        const auto it = m_items.find(id);
        if (it != m_items.end()) {
            change(*it);
        }
    }
    if (report) {
        notify(id, true);
    }
}

void DownloadEngine::reportListChange()
{
    std::function<void()> handler;
    {
        const std::lock_guard lock(m_lock);
        handler = m_handlers.onListChange;
    }
    if (handler && !m_closing) {
        handler();
    }
}

// --- Scheduler ---

void DownloadEngine::pump()
{
    QList<QUuid> toStart;
    {
        const std::lock_guard lock(m_lock);
        for (const DownloadQueue &queue : std::as_const(m_queues)) {
            if (!queue.running) {
                continue;
            }
            qsizetype active = 0;
            for (const QUuid &id : std::as_const(m_order)) {
                const DownloadItem &each = m_items[id];
                if (each.queueID == queue.id && DownloadStates::isActive(each.state)) {
                    ++active;
                }
            }
            // With a limit of 3 and one active item, two more may start. The floor of zero covers
            // a queue above its limit, after startNow() or a lowered limit: 2 - 3 would be
            // negative.
            qsizetype free = std::max<qsizetype>(0, queue.maxConcurrent - active);
            // Goes through the items in list order, so earlier ones start first.
            for (qsizetype i = 0; i < m_order.size() && free > 0; ++i) {
                const DownloadItem &each = m_items[m_order[i]];
                if (each.queueID == queue.id && each.state == DownloadState::queued && !m_running.contains(each.id)) {
                    toStart.append(each.id);
                    --free;
                }
            }
        }
    }
    for (const QUuid &id : toStart) {
        startJob(id);
    }
}

// Registers a run of the item and gives it a thread. It does not look at the queue's limit, which
// is pump()'s business, and does nothing for an unknown, completed or already running item.
void DownloadEngine::startJob(const QUuid &id)
{
    if (m_stopping) {
        return;
    }
    std::shared_ptr<Job> job;
    {
        const std::lock_guard lock(m_lock);
        if (m_running.contains(id)) {
            return;
        }
        const auto it = m_items.find(id);
        if (it == m_items.end() || it->state == DownloadState::completed) {
            return;
        }
        it->state = DownloadState::connecting;
        job = std::make_shared<Job>();
        // The number tells this run from earlier ones of the same item whose threads may still be
        // ending.
        job->run = m_nextRun++;
        m_running.insert(id, job);
    }
    // Told before the job's thread exists, so this report always says
    // "connecting" and comes before any of the job's own.
    notify(id, true);
    {
        const std::lock_guard workersLock(m_workersMutex);
        // The destructor takes the list under this mutex after it set
        // m_stopping: a job registered meanwhile is never started.
        if (m_stopping) {
            return;
        }
        // Threads of ended jobs are joined here (they have returned or are
        // about to), so the list stays as long as the jobs running.
        for (auto w = m_workers.begin(); w != m_workers.end();) {
            // `done` is set after finish() has returned, so a thread joined here no longer needs
            // the mutex held by this loop and the join is short.
            if ((*w)->done) {
                (*w)->thread.join();
                w = m_workers.erase(w);
            } else {
                ++w;
            }
        }
        auto worker = std::make_unique<Worker>();
        Worker *raw = worker.get();
        // The raw pointer stays good: the Worker lives on the heap and is freed only after its
        // thread has been joined.
        worker->thread = std::thread([this, id, run = job->run, token = job->cancel.token(), raw] {
            runJob(id, run, token);
            finish(id, run);
            raw->done = true;
        });
        m_workers.push_back(std::move(worker));
    }
}

bool DownloadEngine::isCurrentRun(const QUuid &id, quint64 run) const
{
    const std::lock_guard lock(m_lock);
    const auto it = m_running.constFind(id);
    return it != m_running.constEnd() && (*it)->run == run;
}

void DownloadEngine::finish(const QUuid &id, quint64 run)
{
    std::optional<DownloadQueue> finishedQueue;
    std::function<void(const DownloadQueue &)> handler;
    {
        const std::lock_guard lock(m_lock);
        const auto running = m_running.constFind(id);
        // If run 7 was paused and the item resumed as run 8, the late end of run 7 must not remove
        // run 8 from m_running.
        if (running != m_running.constEnd() && (*running)->run == run) {
            m_running.erase(running);
        }
        // Only a download that ended (completed or failed) can finish its
        // queue: a pause, a queue stop or a sleep leaves work to do.
        const auto it = m_items.constFind(id);
        if (it != m_items.constEnd() && (it->state == DownloadState::completed || it->state == DownloadState::failed)) {
            const QString queueID = it->queueID;
            const bool pending = std::any_of(m_order.cbegin(), m_order.cend(), [&](const QUuid &other) {
                const DownloadItem &each = m_items[other];
                return each.queueID == queueID && isPending(each.state);
            });
            const auto queue
                = std::find_if(m_queues.cbegin(), m_queues.cend(), [&](const auto &q) { return q.id == queueID; });
            // Paused and failed items do not hold the queue open; a queued or active one does. A
            // queue removed in the meantime is not reported.
            if (!pending && queue != m_queues.cend()) {
                finishedQueue = *queue;
            }
        }
        handler = m_handlers.onQueueFinished;
    }
    scheduleSave();
    pump();
    // The queue's report comes after pump(), so it is sent once the freed slot has been offered to
    // waiting items.
    if (finishedQueue && handler && !m_closing) {
        handler(*finishedQueue);
    }
}

QUrl DownloadEngine::fallbackFolder()
{
    return actions::OutputPlanner::standardFallbackFolder();
}

// --- Speed limit ---

std::chrono::milliseconds DownloadEngine::throttle(qint64 bytes)
{
    int limit = 0;
    {
        const std::lock_guard lock(m_lock);
        limit = m_settings.speedLimitKBps;
    }
    if (limit <= 0) {
        return std::chrono::milliseconds::zero();
    }
    // The setting counts 1024 bytes to the KB: 500 becomes 512,000 bytes per second.
    const auto wait = m_limiter.consume(static_cast<double>(bytes), limit * 1024.0);
    if (!wait) {
        return std::chrono::milliseconds::zero();
    }
    // Rounded up, since rounding down would let transfers run slightly over the limit: 12.3 ms
    // becomes 13 ms.
    return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(*wait));
}

// --- Store ---

void DownloadEngine::load()
{
    if (!m_storePath) {
        return;
    }
    // A save cut short by a kill leaves its temporary file beside the store;
    // nothing else would ever remove it.
    foundation::removeAbandonedScratchFiles(*m_storePath);
    QFile file(*m_storePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        return;
    }
    const QJsonObject root = document.object();
    QList<DownloadItem> items;
    QList<DownloadQueue> queues;
    DownloadSettings settings;
    // Everything is parsed into local lists first. One malformed entry gives up the whole load and
    // leaves the engine with its defaults, not with half a list.
    try {
        if (!root.contains(u"items") || !root.contains(u"queues") || !root.contains(u"settings")
            || !root.value(u"items").isArray() || !root.value(u"queues").isArray()) {
            return;
        }
        for (const QJsonValue &value : root.value(u"items").toArray()) {
            items.append(DownloadItem::fromJson(value));
        }
        for (const QJsonValue &value : root.value(u"queues").toArray()) {
            queues.append(DownloadQueue::fromJson(value));
        }
        settings = DownloadSettings::fromJson(root.value(u"settings"));
    } catch (const DownloadCodingError &) {
        return;
    }
    // setSettings() takes m_lock itself, so it has to come before the lock below.
    setSettings(settings);
    for (DownloadItem &each : items) {
        adoptPublished(each);
    }
    const std::lock_guard lock(m_lock);
    // An empty list in the store keeps the main queue made by the constructor.
    if (!queues.isEmpty()) {
        m_queues = queues;
    }
    for (DownloadItem &each : items) {
        // No job survives a restart, so a state saved as active would hold a slot without any
        // thread behind it.
        if (DownloadStates::isActive(each.state)) {
            each.state = settings.resumeOnLaunch ? DownloadState::queued : DownloadState::paused;
        }
        each.bytesPerSecond = 0;
        // If an id occurs twice, the later entry wins but keeps the place of the first.
        if (!m_items.contains(each.id)) {
            m_order.append(each.id);
        }
        m_items.insert(each.id, each);
    }
}

void DownloadEngine::save()
{
    if (!m_storePath) {
        return;
    }
    // One write at a time, each from the state of its own moment, so the
    // file never goes back to an older state.
    const std::lock_guard writing(m_writeMutex);
    QJsonArray items;
    QJsonArray queues;
    QJsonObject settings;
    {
        // m_lock is held while the JSON is built and released before the disk write, so a slow
        // disk does not hold up the jobs. The write mutex is taken before m_lock; keep that order.
        const std::lock_guard lock(m_lock);
        for (const QUuid &id : std::as_const(m_order)) {
            const auto it = m_items.constFind(id);
            if (it != m_items.constEnd() && !m_previewIDs.contains(id)) {
                items.append(it->toJson());
            }
        }
        for (const DownloadQueue &queue : std::as_const(m_queues)) {
            queues.append(queue.toJson());
        }
        settings = m_settings.toJson();
    }
    const QJsonObject root {
        { QStringLiteral("items"), items },
        { QStringLiteral("queues"), queues },
        { QStringLiteral("settings"), settings },
    };
    // A failed write leaves the previous file; nothing to report.
    (void)foundation::writeFileAtomically(*m_storePath, QJsonDocument(root).toJson(QJsonDocument::Compact));
}

void DownloadEngine::scheduleSave()
{
    requestSave(m_timing.saveDelay);
}

void DownloadEngine::saveSoon()
{
    requestSave(std::chrono::milliseconds::zero());
}

void DownloadEngine::requestSave(std::chrono::milliseconds delay)
{
    if (!m_storePath) {
        return;
    }
    {
        const std::lock_guard lock(m_saveMutex);
        if (m_saverStop) {
            return;
        }
        // A save that is due and not yet begun (asked for at once) is not
        // put off by a later change.
        const auto now = Clock::now();
        // A due time still ahead is replaced, so a burst of changes ends in one write: with a
        // delay of 2 s, requests at 0 s and 1 s give a save due at 3 s. A zero delay brings a
        // waiting save forward.
        if (!m_saveDue || *m_saveDue > now) {
            m_saveDue = now + delay;
        }
    }
    m_saveWake.notify_all();
}

void DownloadEngine::setPublishWatch(std::function<void(PublishStep, const QString &)> watch)
{
    const std::lock_guard lock(m_lock);
    m_publishWatch = std::move(watch);
}

void DownloadEngine::watchPublish(PublishStep step, const QString &path) const
{
    std::function<void(PublishStep, const QString &)> watch;
    {
        const std::lock_guard lock(m_lock);
        watch = m_publishWatch;
    }
    // Called on the publishing thread without the lock, so the step waits until the watch returns.
    if (watch) {
        watch(step, path);
    }
}

void DownloadEngine::saveLoop()
{
    std::unique_lock lock(m_saveMutex);
    for (;;) {
        m_saveWake.wait(lock, [this] { return m_saverStop || m_saveDue.has_value(); });
        if (m_saverStop) {
            return;
        }
        // A later request moves the due time on; wait for the newest.
        const auto due = *m_saveDue;
        // True means the due time changed or a stop was asked for, and the loop looks again; false
        // means the time passed undisturbed and the save is due.
        if (m_saveWake.wait_until(lock, due, [&] { return m_saverStop || m_saveDue != due; })) {
            continue;
        }
        // Cleared before the write, so a change made while save() runs sets a new due time and
        // gets a save of its own. The mutex is released meanwhile, or requestSave() would block on
        // the disk.
        m_saveDue.reset();
        lock.unlock();
        save();
        lock.lock();
    }
}

} // namespace ostrel::downloads
