/*
 * Turns the download records into JSON and back, and computes values derived from them, such as
 * progress and file locations. Writing goes from an item down through its source, segments and
 * publishing record. Reading takes the same path: required or optional fetches a key, a typed
 * reader such as intOf checks and converts it, and a mismatch ends in fail, whose exception
 * discards the half-filled local record. The code here takes no lock, so callers guard shared
 * records themselves.
 */
#include "downloadmodel.h"

#include <QDir>
#include <QJsonArray>
#include <cmath>

namespace ostrel::downloads
{
namespace
{

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 referenceEpochMs = 978307200000LL;

// Because this never returns, callers can use a value straight after their check without an else
// branch.
[[noreturn]] void fail(const QString &what)
{
    throw DownloadCodingError(what.toStdString());
}

QJsonObject objectOf(const QJsonValue &value, QStringView what)
{
    if (!value.isObject()) {
        fail(u"expected an object for " + what);
    }
    return value.toObject();
}

// Only absence fails here. A key present with null is returned, and the typed reader that receives
// it then refuses it.
QJsonValue required(const QJsonObject &object, const QString &key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd()) {
        fail(u"key not found: " + key);
    }
    return *it;
}

// An optional key may be missing or null.
std::optional<QJsonValue> optional(const QJsonObject &object, const QString &key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull()) {
        return std::nullopt;
    }
    return *it;
}

QString stringOf(const QJsonValue &value, const QString &key)
{
    if (!value.isString()) {
        fail(u"expected a string for " + key);
    }
    return value.toString();
}

// The smallest qint64 marks "not an integer": toInteger returns it for a value such as 1.5, so a
// stored number equal to that minimum is refused too. 3.0 is accepted as 3.
qint64 integerOf(const QJsonValue &value, const QString &key)
{
    if (!value.isDouble()) {
        fail(u"expected a number for " + key);
    }
    // Integers beyond 2^53 are kept exactly by the parser as integers.
    const qint64 integer = value.toInteger(std::numeric_limits<qint64>::min());
    if (integer == std::numeric_limits<qint64>::min()) {
        fail(u"expected an integer for " + key);
    }
    return integer;
}

int intOf(const QJsonValue &value, const QString &key)
{
    const qint64 integer = integerOf(value, key);
    // The range is tested before narrowing: 2147483648 passes integerOf but is refused here
    // instead of turning into a negative int.
    if (integer < std::numeric_limits<int>::min() || integer > std::numeric_limits<int>::max()) {
        fail(u"integer out of range for " + key);
    }
    return static_cast<int>(integer);
}

double doubleOf(const QJsonValue &value, const QString &key)
{
    if (!value.isDouble()) {
        fail(u"expected a number for " + key);
    }
    return value.toDouble();
}

bool boolOf(const QJsonValue &value, const QString &key)
{
    if (!value.isBool()) {
        fail(u"expected a Boolean for " + key);
    }
    return value.toBool();
}

// Strict parsing refuses malformed text rather than repairing it, so a damaged address fails the
// record instead of becoming a different one.
QUrl urlOf(const QJsonValue &value, const QString &key)
{
    const QString text = stringOf(value, key);
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid()) {
        fail(u"invalid URL for " + key);
    }
    return url;
}

// Writes the percent-encoded form, which the strict parsing in urlOf can read back; a display form
// with decoded characters could be refused on load.
QString urlText(const QUrl &url)
{
    return QString::fromUtf8(url.toEncoded());
}

} // namespace

double referenceSeconds(const QDateTime &date)
{
    // Subtracts in whole milliseconds before dividing: 978307201500 ms becomes 1.5 s, and dates
    // before 2001 come out negative.
    return static_cast<double>(date.toMSecsSinceEpoch() - referenceEpochMs) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    // Rounds because the product can land just under a whole millisecond; truncation would then
    // bring the date back one millisecond early, and the reloaded record would differ from the
    // saved one.
    return QDateTime::fromMSecsSinceEpoch(referenceEpochMs + std::llround(seconds * 1000.0), Qt::UTC);
}

