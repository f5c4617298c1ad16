// The transfer job of DownloadEngine: resolve, probe, plan, the segment
// transfers with their retries, and the finish into a unique final name.
// Everything here runs on the job's worker thread or its segment threads.

#include "actions/actionerror.h"
#include "actions/outputplanner.h"
#include "downloadengine.h"
#include "downloaderror.h"
#include "files/filesha256.h"
#include "localisation/l10n.h"
#include "net/httperror.h"
#include "net/httprequest.h"
#include "net/httpresponse.h"
#include "partfiledigest.h"
#include "safefilename.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <shared_mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ostrel::downloads
{

using foundation::CancellationToken;
using foundation::CancelledError;
using localisation::L10n;
using Clock = std::chrono::steady_clock;

namespace
{

constexpr qint64 planUnit = 262144;
constexpr qint64 manySegmentsThreshold = 4194304;
constexpr int maxSegments = 16;
// Written data is handed to the disk in blocks of this size as it arrives,
// so the flush before the finish waits for the last block only.
constexpr qint64 writebackBlock = 8 * 1024 * 1024;
// Received chunks are written in blocks of up to this size, gathered for at
// most this long.
constexpr qsizetype writeBlock = 1024 * 1024;
constexpr std::chrono::milliseconds gatherAtMost(200);

bool isCancellationFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const net::HttpError &e) {
        return e.isCancellation();
    } catch (...) {
        return actions::isCancellation(error);
    }
}

// A status that asking again does not change: the file is not there (404)
// or no longer there (410).
bool isFinalStatus(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DownloadError &e) {
        return e.code() == u"dl.not_found" || e.code() == u"dl.expired";
    } catch (...) {
        return false;
    }
}

// The text a failed item shows, in the interface language of this moment.
QString failureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DownloadError &e) {
        return e.message();
    } catch (const net::HttpError &e) {
        // libcurl's own wording is English and technical: the item says it
        // in the interface's language.
        return DownloadError::ofTransfer(e).message();
    } catch (...) {
        return actions::describeError(error);
    }
}

// Whether the part file is at least as long as the furthest byte counted as
// received. A plan without received bytes needs no file.
bool partFileHoldsCounts(const DownloadItem &item)
{
    qint64 furthest = 0;
    for (const DownloadSegment &segment : item.segments) {
        if (segment.received > 0) {
            furthest = std::max(furthest, segment.nextOffset());
        }
    }
    if (furthest == 0) {
        return true;
    }
    struct stat info {
    };
    const QByteArray path = QFile::encodeName(item.partURL().toLocalFile());
    return ::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= furthest;
}

// Whether a plan has every byte of every segment.
bool isWhole(const DownloadItem &item)
{
    return !item.segments.isEmpty()
        && std::all_of(item.segments.cbegin(), item.segments.cend(), [](const auto &s) { return s.isDone(); });
}

// The end of the bytes from the start of the file that are all counted as
// received: the whole of every finished segment up to the first unfinished
// one, and what that one has.
qint64 countedPrefix(const DownloadItem &item)
{
    qint64 prefix = 0;
    for (const DownloadSegment &segment : item.segments) {
        if (segment.start != prefix) {
            break;
        }
        prefix = segment.start + std::min(segment.received, segment.length());
        if (!segment.isDone()) {
            break;
        }
    }
    return prefix;
}

// The total of a "Content-Range" value ("bytes a-b/total" or "bytes */total"):
// the last part after "/"; none when it is absent, "*" or no number.
std::optional<qint64> contentRangeTotal(const net::HttpResponse &response)
{
    const auto range = response.header("Content-Range");
    if (!range) {
        return std::nullopt;
    }
    QByteArray last;
    for (const QByteArray &part : range->split('/')) {
        if (!part.isEmpty()) {
            last = part;
        }
    }
    bool ok = false;
    const qint64 total = last.trimmed().toLongLong(&ok);
    return ok && !last.isEmpty() ? std::optional(total) : std::nullopt;
}

// The one range of the file a 206 answer carries, as its "Content-Range"
// names it ("bytes first-last/total"; a total of "*" is −1 here).
struct ByteRange {
    qint64 first = 0;
    qint64 last = 0;
    qint64 total = -1;
};

