#pragma once

#include "downloadanswer.h"
#include "downloaderror.h"
#include "downloadkind.h"

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ostrel::foundation {
class CancellationToken;
}

namespace ostrel::net {
class HttpSession;
}

namespace ostrel::downloads {

// Timings of the media-link client's conversation; tests shorten them.
struct DownloadClientTiming {
    // No answer byte for this long fails a service request as timed out.
    std::chrono::milliseconds requestTimeout = std::chrono::seconds(100);
    // No data for this long fails a file download.
    std::chrono::milliseconds fileTimeout = std::chrono::seconds(600);
    // The wait before resolve() asks a busy service again.
    std::chrono::milliseconds busyRetryDelay = std::chrono::seconds(5);
};

// The client of the media-link service: it asks the service what file stands
// behind a media link, lists playlists, resolves links for the download engine
// and saves single files for the download petals.
//
// Every operation blocks the calling thread (a job or transfer thread, never
// the UI thread) and may run on any number of threads at once. The only shared
// state is the list of service bases, guarded by its own lock, which is never
// held across a network wait. Service requests fail with DownloadError, or
// with ActionError::cancelled when `cancel` fires; file downloads pass on the
// transfer's own errors, a cancelled transfer as foundation::CancelledError.
class DownloadClient final {
public:
    using Timing = DownloadClientTiming;

    // How often resolve() asks a busy service again before giving up.
    static constexpr int busyRetries = 12;

    // One entry of a playlist; `title` is empty when the service gives none.
    struct ListEntry {
        QUrl url;
        QString title;
        bool operator==(const ListEntry &) const = default;
    };
    struct Playlist {
        QString title;
        QList<ListEntry> entries; // never empty
    };
    // What resolve() found: the file's address and the name the service
    // proposes for it, if any.
    struct Resolved {
        QUrl url;
        std::optional<QString> name;
        bool operator==(const Resolved &) const = default;
    };

    // The fraction of a file download done, 0 to 1; called on the
    // downloading thread.
    using Progress = std::function<void(double)>;

    // `bases` are tried in order; `thumbnailBase` is "https://" and the host
    // of the video service's public thumbnails.
    DownloadClient(std::shared_ptr<const net::HttpSession> session,
                   QList<QUrl> bases,
                   QString thumbnailBase,
                   Timing timing = {});
    Q_DISABLE_COPY_MOVE(DownloadClient)

    // The application's client, made on first use with the configured bases
    // (DownloadConfig) and a session of its own; lives for the whole process.
    static std::shared_ptr<DownloadClient> shared();

    // The bases in the order the next request tries them.
    QList<QUrl> bases() const;

    // Sends `body` as JSON to `path` under each base in turn (an empty path:
    // the base itself) and returns the first answer that is a JSON object.
    // A base that answers 5xx (but not 503) is skipped unless it is the last;
    // a base that cannot be reached or times out is skipped. The base that
    // answers is tried first from then on.
    QJsonObject post(const QString &path, const QJsonObject &body, const foundation::CancellationToken &cancel) const;

    // The body of a media request (video and audio kinds). Pure.
    static QJsonObject requestBody(const QUrl &link, DownloadKind kind, const QString &languageCode, bool alwaysProxy);
    // Reads an answer of the service; throws the answer's DownloadError when
    // it is no file, file set or language list. Only http and https
    // addresses count as usable file addresses.
    static DownloadAnswer parseAnswer(const QJsonObject &answer);
    // The error record of an answer ("dl.generic" when it has none).
    static DownloadError parseError(const QJsonObject &answer);
    // One playlist entry: a URL text, or an object with "url" and an
    // optional "title"; none for anything else or a non-web address.
    static std::optional<ListEntry> parseListEntry(const QJsonValue &value);

    // Asks the service about `link` for `kind`: subtitles and transcripts in
    // two steps (languages, then the chosen language), thumbnails without a
    // request (YouTube links only), media with one retry in another codec
    // when the service finds no matching format.
    DownloadAnswer fetch(const QUrl &link,
                         DownloadKind kind,
                         bool alwaysProxy,
                         const foundation::CancellationToken &cancel) const;
    // The title and entries of a playlist link.
    Playlist list(const QUrl &link, const foundation::CancellationToken &cancel) const;
    // The file address behind `link` for the download engine; `kind` is a
    // DownloadKind's raw value (anything else asks for video). A busy service
    // is asked again after Timing::busyRetryDelay, up to busyRetries times.
    Resolved resolve(const QUrl &link, const QString &kind, const foundation::CancellationToken &cancel) const;
    // Downloads `fileUrl` into `folder` under a unique name made from
    // `proposedName` (else the server's suggested name, else
    // `fallbackBaseName`) and returns the saved file. The body streams into a
    // hidden scratch file in `folder` that is renamed into place only once
    // the whole answer has arrived; on any failure nothing is left behind.
    // A failed transfer ends as its DownloadError (DownloadError::ofTransfer),
    // a cancelled one as a cancellation.
    QUrl download(const QUrl &fileUrl,
                  const QUrl &folder,
                  const std::optional<QString> &proposedName,
                  const QString &fallbackBaseName,
                  const Progress &progress,
                  const foundation::CancellationToken &cancel) const;

private:
    void promote(const QUrl &base) const;

    std::shared_ptr<const net::HttpSession> m_session;
    mutable QMutex m_lock; // guards m_bases only
    mutable QList<QUrl> m_bases;
    QString m_thumbnailBase;
    Timing m_timing;
};

} // namespace ostrel::downloads