namespace DownloadStates
{

namespace
{
// Both directions read this one table, so a state's text cannot differ between writing and
// reading. A new state needs a row and a larger array size; without a row it would be written as
// empty text, which fromRawValue does not match.
constexpr std::array<std::pair<DownloadState, QStringView>, 6> stateNames { {
    { DownloadState::queued, u"queued" },
    { DownloadState::connecting, u"connecting" },
    { DownloadState::running, u"running" },
    { DownloadState::paused, u"paused" },
    { DownloadState::completed, u"completed" },
    { DownloadState::failed, u"failed" },
} };
} // namespace

QString rawValue(DownloadState state)
{
    for (const auto &[value, name] : stateNames) {
        if (value == state) {
            return name.toString();
        }
    }
    return {};
}

std::optional<DownloadState> fromRawValue(const QString &raw)
{
    for (const auto &[value, name] : stateNames) {
        if (raw == name) {
            return value;
        }
    }
    return std::nullopt;
}

QString titleKey(DownloadState state)
{
    return u"dm.state." + rawValue(state);
}

bool isActive(DownloadState state)
{
    return state == DownloadState::connecting || state == DownloadState::running;
}

} // namespace DownloadStates

// --- DownloadSource ---

QUrl DownloadSource::url() const
{
    if (const Direct *direct = asDirect()) {
        return direct->url;
    }
    return asApi()->link;
}

// The single outer key names the alternative: {"direct": {"_0": address}} or {"api": {"link":
// address, "kind": text}}. fromJson picks its branch by that key.
QJsonObject DownloadSource::toJson() const
{
    if (const Direct *direct = asDirect()) {
        return { { QStringLiteral("direct"), QJsonObject { { QStringLiteral("_0"), urlText(direct->url) } } } };
    }
    const Api *api = asApi();
    return { { QStringLiteral("api"),
        QJsonObject { { QStringLiteral("link"), urlText(api->link) }, { QStringLiteral("kind"), api->kind } } } };
}

DownloadSource DownloadSource::fromJson(const QJsonValue &value)
{
    const QJsonObject object = objectOf(value, u"source");
    const bool hasDirect = object.contains(u"direct");
    const bool hasApi = object.contains(u"api");
    // Equal flags mean that both keys are present or neither is, so the alternative cannot be
    // decided. Other keys are not looked at.
    if (hasDirect == hasApi) {
        fail(QStringLiteral("Invalid number of keys found, expected one."));
    }
    if (hasDirect) {
        const QJsonObject direct = objectOf(object.value(u"direct"), u"direct");
        return DownloadSource::direct(urlOf(required(direct, QStringLiteral("_0")), QStringLiteral("_0")));
    }
    const QJsonObject api = objectOf(object.value(u"api"), u"api");
    return DownloadSource::api(urlOf(required(api, QStringLiteral("link")), QStringLiteral("link")),
        stringOf(required(api, QStringLiteral("kind")), QStringLiteral("kind")));
}

// --- DownloadSegment ---

QJsonObject DownloadSegment::toJson() const
{
    // The offsets go in as qint64 to keep every digit: openEnd is 9223372036854775806, and a
    // double would round it to 2^63, which does not fit in qint64.
    return {
        { QStringLiteral("start"), start }, { QStringLiteral("end"), end }, { QStringLiteral("received"), received }
    };
}

DownloadSegment DownloadSegment::fromJson(const QJsonValue &value)
{
    const QJsonObject object = objectOf(value, u"segment");
    DownloadSegment segment;
    segment.start = integerOf(required(object, QStringLiteral("start")), QStringLiteral("start"));
    segment.end = integerOf(required(object, QStringLiteral("end")), QStringLiteral("end"));
    segment.received = integerOf(required(object, QStringLiteral("received")), QStringLiteral("received"));
    return segment;
}

// --- DownloadPublish ---

QJsonObject DownloadPublish::toJson() const
{
    // JSON integers are signed here, so the inode is cast and fromJson casts it back: 2^64 - 1 is
    // stored as -1.
    QJsonObject object {
        { QStringLiteral("inode"), static_cast<qint64>(inode) },
        { QStringLiteral("size"), size },
    };
    if (sha256) {
        object.insert(QStringLiteral("sha256"), *sha256);
    }
    return object;
}