// None for a multipart answer (several ranges, each with a head of its own
// inside the body), an answer without "Content-Range", an unsatisfied range
// ("bytes */total") or a value not of that form.
std::optional<ByteRange> singleRange(const net::HttpResponse &response)
{
    if (response.mimeType() == u"multipart/byteranges") {
        return std::nullopt;
    }
    const auto value = response.header("Content-Range");
    if (!value) {
        return std::nullopt;
    }
    static const QRegularExpression form = [] {
        QRegularExpression expression(
            QStringLiteral("^bytes[ \\t]+([0-9]+)-([0-9]+)/([0-9]+|\\*)$"), QRegularExpression::CaseInsensitiveOption);
        expression.optimize();
        return expression;
    }();
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(value->trimmed()));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool firstOk = false;
    bool lastOk = false;
    bool totalOk = true;
    ByteRange range;
    range.first = match.captured(1).toLongLong(&firstOk);
    range.last = match.captured(2).toLongLong(&lastOk);
    if (match.captured(3) != u"*") {
        range.total = match.captured(3).toLongLong(&totalOk);
    }
    if (!firstOk || !lastOk || !totalOk || range.last < range.first
        || (range.total >= 0 && range.last >= range.total)) {
        return std::nullopt;
    }
    return range;
}

// Whether a 206 answer holds the bytes asked for, from `first` on: a server
// may send less than the range up to `last`, never another start or more.
bool answersRange(const net::HttpResponse &response, qint64 first, qint64 last)
{
    const std::optional<ByteRange> range = singleRange(response);
    return range && range->first == first && range->last <= last;
}

// What identifies the version of the file an answer carries: its strong
// ETag, else its Last-Modified date, as the server wrote them. A weak ETag
// ("W/...") may not stand in an If-Range.
std::optional<QString> validatorOf(const net::HttpResponse &response)
{
    if (const auto tag = response.header("ETag");
        tag && !tag->trimmed().isEmpty() && !tag->trimmed().startsWith("W/")) {
        return QString::fromLatin1(tag->trimmed());
    }
    if (const auto modified = response.header("Last-Modified"); modified && !modified->trimmed().isEmpty()) {
        return QString::fromLatin1(modified->trimmed());
    }
    return std::nullopt;
}

// Whether the answer to a ranged request from `offset` to `askedLast` of
// `planned` shows that the file must be fetched whole from byte 0, and then
// its size as far as the answer tells (−1 when it does not): a 200 instead of
// the range at a later offset (the server ignores ranges there) or to a
// request with "If-Range" (the file is no longer the version planned for); a
// 200 that does not say its length; a size other than the planned one, in
// the length of a 200 or the "Content-Range" of a 206 or 416 (a changed file
// without a validator, or one now shorter than the range); from a server
// that ignores "If-Range", another validator of the same kind; or a 206
// whose bytes are not the ones asked for (another start, more than asked, no
// single "Content-Range"): written where it was asked, it would put other
// bytes there.
std::optional<qint64> wholeFileAgain(
    const net::HttpResponse &response, qint64 offset, qint64 askedLast, bool askedIfRange, const DownloadItem &planned)
{
    const qint64 length = response.expectedContentLength;
    if (response.status == 200) {
        // A 200 carries the whole file, whose size is its length, or what
        // its body brings when it does not say (−1): a range must not cut it.
        if (offset > 0 || askedIfRange || length < 0 || (planned.totalBytes > 0 && length != planned.totalBytes)) {
            return length;
        }
        return std::nullopt;
    }
    if (response.status != 206 && response.status != 416) {
        return std::nullopt;
    }
    const std::optional<qint64> total = contentRangeTotal(response);
    if (total && planned.totalBytes > 0 && *total != planned.totalBytes) {
        return *total;
    }
    const std::optional<QString> now = validatorOf(response);
    const auto isTag = [](const QString &validator) { return validator.startsWith(u'"'); };
    if (response.status == 206 && now && planned.validator && isTag(*now) == isTag(*planned.validator)
        && *now != *planned.validator) {
        return total.value_or(-1);
    }
    if (response.status == 206 && !answersRange(response, offset, askedLast)) {
        return planned.totalBytes;
    }
    return std::nullopt;
}

// A name from outside (a server, the resolver) made safe: no folders, no
// control or format characters; none when nothing usable is left.
std::optional<QString> cleanName(const QString &name)
{
    const auto clean = safeFileName(name);
    return clean && !clean->isEmpty() ? clean : std::nullopt;
}

} // namespace

// --- Pure rules ---

std::optional<QString> DownloadEngine::contentDispositionFileName(const net::HttpResponse &response)
{
    const auto header = response.header("Content-Disposition");
    if (!header) {
        return std::nullopt;
    }
    const QString value = QString::fromUtf8(*header);
    static const QString extended = QStringLiteral("filename*=UTF-8''");
    if (const qsizetype at = value.indexOf(extended, 0, Qt::CaseInsensitive); at >= 0) {
        const QStringList pieces = value.mid(at + extended.size()).split(u';', Qt::SkipEmptyParts);
        const QString first = pieces.value(0);
        const QByteArray decoded = QByteArray::fromPercentEncoding(first.toUtf8());
        return QString::fromUtf8(decoded);
    }
    static const QString plain = QStringLiteral("filename=");
    if (const qsizetype at = value.indexOf(plain, 0, Qt::CaseInsensitive); at >= 0) {
        const QStringList pieces = value.mid(at + plain.size()).split(u';', Qt::SkipEmptyParts);
        if (pieces.isEmpty()) {
            return std::nullopt;
        }
        QString name = pieces.first();
        const auto trimmable = [](QChar c) { return c == u'"' || c == u' '; };
        while (!name.isEmpty() && trimmable(name.front())) {
            name.remove(0, 1);
        }
        while (!name.isEmpty() && trimmable(name.back())) {
            name.chop(1);
        }
        return name;
    }
    return std::nullopt;
}

