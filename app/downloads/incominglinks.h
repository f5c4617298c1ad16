#pragma once

#include "downloads/downloadkind.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace ostrel::downloadsui {

// The rules by which links from outside the downloads window are taken in:
// the application's URL scheme, a pasted text and the clipboard. Pure
// functions of their input; any thread.
class IncomingLinks final {
public:
    IncomingLinks() = delete;

    // What an "ostreltools:" link asks for: the web link to fetch, with the
    // media kind (none: the file itself).
    struct SchemeRequest {
        QUrl link;
        std::optional<downloads::DownloadKind> kind;
        bool operator==(const SchemeRequest &) const = default;
    };

    // The scheme (any case) must be "ostreltools" and the host, or the path
    // when there is no host, must contain "download"; the first "url" query
    // item must hold one web link; the first "q" item picks the kind. None
    // for anything else.
    static std::optional<SchemeRequest> schemeRequest(const QUrl &url);
    // The kind a query word ("audio", "mp3", "max", "4k", "video", "file",
    // any case) picks for `link`: a link of no media service is always
    // fetched as a file; an unknown or missing word means video.
    static std::optional<downloads::DownloadKind> kindForQuery(const QUrl &link, const std::optional<QString> &word);

    // Every http or https link in `text`, in order, each once, leaving out
    // links with a user name or password (they would keep a password in the
    // download list).
    static QList<QUrl> linksInText(const QString &text);

    // Copied texts this long or longer are not looked at.
    static constexpr qsizetype maxClipboardText = 2048;
    // The link a copied text offers: its first web link, when that points
    // straight at a file or belongs to a media service.
    static std::optional<QUrl> clipboardLink(const QString &text);
};

} // namespace ostrel::downloadsui