DownloadPublish DownloadPublish::fromJson(const QJsonValue &value)
{
    const QJsonObject object = objectOf(value, u"publishing");
    DownloadPublish publish;
    publish.inode = static_cast<quint64>(integerOf(required(object, QStringLiteral("inode")), QStringLiteral("inode")));
    publish.size = integerOf(required(object, QStringLiteral("size")), QStringLiteral("size"));
    if (const auto v = optional(object, QStringLiteral("sha256"))) {
        publish.sha256 = stringOf(*v, QStringLiteral("sha256"));
    }
    return publish;
}

// --- DownloadItem ---

DownloadItem DownloadItem::make(DownloadSource source, QString fileName, QString folder)
{
    // Fields not set below keep their defaults, such as -1 in totalBytes for a size not yet known.
    DownloadItem item;
    item.id = QUuid::createUuid();
    item.source = std::move(source);
    // Must come before the next line, which moves the name away.
    item.category = DownloadCategories::forFileName(fileName);
    item.fileName = std::move(fileName);
    item.folder = std::move(folder);
    item.queueID = DownloadQueue::mainID.toString();
    item.dateAdded = QDateTime::currentDateTimeUtc();
    return item;
}

// A size of 0 or -1 is treated as none, which also avoids a division by zero, so an empty file
// shows 0 until it is completed. With a size, 250 of 1000 bytes gives 0.25 and 1200 of 1000 gives
// 1.0.
double DownloadItem::progress() const
{
    if (totalBytes > 0) {
        return std::min(1.0, static_cast<double>(receivedBytes) / static_cast<double>(totalBytes));
    }
    return state == DownloadState::completed ? 1.0 : 0.0;
}

// With 1000 bytes in total, 250 received and 50 per second, 750 / 50 gives 15 seconds. The speed
// floor keeps a stalled transfer from dividing by zero or giving an absurdly long time.
std::optional<double> DownloadItem::eta() const
{
    if (bytesPerSecond > 1 && totalBytes > 0) {
        return static_cast<double>(totalBytes - receivedBytes) / bytesPerSecond;
    }
    return std::nullopt;
}

// The name depends on the id, not on fileName, so items with the same file name have separate part
// files and a new fileName leaves the part file's path unchanged. Changing this form would leave
// existing part files unfound.
QUrl DownloadItem::partURL() const
{
    return QUrl::fromLocalFile(
        QDir(folder).filePath(u'.' + id.toString(QUuid::WithoutBraces).toUpper() + u".ostrelpart"));
}

QUrl DownloadItem::fileURL() const
{
    return QUrl::fromLocalFile(QDir(folder).filePath(fileName));
}

// State and speed are written as they stand, so a record saved in mid-transfer loads as running
// with its old speed; fromJson resets neither.
QJsonObject DownloadItem::toJson() const
{
    QJsonArray segmentArray;
    for (const DownloadSegment &segment : segments) {
        segmentArray.append(segment.toJson());
    }
    QJsonObject object {
        { QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper() },
        { QStringLiteral("source"), source.toJson() },
        { QStringLiteral("fileName"), fileName },
        { QStringLiteral("folder"), folder },
        { QStringLiteral("category"), DownloadCategories::rawValue(category) },
        { QStringLiteral("queueID"), queueID },
        { QStringLiteral("state"), DownloadStates::rawValue(state) },
        { QStringLiteral("totalBytes"), totalBytes },
        { QStringLiteral("receivedBytes"), receivedBytes },
        { QStringLiteral("resumable"), resumable },
        { QStringLiteral("connections"), connections },
        { QStringLiteral("segments"), segmentArray },
        { QStringLiteral("retries"), retries },
        { QStringLiteral("dateAdded"), referenceSeconds(dateAdded) },
        { QStringLiteral("bytesPerSecond"), bytesPerSecond },
    };
    // From here on a key is written only when its value is set, matching the fields that fromJson
    // reads through optional.
    if (sha256) {
        object.insert(QStringLiteral("sha256"), *sha256);
    }
    if (expectedSHA256) {
        object.insert(QStringLiteral("expectedSHA256"), *expectedSHA256);
    }
    if (errorMessage) {
        object.insert(QStringLiteral("errorMessage"), *errorMessage);
    }
    if (dateCompleted) {
        object.insert(QStringLiteral("dateCompleted"), referenceSeconds(*dateCompleted));
    }
    if (validator) {
        object.insert(QStringLiteral("validator"), *validator);
    }
    if (publishing) {
        object.insert(QStringLiteral("publishing"), publishing->toJson());
    }
    return object;
}