bool DownloadEngine::wantsServerName(const QString &fileName)
{
    return pathExtension(fileName).isEmpty() || fileName == u"download";
}

void DownloadEngine::applyProbe(
    DownloadItem &item, qint64 total, bool resumable, const std::optional<QString> &fileName)
{
    item.totalBytes = total;
    item.resumable = resumable && total > 0;
    if (item.receivedBytes == 0 && fileName) {
        if (const auto clean = cleanName(*fileName); clean && wantsServerName(item.fileName)) {
            item.fileName = *clean;
            item.category = DownloadCategories::forFileName(*clean);
        }
    }
    item.segments = planSegments(total, resumable, item.connections);
    item.receivedBytes = 0;
    item.publishing.reset();
}

QList<DownloadSegment> DownloadEngine::planSegments(qint64 total, bool resumable, int connections)
{
    if (total > 0 && resumable) {
        const qint64 units = total / planUnit;
        qint64 count = 1;
        if (connections >= 1 && connections <= maxSegments) {
            count = std::min<qint64>(units, connections);
        } else if (connections > maxSegments) {
            count = total >= manySegmentsThreshold ? maxSegments : units;
        }
        count = std::max<qint64>(count, 1);
        const qint64 size = total / count;
        QList<DownloadSegment> plan;
        for (qint64 i = 0; i < count; ++i) {
            const qint64 start = i * size;
            plan.append({ start, i == count - 1 ? total - 1 : start + size - 1, 0 });
        }
        return plan;
    }
    return { { 0, total > 0 ? total - 1 : DownloadSegment::openEnd, 0 } };
}

void DownloadEngine::addReceived(DownloadItem &item, qsizetype index, qint64 length)
{
    if (index < 0 || index >= item.segments.size()) {
        return;
    }
    item.segments[index].received += length;
    qint64 sum = 0;
    for (const DownloadSegment &segment : std::as_const(item.segments)) {
        sum += segment.received;
    }
    item.receivedBytes = sum;
    if (item.segments.size() == 1 && item.totalBytes < 0) {
        item.segments[0].end = DownloadSegment::openEnd;
    }
}

void DownloadEngine::closeOpenEnd(DownloadItem &item, qsizetype index)
{
    if (index < 0 || index >= item.segments.size() || item.segments[index].end != DownloadSegment::openEnd) {
        return;
    }
    DownloadSegment &segment = item.segments[index];
    segment.end = segment.start + segment.received - 1;
    item.totalBytes = item.receivedBytes;
}

void DownloadEngine::restartFromFirstByte(DownloadItem &item, qsizetype index)
{
    // A segment that is no longer part of the plan (the server stopped
    // honouring ranges) leaves the count of the one that now fetches the
    // file alone; its task ends at its next attempt.
    if (index < 0 || index >= item.segments.size()) {
        return;
    }
    item.segments[index].received = 0;
    item.receivedBytes = 0;
}

void DownloadEngine::markCompleted(DownloadItem &item, const QUrl &finalURL, const std::optional<QString> &digest)
{
    item.publishing.reset();
    item.fileName = finalURL.fileName();
    item.state = DownloadState::completed;
    item.sha256 = digest;
    item.dateCompleted = QDateTime::currentDateTimeUtc();
    item.bytesPerSecond = 0;
    if (item.expectedSHA256 && digest && *item.expectedSHA256 != *digest) {
        item.state = DownloadState::failed;
        item.errorMessage = L10n::lookup(u"dm.checksumMismatch");
    }
}

void DownloadEngine::recordSpeed(QList<SpeedSample> &samples, DownloadItem &item, Clock::time_point now)
{
    samples.append({ now, item.receivedBytes });
    // Samples are in time order: the old ones are at the front, so each
    // chunk costs a constant amount however fast the data comes.
    while (now - samples.first().time > std::chrono::seconds(2)) {
        samples.removeFirst();
    }
    const SpeedSample &oldest = samples.first();
    if (now - oldest.time > std::chrono::milliseconds(200)) {
        const double seconds = std::chrono::duration<double>(now - oldest.time).count();
        item.bytesPerSecond = static_cast<double>(item.receivedBytes - oldest.bytes) / seconds;
    }
}

// --- Probe ---

