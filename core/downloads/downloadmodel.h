#pragma once

#include "downloadcategory.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>
#include <stdexcept>
#include <variant>

namespace ostrel::downloads
{

// The records of the download manager: plain values that the engine owns and
// changes under its lock, the store writes as JSON and the window mirrors.
// Their JSON forms are the format of "downloads.json": keys are the field
// names, optional fields are left out when empty, dates are seconds since
// 1 January 2001 UTC, UUIDs are upper-case. Decoding is strict: a missing
// required key, a wrong type or an unknown enumeration text throws
// DownloadCodingError, and with it the whole enclosing value fails.

class DownloadCodingError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class DownloadState { queued, connecting, running, paused, completed, failed };

namespace DownloadStates
{
QString rawValue(DownloadState state);
std::optional<DownloadState> fromRawValue(const QString &raw);
// "dm.state." followed by the raw value.
QString titleKey(DownloadState state);
// connecting and running.
bool isActive(DownloadState state);
} // namespace DownloadStates

// Where the bytes come from: a file address, or a media link with the kind
// the media-link service is asked for (kept as text, so an unfamiliar kind
// survives a round trip).
class DownloadSource final
{
public:
    struct Direct {
        QUrl url;
        bool operator==(const Direct &) const = default;
    };
    struct Api {
        QUrl link;
        QString kind;
        bool operator==(const Api &) const = default;
    };

    static DownloadSource direct(QUrl url) { return DownloadSource(Direct { std::move(url) }); }
    static DownloadSource api(QUrl link, QString kind)
    {
        return DownloadSource(Api { std::move(link), std::move(kind) });
    }

    bool isDirect() const { return std::holds_alternative<Direct>(m_value); }
    const Direct *asDirect() const { return std::get_if<Direct>(&m_value); }
    const Api *asApi() const { return std::get_if<Api>(&m_value); }
    // The file address of a direct source, the link of an api source.
    QUrl url() const;

    QJsonObject toJson() const;
    static DownloadSource fromJson(const QJsonValue &value);

    bool operator==(const DownloadSource &) const = default;

private:
    explicit DownloadSource(std::variant<Direct, Api> value)
        : m_value(std::move(value))
    {
    }
    std::variant<Direct, Api> m_value;
};

// One byte range of a segmented transfer; `end` is inclusive.
struct DownloadSegment {
    // An end not yet known: the server sends until it stops.
    static constexpr qint64 openEnd = 9223372036854775806;

    qint64 start = 0;
    qint64 end = 0;
    qint64 received = 0;

    qint64 length() const { return end - start + 1; }
    bool isDone() const { return received >= length(); }
    qint64 nextOffset() const { return start + received; }

    QJsonObject toJson() const;
    static DownloadSegment fromJson(const QJsonValue &value);

    bool operator==(const DownloadSegment &) const = default;
};

// A finished part file on its way to its final name: who it is (the inode
// number, which the move keeps, and the size) and its digest. The store
// holds it from before the move until the item is recorded completed, so a
// start after a kill in between finds the file under its new name.
struct DownloadPublish {
    quint64 inode = 0;
    qint64 size = 0;
    std::optional<QString> sha256;

    QJsonObject toJson() const;
    static DownloadPublish fromJson(const QJsonValue &value);

    bool operator==(const DownloadPublish &) const = default;
};

struct DownloadItem {
    QUuid id;
    DownloadSource source = DownloadSource::direct({});
    QString fileName;
    // Absolute path of the destination folder.
    QString folder;
    DownloadCategory category = DownloadCategory::general;
    QString queueID;
    DownloadState state = DownloadState::queued;
    qint64 totalBytes = -1;
    qint64 receivedBytes = 0;
    bool resumable = false;
    int connections = 1;
    QList<DownloadSegment> segments;
    std::optional<QString> sha256;
    std::optional<QString> expectedSHA256;
    std::optional<QString> errorMessage;
    int retries = 0;
    QDateTime dateAdded;
    std::optional<QDateTime> dateCompleted;
    double bytesPerSecond = 0;
    // What identifies the version of the file the plan was made for: the
    // probe's strong ETag, else its Last-Modified date, each as the server
    // sent it. Every ranged request carries it as "If-Range", so a file
    // changed on the server comes whole, never spliced from two versions.
    // None when the server gave neither. An optional key of the store (left
    // out when none; stores written before it existed load without it).
    std::optional<QString> validator;
    // Set while the finished part file is being moved to its final name; an
    // optional key of the store, like `validator`.
    std::optional<DownloadPublish> publishing;

    // A new item with a new id, made now, in the queue "main", queued, its
    // category from the file name's extension.
    static DownloadItem make(DownloadSource source, QString fileName, QString folder);

    // receivedBytes / totalBytes capped at 1; without a size, 1 when
    // completed, else 0.
    double progress() const;
    // Seconds left at the current speed; none at 1 byte per second or less
    // or without a size.
    std::optional<double> eta() const;
    // The hidden file the transfer writes: "." + upper-case id + ".ostrelpart"
    // in the folder.
    QUrl partURL() const;
    QUrl fileURL() const;

    QJsonObject toJson() const;
    static DownloadItem fromJson(const QJsonValue &value);

    bool operator==(const DownloadItem &) const = default;
};

struct DownloadQueue {
    enum class AfterDone { nothing, sleep, shutDown };
    static constexpr QStringView mainID = u"main";

    QString id;
    QString name;
    int maxConcurrent = 3;
    bool running = true;
    // Minutes of the day (hour × 60 + minute).
    std::optional<int> startAt;
    std::optional<int> stopAt;
    AfterDone afterDone = AfterDone::nothing;

    static DownloadQueue make(QString id, QString name);
    static QString rawValue(AfterDone afterDone);
    static std::optional<AfterDone> afterDoneFromRawValue(const QString &raw);

    QJsonObject toJson() const;
    static DownloadQueue fromJson(const QJsonValue &value);

    bool operator==(const DownloadQueue &) const = default;
};

struct DownloadSettings {
    int connections = 8;
    // Units of 1024 bytes per second; 0 is no limit.
    int speedLimitKBps = 0;
    int maxRetries = 5;
    bool sortIntoCategoryFolders = false;
    bool resumeOnLaunch = true;

    QJsonObject toJson() const;
    static DownloadSettings fromJson(const QJsonValue &value);

    bool operator==(const DownloadSettings &) const = default;
};

// Dates as stored: seconds since 2001-01-01 00:00:00 UTC.
double referenceSeconds(const QDateTime &date);
QDateTime dateFromReferenceSeconds(double seconds);

} // namespace ostrel::downloads