DownloadItem DownloadItem::fromJson(const QJsonValue &value)
{
    const QJsonObject o = objectOf(value, u"item");
    // req fetches a key and throws when it is absent; key only builds the name for the typed
    // reader's message, so both must be given the same text.
    const auto req = [&](const char16_t *key) { return required(o, QString::fromUtf16(key)); };
    const auto key = [](const char16_t *k) { return QString::fromUtf16(k); };
    DownloadItem item;
    item.id = QUuid::fromString(stringOf(req(u"id"), key(u"id")));
    // fromString answers malformed text with the null UUID, so this refuses bad text and a stored
    // null id alike. Items sharing a null id would also share a part file name within a folder.
    if (item.id.isNull()) {
        fail(QStringLiteral("invalid UUID for id"));
    }
    item.source = DownloadSource::fromJson(req(u"source"));
    item.fileName = stringOf(req(u"fileName"), key(u"fileName"));
    item.folder = stringOf(req(u"folder"), key(u"folder"));
    const auto category = DownloadCategories::fromRawValue(stringOf(req(u"category"), key(u"category")));
    // An unknown name fails the item rather than falling back to a default, which the next save
    // would write over the original text.
    if (!category) {
        fail(QStringLiteral("unknown category"));
    }
    item.category = *category;
    item.queueID = stringOf(req(u"queueID"), key(u"queueID"));
    const auto state = DownloadStates::fromRawValue(stringOf(req(u"state"), key(u"state")));
    if (!state) {
        fail(QStringLiteral("unknown state"));
    }
    item.state = *state;
    item.totalBytes = integerOf(req(u"totalBytes"), key(u"totalBytes"));
    item.receivedBytes = integerOf(req(u"receivedBytes"), key(u"receivedBytes"));
    item.resumable = boolOf(req(u"resumable"), key(u"resumable"));
    item.connections = intOf(req(u"connections"), key(u"connections"));
    // A null fails the array test, while an empty array is valid and leaves the item without
    // segments. One bad segment fails the whole item.
    const QJsonValue segments = req(u"segments");
    if (!segments.isArray()) {
        fail(QStringLiteral("expected an array for segments"));
    }
    for (const QJsonValue &segment : segments.toArray()) {
        item.segments.append(DownloadSegment::fromJson(segment));
    }
    if (const auto v = optional(o, key(u"sha256"))) {
        item.sha256 = stringOf(*v, key(u"sha256"));
    }
    if (const auto v = optional(o, key(u"expectedSHA256"))) {
        item.expectedSHA256 = stringOf(*v, key(u"expectedSHA256"));
    }
    if (const auto v = optional(o, key(u"errorMessage"))) {
        item.errorMessage = stringOf(*v, key(u"errorMessage"));
    }
    item.retries = intOf(req(u"retries"), key(u"retries"));
    item.dateAdded = dateFromReferenceSeconds(doubleOf(req(u"dateAdded"), key(u"dateAdded")));
    if (const auto v = optional(o, key(u"dateCompleted"))) {
        item.dateCompleted = dateFromReferenceSeconds(doubleOf(*v, key(u"dateCompleted")));
    }
    item.bytesPerSecond = doubleOf(req(u"bytesPerSecond"), key(u"bytesPerSecond"));
    if (const auto v = optional(o, key(u"validator"))) {
        item.validator = stringOf(*v, key(u"validator"));
    }
    if (const auto v = optional(o, key(u"publishing"))) {
        item.publishing = DownloadPublish::fromJson(*v);
    }
    return item;
}

// --- DownloadQueue ---

DownloadQueue DownloadQueue::make(QString id, QString name)
{
    DownloadQueue queue;
    queue.id = std::move(id);
    queue.name = std::move(name);
    return queue;
}

QString DownloadQueue::rawValue(AfterDone afterDone)
{
    switch (afterDone) {
    case AfterDone::nothing:
        return QStringLiteral("nothing");
    case AfterDone::sleep:
        return QStringLiteral("sleep");
    case AfterDone::shutDown:
        return QStringLiteral("shutDown");
    }
    return {};
}