DownloadEngine::ProbeResult DownloadEngine::probe(const QUrl &address, const CancellationToken &cancel) const
{
    net::HttpRequest request(address);
    request.timeout = m_timing.requestTimeout;
    request.setByteRange(0, 0);
    ProbeResult result;
    net::HttpReceiver receiver;
    // The head is all the probe wants: the transfer stops there.
    receiver.onResponse = [&](const net::HttpResponse &response) {
        if (!response.isSuccess()) {
            throw DownloadError::ofStatus(response.status);
        }
        result.fileName = contentDispositionFileName(response);
        if (!result.fileName) {
            const QString last = address.path(QUrl::FullyEncoded).section(u'/', -1);
            if (!last.isEmpty()) {
                result.fileName = QUrl::fromPercentEncoding(last.toUtf8());
            }
        }
        // A 206 is as long as its range: only the total its "Content-Range"
        // names is the file's size, and without one ("*") it is unknown.
        result.total = response.status == 206 ? -1 : response.expectedContentLength;
        if (response.status == 206) {
            if (const auto total = contentRangeTotal(response)) {
                result.total = *total;
                // Only the one byte asked for shows that ranges are served
                // as asked; a server that answers from elsewhere or with
                // more is fetched whole.
                result.resumable = answersRange(response, 0, 0);
            }
        }
        result.validator = validatorOf(response);
        return false;
    };
    m_session.send(request, receiver, cancel);
    return result;
}

// --- The job ---

QUrl DownloadEngine::resolveAddress(const QUuid &id, const DownloadItem &work, const CancellationToken &cancel)
{
    if (const auto *direct = work.source.asDirect()) {
        return direct->url;
    }
    const auto *api = work.source.asApi();
    if (!m_resolver) {
        throw DownloadError(QStringLiteral("dl.unreachable"));
    }
    const ResolvedFile resolved = m_resolver(api->link, api->kind, cancel);
    if (resolved.name && work.receivedBytes == 0) {
        if (const auto clean = cleanName(*resolved.name)) {
            update(id, true, [&](DownloadItem &entry) {
                entry.fileName = *clean;
                entry.category = DownloadCategories::forFileName(*clean);
            });
        }
    }
    return resolved.url;
}

void DownloadEngine::planTransfer(
    const QUuid &id, const Claim &owner, const QUrl &address, const DownloadItem &work, const CancellationToken &cancel)
{
    if (work.segments.isEmpty() || !work.resumable) {
        const ProbeResult probed = probe(address, cancel);
        if (!owner.apply([&] {
                update(id, true, [&](DownloadItem &entry) {
                    applyProbe(entry, probed.total, probed.resumable, probed.fileName);
                    entry.validator = probed.validator;
                });
                QFile::remove(work.partURL().toLocalFile());
            })) {
            throw CancelledError();
        }
    } else if (!partFileHoldsCounts(work)) {
        // The bytes counted as received are no longer on disk (the part
        // file was deleted or cut short): fetch every range again rather
        // than finish a file with holes.
        if (!owner.apply([&] {
                update(id, true, [](DownloadItem &entry) {
                    for (DownloadSegment &segment : entry.segments) {
                        segment.received = 0;
                    }
                    entry.receivedBytes = 0;
                });
            })) {
            throw CancelledError();
        }
    }
}

