/*
 * Keeps the list of recorded runs in memory and mirrors it as one JSON array in the preference
 * store. The constructor decodes the stored array; record puts a new entry at the front, trims the
 * list, signals and then saves, while setEntries just replaces and signals, so its caller must
 * save. encode and decode go through Entry's toJson and fromJson, which must stay in step: a key
 * that fromJson requires but toJson does not write in the expected type makes the whole stored
 * list unreadable. Reading is all or nothing, from a single text up to the list.
 */
#include "recentstore.h"

#include "preferencestore.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace ostrel::run {
namespace {

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC, the reference
// date of the stored form.
constexpr double referenceOffset = 978307200.0;

QJsonArray textArray(const QStringList &texts)
{
    QJsonArray array;
    for (const QString &text : texts) {
        array.append(text);
    }
    return array;
}

// An empty array gives an empty list, while a missing key, another type or one non-string item
// gives nothing, so the caller can tell "no files" from bad data.
std::optional<QStringList> readTexts(const QJsonValue &value)
{
    if (!value.isArray()) {
        return std::nullopt;
    }
    QStringList texts;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString()) {
            return std::nullopt;
        }
        texts.append(item.toString());
    }
    return texts;
}

std::optional<QUuid> readUuid(const QJsonValue &value)
{
    if (!value.isString()) {
        return std::nullopt;
    }
    const QString text = value.toString();
    // fromString also takes the 38-character form in braces; the length test admits only the plain
    // form that toJson writes.
    if (text.size() != 36) {
        return std::nullopt;
    }
    const QUuid id = QUuid::fromString(text);
    // fromString reports failure as the null id, so a null result counts only when the text really
    // spells that id.
    if (id.isNull() && text != u"00000000-0000-0000-0000-000000000000") {
        return std::nullopt;
    }
    return id;
}

QList<QUrl> fileUrls(const QStringList &paths)
{
    QList<QUrl> urls;
    urls.reserve(paths.size());
    for (const QString &path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

} // namespace

QList<QUrl> RecentStore::Entry::inputURLs() const
{
    return fileUrls(inputs);
}

QList<QUrl> RecentStore::Entry::outputURLs() const
{
    return fileUrls(outputs);
}

bool RecentStore::Entry::anyOutputExists() const
{
    for (const QString &path : outputs) {
        if (QFileInfo::exists(path)) {
            return true;
        }
    }
    return false;
}

// all_of is true for an empty list, hence the separate emptiness test.
bool RecentStore::Entry::inputsExist() const
{
    // Tested in order, up to the first that is gone.
    return !inputs.isEmpty()
        && std::all_of(inputs.cbegin(), inputs.cend(), [](const QString &path) { return QFileInfo::exists(path); });
}

QJsonObject RecentStore::Entry::toJson() const
{
    QJsonObject optionsObject;
    for (auto it = options.constBegin(); it != options.constEnd(); ++it) {
        optionsObject.insert(it.key(), it.value());
    }
    return QJsonObject {
        { QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper() },
        { QStringLiteral("date"), static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0 - referenceOffset },
        { QStringLiteral("actionID"), actionID },
        { QStringLiteral("title"), title },
        { QStringLiteral("inputs"), textArray(inputs) },
        { QStringLiteral("outputs"), textArray(outputs) },
        { QStringLiteral("options"), optionsObject },
    };
}

// Missing keys read as undefined values and so fail the type tests below; keys beyond the seven
// are ignored.
std::optional<RecentStore::Entry> RecentStore::Entry::fromJson(const QJsonValue &value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const auto id = readUuid(object.value(u"id"));
    const QJsonValue date = object.value(u"date");
    const QJsonValue actionID = object.value(u"actionID");
    const QJsonValue title = object.value(u"title");
    const auto inputs = readTexts(object.value(u"inputs"));
    const auto outputs = readTexts(object.value(u"outputs"));
    const QJsonValue options = object.value(u"options");
    if (!id || !date.isDouble() || !std::isfinite(date.toDouble()) || !actionID.isString() || !title.isString()
        || !inputs || !outputs || !options.isObject()) {
        return std::nullopt;
    }
    Entry entry;
    const QJsonObject optionsObject = options.toObject();
    for (auto it = optionsObject.constBegin(); it != optionsObject.constEnd(); ++it) {
        if (!it.value().isString()) {
            return std::nullopt;
        }
        entry.options.insert(it.key(), it.value().toString());
    }
    entry.id = *id;
    // Undoes the shift made in toJson: a stored 1.5 becomes 978307201.5 seconds, then 978307201500
    // ms, which is 2001-01-01 00:00:01.5 UTC. Rounding instead of truncating keeps a tiny
    // floating-point error from losing a millisecond.
    entry.date = QDateTime::fromMSecsSinceEpoch(std::llround((date.toDouble() + referenceOffset) * 1000.0),
                                                Qt::UTC);
    entry.actionID = actionID.toString();
    entry.title = title.toString();
    entry.inputs = *inputs;
    entry.outputs = *outputs;
    return entry;
}

RecentStore::RecentStore(PreferenceStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // Loading emits no signal, and a stored list longer than the capacity stays whole until the
    // next record trims it.
    const QVariant stored = m_store.value(key);
    if (stored.isValid()) {
        if (auto entries = decode(stored.toByteArray())) {
            m_entries = std::move(*entries);
        }
    }
}

void RecentStore::setEntries(QList<Entry> entries)
{
    m_entries = std::move(entries);
    Q_EMIT entriesChanged();
}

void RecentStore::record(const actions::FileAction &action,
                         const QList<QUrl> &urls,
                         const actions::ActionOptions &options,
                         const QList<QUrl> &outputs)
{
    Entry entry;
    entry.id = QUuid::createUuid();
    entry.date = QDateTime::currentDateTimeUtc();
    entry.actionID = action.id();
    entry.title = action.title();
    for (const QUrl &url : urls) {
        // toLocalFile gives an empty string for a URL that is not a local file; the entry is kept
        // all the same, and inputsExist is then false for it.
        entry.inputs.append(url.toLocalFile());
    }
    for (const QUrl &url : outputs) {
        entry.outputs.append(url.toLocalFile());
    }
    entry.options = options;
    m_entries.prepend(std::move(entry));
    if (m_entries.size() > capacity) {
        m_entries.resize(capacity);
    }
    // The list is already trimmed here, so slots see its final form; saving afterwards also stores
    // a change that a directly connected slot makes.
    Q_EMIT entriesChanged();
    save();
}

void RecentStore::save()
{
    m_store.setValue(key, encode(m_entries));
}

QByteArray RecentStore::encode(const QList<Entry> &entries)
{
    QJsonArray array;
    for (const Entry &entry : entries) {
        array.append(entry.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<RecentStore::Entry>> RecentStore::decode(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QList<Entry> entries;
    for (const QJsonValue &value : document.array()) {
        auto entry = Entry::fromJson(value);
        if (!entry) {
            return std::nullopt;
        }
        entries.append(std::move(*entry));
    }
    return entries;
}

} // namespace ostrel::run