// Compares with the text rawValue produces, so the names are spelled out once. A new value has to
// join this list as well as the switch, or the text written for it would fail to load.
std::optional<DownloadQueue::AfterDone> DownloadQueue::afterDoneFromRawValue(const QString &raw)
{
    for (const AfterDone value : { AfterDone::nothing, AfterDone::sleep, AfterDone::shutDown }) {
        if (raw == rawValue(value)) {
            return value;
        }
    }
    return std::nullopt;
}

QJsonObject DownloadQueue::toJson() const
{
    QJsonObject object {
        { QStringLiteral("id"), id },
        { QStringLiteral("name"), name },
        { QStringLiteral("maxConcurrent"), maxConcurrent },
        { QStringLiteral("running"), running },
        { QStringLiteral("afterDone"), rawValue(afterDone) },
    };
    // Tests whether a time is set, not its value: 0 is midnight and is written, as is 390 for
    // 06:30.
    if (startAt) {
        object.insert(QStringLiteral("startAt"), *startAt);
    }
    if (stopAt) {
        object.insert(QStringLiteral("stopAt"), *stopAt);
    }
    return object;
}

DownloadQueue DownloadQueue::fromJson(const QJsonValue &value)
{
    const QJsonObject o = objectOf(value, u"queue");
    DownloadQueue queue;
    queue.id = stringOf(required(o, QStringLiteral("id")), QStringLiteral("id"));
    queue.name = stringOf(required(o, QStringLiteral("name")), QStringLiteral("name"));
    queue.maxConcurrent = intOf(required(o, QStringLiteral("maxConcurrent")), QStringLiteral("maxConcurrent"));
    queue.running = boolOf(required(o, QStringLiteral("running")), QStringLiteral("running"));
    if (const auto v = optional(o, QStringLiteral("startAt"))) {
        queue.startAt = intOf(*v, QStringLiteral("startAt"));
    }
    if (const auto v = optional(o, QStringLiteral("stopAt"))) {
        queue.stopAt = intOf(*v, QStringLiteral("stopAt"));
    }
    const auto afterDone
        = afterDoneFromRawValue(stringOf(required(o, QStringLiteral("afterDone")), QStringLiteral("afterDone")));
    // Has to precede the dereference below, which is undefined on an empty optional.
    if (!afterDone) {
        fail(QStringLiteral("unknown afterDone"));
    }
    queue.afterDone = *afterDone;
    return queue;
}

// --- DownloadSettings ---

QJsonObject DownloadSettings::toJson() const
{
    // Each key is written even at its default value because fromJson requires it; a speed limit of
    // 0 is a setting, not an absent value.
    return {
        { QStringLiteral("connections"), connections },
        { QStringLiteral("speedLimitKBps"), speedLimitKBps },
        { QStringLiteral("maxRetries"), maxRetries },
        { QStringLiteral("sortIntoCategoryFolders"), sortIntoCategoryFolders },
        { QStringLiteral("resumeOnLaunch"), resumeOnLaunch },
    };
}

// The defaults in the struct do not stand in for missing keys. A new setting read through required
// would make settings saved without it fail to load, so it needs optional and a default instead.
DownloadSettings DownloadSettings::fromJson(const QJsonValue &value)
{
    const QJsonObject o = objectOf(value, u"settings");
    DownloadSettings settings;
    settings.connections = intOf(required(o, QStringLiteral("connections")), QStringLiteral("connections"));
    settings.speedLimitKBps = intOf(required(o, QStringLiteral("speedLimitKBps")), QStringLiteral("speedLimitKBps"));
    settings.maxRetries = intOf(required(o, QStringLiteral("maxRetries")), QStringLiteral("maxRetries"));
    settings.sortIntoCategoryFolders
        = boolOf(required(o, QStringLiteral("sortIntoCategoryFolders")), QStringLiteral("sortIntoCategoryFolders"));
    settings.resumeOnLaunch = boolOf(required(o, QStringLiteral("resumeOnLaunch")), QStringLiteral("resumeOnLaunch"));
    return settings;
}

} // namespace ostrel::downloads