void DownloadEngine::runJob(const QUuid &id, quint64 run, const CancellationToken &cancel)
{
    PartFile handle;
    std::shared_ptr<PartFileDigest> digest;
    try {
        const Claim owner = claim(id, run);
        std::optional<DownloadItem> work = item(id);
        // An earlier run may have finished the item before this one claimed it.
        if (!work || work->state == DownloadState::completed) {
            return;
        }
        // A part file that holds the whole download (its run was stopped on
        // the way to the final name) needs only that last step: its source
        // is not asked again, for an address or a size.
        QUrl address;
        if (!isWhole(*work) || !partFileHoldsCounts(*work)) {
            address = resolveAddress(id, *work, cancel);
            work = item(id).value_or(*work);
            cancel.throwIfCancelled();
            planTransfer(id, owner, address, *work, cancel);
            work = item(id).value_or(*work);
            cancel.throwIfCancelled();
        }

        handle = preparePartFile(*work);
        digest = std::make_shared<PartFileDigest>(handle);
        bool current = false;
        bool removed = false;
        {
            const std::lock_guard lock(m_lock);
            // A pause or removal that landed meanwhile has the last word.
            current = isCurrentRun(id, run);
            removed = !m_items.contains(id);
            if (current) {
                m_handles.insert(id, handle);
                m_digests.insert(id, digest);
                if (const auto it = m_items.find(id); it != m_items.end()) {
                    it->state = DownloadState::running;
                }
            }
        }
        if (!current) {
            // A removed item's part file does not outlive it.
            if (removed) {
                QFile::remove(work->partURL().toLocalFile());
            }
            throw CancelledError();
        }
        notify(id, true);

        // A server that stops honouring ranges mid-way turns the plan into
        // one segment from byte 0; when the segment that would fetch it had
        // already ended, a second round fetches it instead of failing.
        for (int round = 0; round < 2; ++round) {
            std::mutex failureMutex;
            std::exception_ptr firstFailure;
            std::vector<std::thread> segments;
            for (qsizetype index = 0; index < work->segments.size(); ++index) {
                if (work->segments[index].isDone()) {
                    continue;
                }
                segments.emplace_back([&, index] {
                    try {
                        runSegment(id, owner, address, index, cancel);
                    } catch (...) {
                        const std::lock_guard lock(failureMutex);
                        if (!firstFailure) {
                            firstFailure = std::current_exception();
                        }
                    }
                });
            }
            for (std::thread &segment : segments) {
                segment.join();
            }
            if (cancel.isCancelled()) {
                throw CancelledError();
            }
            if (firstFailure) {
                std::rethrow_exception(firstFailure);
            }
            work = item(id).value_or(*work);
            if (isWhole(*work)) {
                break;
            }
        }
        if (!owner.apply([&] {
                // The file is exactly as long as the download: bytes past its
                // end that were written before the plan changed (a file that
                // changed on the server and came back shorter) are no part of
                // it, and a file shorter than that (cut short meanwhile) is
                // missing bytes counted as received.
                const qint64 size = work->totalBytes > 0 ? work->totalBytes : work->receivedBytes;
                // More bytes counted than the file has: what the server said
                // of its size and what it sent disagree, and no cut decides
                // between them.
                if (work->receivedBytes > size) {
                    throw DownloadError(QStringLiteral("dl.fetch.fail"));
                }
                struct stat info {
                };
                if (::fstat(handle->get(), &info) != 0) {
                    throw std::system_error(errno, std::generic_category());
                }
                if (info.st_size < size) {
                    throw DownloadError(QStringLiteral("dl.empty"));
                }
                if (info.st_size > size && ::ftruncate(handle->get(), size) != 0) {
                    throw std::system_error(errno, std::generic_category());
                }
                // The rest of the digest is read while the disk takes the
                // rest of the file.
                digest->complete();
                if (::fdatasync(handle->get()) != 0) {
                    throw std::system_error(errno, std::generic_category());
                }
                finalize(id, digest.get(), handle);
            })) {
            throw CancelledError();
        }
        closeHandle(id, handle);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (handle) {
            closeHandle(id, handle);
        }
        // Cancellations are never recorded, nor failures of a run that was
        // paused or removed meanwhile: the item is no longer this run's.
        if (isCancellationFailure(error) || cancel.isCancelled()) {
            return;
        }
        const QString text = failureText(error);
        bool recorded = false;
        {
            const std::lock_guard lock(m_lock);
            if (isCurrentRun(id, run)) {
                if (const auto it = m_items.find(id); it != m_items.end()) {
                    it->state = DownloadState::failed;
                    it->errorMessage = text;
                    it->bytesPerSecond = 0;
                    recorded = true;
                }
            }
        }
        if (recorded) {
            notify(id, true);
        }
    }
}

DownloadEngine::PartFile DownloadEngine::preparePartFile(const DownloadItem &entry)
{
    if (!QDir().mkpath(entry.folder)) {
        throw actions::ActionError::cannotWriteFolder(QDir(entry.folder).dirName());
    }
    const QByteArray path = QFile::encodeName(entry.partURL().toLocalFile());
    // Never through a link planted at the part file's name, and only into a
    // plain file.
    foundation::UniqueFd fd(::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    struct stat info {
    };
    if (!fd.isValid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw actions::ActionError::cannotWrite(entry.fileName);
    }
    return std::make_shared<foundation::UniqueFd>(std::move(fd));
}

void DownloadEngine::closeHandle(const QUuid &id, const PartFile &handle)
{
    const std::lock_guard lock(m_lock);
    const auto it = m_handles.constFind(id);
    if (it != m_handles.constEnd() && *it == handle) {
        m_handles.erase(it);
        m_digests.remove(id);
    }
}

void DownloadEngine::restartDigest(const QUuid &id)
{
    std::shared_ptr<PartFileDigest> digest;
    {
        const std::lock_guard lock(m_lock);
        digest = m_digests.value(id).lock();
    }
    if (digest) {
        digest->invalidate();
    }
}

DownloadEngine::Claim DownloadEngine::claim(const QUuid &id, quint64 run)
{
    Claim claim { nullptr, run };
    {
        const std::lock_guard lock(m_lock);
        std::shared_ptr<Ownership> &entry = m_ownership[id];
        if (!entry) {
            entry = std::make_shared<Ownership>();
        }
        claim.ownership = entry;
    }
    const std::unique_lock lock(claim.ownership->mutex);
    // Runs are numbered as they start: a run whose thread comes here after
    // a later one's never takes the item back.
    claim.ownership->run = std::max(claim.ownership->run, run);
    if (claim.ownership->run != run) {
        throw CancelledError();
    }
    return claim;
}

bool DownloadEngine::Claim::apply(const std::function<void()> &change) const
{
    const std::shared_lock lock(ownership->mutex);
    if (ownership->run != run) {
        return false;
    }
    change();
    return true;
}

// --- Segments ---

void DownloadEngine::runSegment(
    const QUuid &id, const Claim &owner, const QUrl &address, qsizetype index, const CancellationToken &cancel)
{
    int attempt = 0;
    for (;;) {
        cancel.throwIfCancelled();
        const std::optional<DownloadItem> work = item(id);
        if (!work || index >= work->segments.size() || work->segments[index].isDone()) {
            return;
        }
        const DownloadSegment segment = work->segments[index];
        net::HttpRequest request(address);
        request.timeout = m_timing.requestTimeout;
        if (work->resumable) {
            request.setByteRange(segment.nextOffset(), segment.end);
            // A server whose file is no longer the version planned for
            // answers with the whole new file instead of the range.
            if (work->validator) {
                request.setHeader("If-Range", work->validator->toLatin1());
            }
        }
        try {
            const Answer answer = receive(request, owner, work->resumable, segment, id, index, cancel);
            if (answer.end == Answer::End::complete) {
                return;
            }
            // The server sent the start of the range and no more, as it may,
            // and the next request asks for the rest. An answer of less than
            // the smallest segment a plan makes is a failed attempt, with its
            // wait: a server sending a byte at a time would otherwise cost a
            // request per byte, without end or pause.
            if (answer.bytes >= planUnit) {
                continue;
            }
            throw DownloadError(QStringLiteral("dl.fetch.fail"));
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (isCancellationFailure(error) || isFinalStatus(error) || cancel.isCancelled()) {
                throw;
            }
            ++attempt;
            update(id, true, [](DownloadItem &entry) { ++entry.retries; });
            if (settings().maxRetries < attempt) {
                throw;
            }
            const std::optional<DownloadItem> now = item(id);
            if (!now || !now->resumable) {
                if (!owner.apply([&] {
                        update(id, true, [&](DownloadItem &entry) { restartFromFirstByte(entry, index); });
                        restartDigest(id);
                    })) {
                    throw CancelledError();
                }
            }
            const int exponent = std::min(attempt - 1, 4);
            cancel.wait(m_timing.retryUnit * (1 << exponent));
        }
    }
}

DownloadEngine::Answer DownloadEngine::receive(const net::HttpRequest &request,
    const Claim &owner,
    bool resumable,
    const DownloadSegment &segment,
    const QUuid &id,
    qsizetype index,
    const CancellationToken &cancel)
{
    qint64 offset = resumable ? segment.nextOffset() : 0;
    // A server that sends more than the range asked for does not write into
    // the next segment's bytes or inflate the counts.
    qint64 remaining = resumable ? segment.length() - segment.received : std::numeric_limits<qint64>::max();
    // Set when a 206 announces less than the range asked for: once all it
    // announced has arrived, the rest is asked for anew.
    bool lessThanAsked = false;
    // Bytes of this answer written and counted.
    qint64 brought = 0;
    // Set once the plan this answer was asked for is gone (this answer, or
    // another segment's, found the file changed or the ranges ignored):
    // nothing more of it is written or counted, so no byte of an older
    // version lands among the new one's.
    bool stale = false;
    // A plan of ranges is replaced, never changed in place; the one segment
    // of a whole-file plan may learn its size on the way.
    const auto planHolds = [&](const DownloadItem &entry) {
        return entry.resumable == resumable && index < entry.segments.size()
            && entry.segments[index].start == segment.start && (!resumable || entry.segments[index].end == segment.end);
    };
    net::HttpReceiver receiver;
    receiver.onResponse = [&](const net::HttpResponse &response) {
        if (resumable) {
            const bool askedIfRange = request.header("If-Range").has_value();
            bool holds = false;
            bool replaced = false;
            owner.apply([&] {
                update(id, false, [&](DownloadItem &entry) {
                    holds = planHolds(entry);
                    if (!holds) {
                        return;
                    }
                    if (const auto total = wholeFileAgain(response, offset, segment.end, askedIfRange, entry)) {
                        // One segment from byte 0 of the file as it is now.
                        entry.resumable = false;
                        entry.totalBytes = *total;
                        entry.segments = { { 0, *total < 1 ? DownloadSegment::openEnd : *total - 1, 0 } };
                        entry.receivedBytes = 0;
                        entry.validator = validatorOf(response);
                        replaced = true;
                    }
                });
                if (replaced) {
                    restartDigest(id);
                }
            });
            if (replaced) {
                notify(id, true);
            }
            if (!holds || replaced) {
                stale = true;
                return false;
            }
            if (response.status == 206) {
                // wholeFileAgain() let only the range asked for, or its start, through.
                const std::optional<ByteRange> range = singleRange(response);
                remaining = std::min(remaining, range->last - range->first + 1);
                lessThanAsked = range->last < segment.end;
            }
        } else {
            // Asked for whole, the answer tells the file's size now, which
            // may differ from what the probe or an earlier answer said: the
            // length of a 200, or what its body brings when it does not say
            // (−1); the total a 206's "Content-Range" names. A 206's own
            // length is its range's, never the file's.
            std::optional<qint64> size;
            if (response.status == 200) {
                size = response.expectedContentLength;
            } else if (response.status == 206) {
                // No range was asked for: only bytes from the file's first
                // byte on can be written from offset 0, and only within a
                // size that is known, from the answer or from the plan.
                const std::optional<ByteRange> range = singleRange(response);
                const qint64 known = range && range->total >= 0
                    ? range->total
                    : (segment.end != DownloadSegment::openEnd ? segment.end + 1 : -1);
                if (!range || range->first != 0 || known < 0 || range->last >= known) {
                    throw DownloadError(QStringLiteral("dl.fetch.fail"));
                }
                remaining = std::min(remaining, range->last + 1);
                if (range->total >= 0) {
                    size = range->total;
                }
            }
            if (size) {
                owner.apply([&] {
                    update(id, false, [&](DownloadItem &entry) {
                        if (planHolds(entry) && entry.segments.size() == 1 && entry.totalBytes != *size) {
                            entry.totalBytes = *size;
                            entry.segments[0].end = *size >= 0 ? *size - 1 : DownloadSegment::openEnd;
                        }
                    });
                });
            }
        }
        if (!response.isSuccess()) {
            throw DownloadError::ofStatus(response.status);
        }
        return true;
    };
    // The session hands the body over 16 KiB at a time. Chunks are gathered
    // and written, counted and reported a block at a time: one positioned
    // write, one pass under the lock and one report per block instead of per
    // chunk, which counts most when every segment of an item writes into the
    // one file at once. A pause of the body, a speed limit holding it back, a
    // block's worth or a fifth of a second passes the gathered bytes on, so
    // the counts never lag far behind the wire. When the answer breaks off,
    // what arrived is still written, so a resumed attempt goes on after it.
    QByteArray gathered;
    Clock::time_point gatheringSince;
    const auto pass = [&] {
        if (gathered.isEmpty()) {
            return;
        }
        // Written and counted as one change, so that a run claiming the item
        // reads counts that match what is on disk.
        const bool owned = owner.apply([&] {
            if (!stale) {
                const std::optional<DownloadItem> now = item(id);
                stale = now && !planHolds(*now);
            }
            if (stale) {
                return;
            }
            const qint64 length = gathered.size();
            writeChunk(id, gathered, offset);
            offset += length;
            brought += length;
            std::shared_ptr<PartFileDigest> digest;
            qint64 prefix = 0;
            {
                const std::lock_guard lock(m_lock);
                if (const auto it = m_items.find(id); it != m_items.end()) {
                    addReceived(*it, index, length);
                    recordSpeed(m_speedSamples[id], *it, Clock::now());
                    prefix = countedPrefix(*it);
                    digest = m_digests.value(id).lock();
                }
            }
            if (digest) {
                digest->advance(prefix);
            }
        });
        stale = stale || !owned;
        gathered.resize(0);
        if (!stale) {
            notify(id, false);
        }
    };
    receiver.onData = [&](QByteArrayView chunk) {
        const qint64 length = std::min<qint64>(chunk.size(), remaining);
        remaining -= length;
        const auto now = Clock::now();
        if (gathered.isEmpty()) {
            gathered.reserve(writeBlock);
            gatheringSince = now;
        }
        gathered.append(chunk.first(length));
        if (gathered.size() >= writeBlock || remaining <= 0 || now - gatheringSince >= gatherAtMost) {
            pass();
        }
        return remaining > 0 && !stale;
    };
    receiver.onQuiet = pass;
    try {
        m_session.send(request, receiver, cancel);
    } catch (...) {
        // Bytes already gathered are kept whatever ended the answer: a pause,
        // a stop or the application quitting saves them, so a resume does not
        // fetch them again. A removed item has no file left to write to.
        try {
            pass();
        } catch (...) {
            // The answer's own failure is the one to report.
        }
        throw;
    }
    pass();

    if (!stale && owner.apply([&] { update(id, false, [&](DownloadItem &entry) { closeOpenEnd(entry, index); }); })) {
        notify(id, true);
    }
    // A segment still part of the plan and not complete asks again: the rest
    // of its range, or, for the one segment of a plan made anew, the whole
    // file from byte 0. A segment the plan no longer has is finished.
    const std::optional<DownloadItem> work = item(id);
    if (work && index < work->segments.size() && work->segments[index].received < work->segments[index].length()) {
        if (lessThanAsked && remaining == 0 && !stale) {
            return { Answer::End::lessThanAsked, brought };
        }
        throw DownloadError(QStringLiteral("dl.fetch.fail"));
    }
    return { Answer::End::complete, brought };
}

void DownloadEngine::writeChunk(const QUuid &id, QByteArrayView bytes, qint64 offset)
{
    PartFile handle;
    {
        const std::lock_guard lock(m_lock);
        handle = m_handles.value(id);
    }
    if (!handle) {
        throw CancelledError();
    }
    const char *data = bytes.data();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::pwrite(handle->get(), data, static_cast<size_t>(left), offset);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            throw actions::ActionError::cannotWrite(QStringLiteral("download"));
        }
        data += written;
        left -= written;
        offset += written;
    }
    // Each time the writes of a segment fill a block, the disk gets it now
    // rather than all at the flush before the finish. Only a start: nothing
    // waits here, and a failure is the flush's to report.
    const qint64 start = offset - bytes.size();
    if (offset / writebackBlock > start / writebackBlock) {
        const qint64 block = offset / writebackBlock * writebackBlock - writebackBlock;
        ::sync_file_range(handle->get(), block, writebackBlock, SYNC_FILE_RANGE_WRITE);
    }
}

// --- Finish ---

void DownloadEngine::finalize(const QUuid &id, PartFileDigest *partDigest, const PartFile &handle)
{
    const std::optional<DownloadItem> work = item(id);
    if (!work) {
        return;
    }
    if (work->totalBytes > 0 && work->receivedBytes < work->totalBytes) {
        throw DownloadError(QStringLiteral("dl.empty"));
    }
    const QUrl folder = QUrl::fromLocalFile(work->folder);
    // The stored name may come from outside; it never names another folder.
    const QString name = safeFileName(work->fileName).value_or(QString());
    const QString extension = pathExtension(name);
    QString base = extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
    if (base.isEmpty()) {
        base = QStringLiteral("download");
    }
    const QString part = work->partURL().toLocalFile();
    // Read while the file arrived; made afresh when that could not be.
    std::optional<QString> digest = partDigest ? partDigest->digest() : std::nullopt;
    if (!digest) {
        try {
            digest = files::fileSHA256Hex(QUrl::fromLocalFile(part));
        } catch (...) {
            digest.reset();
        }
    }
    struct stat info {
    };
    if (::fstat(handle->get(), &info) != 0) {
        throw std::system_error(errno, std::generic_category());
    }
    // The store holds the move before the file takes its name, and until the
    // item is recorded completed: a start after a kill in between finds the
    // file (adoptPublished) instead of fetching it a second time.
    update(id, false, [&](DownloadItem &entry) {
        entry.publishing = DownloadPublish { static_cast<quint64>(info.st_ino), info.st_size, digest };
    });
    save();
    watchPublish(PublishStep::recorded, part);
    QUrl reserved;
    try {
        // The whole part file takes a free name in one step, never replacing
        // anything there (a planted link included).
        reserved = actions::placeUnique(part, folder, base, extension);
    } catch (...) {
        update(id, false, [](DownloadItem &entry) { entry.publishing.reset(); });
        throw;
    }
    watchPublish(PublishStep::moved, reserved.toLocalFile());
    update(id, true, [&](DownloadItem &entry) { markCompleted(entry, reserved, digest); });
    saveSoon();
    notify(id, true);
}

bool DownloadEngine::adoptPublished(DownloadItem &entry)
{
    if (!entry.publishing || entry.state == DownloadState::completed) {
        return false;
    }
    const DownloadPublish moved = *entry.publishing;
    const QByteArray part = QFile::encodeName(entry.partURL().toLocalFile());
    struct stat info {
    };
    const bool partThere = ::lstat(part.constData(), &info) == 0;
    // A part file with one name was not moved; the next run moves it.
    if (partThere && info.st_nlink < 2) {
        return false;
    }
    const QByteArray folder = QFile::encodeName(entry.folder);
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.constData()), ::closedir);
    if (!dir) {
        return false;
    }
    const QByteArray partName = part.mid(part.lastIndexOf('/') + 1);
    while (const dirent *each = ::readdir(dir.get())) {
        const QByteArray name(each->d_name);
        if (each->d_type == DT_DIR || name == partName) {
            continue;
        }
        if (::fstatat(::dirfd(dir.get()), each->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
            || static_cast<quint64>(info.st_ino) != moved.inode || info.st_size != moved.size) {
            continue;
        }
        // A move that links the new name first left the old one beside it.
        if (partThere) {
            ::unlink(part.constData());
        }
        markCompleted(entry, QUrl::fromLocalFile(QDir(entry.folder).filePath(QFile::decodeName(name))), moved.sha256);
        return true;
    }
    return false;
}

} // namespace ostrel::downloads
