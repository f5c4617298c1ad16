#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QRegularExpression;

namespace ostrel::downloads {

// The link helpers every reader of user links goes through. Pure functions
// of their input and of read-only tables built once on first use; they never
// report errors: what does not qualify gives none, the empty text or (for
// stripTracking) the link unchanged. Callable from any thread at once.
class LinkTools final {
public:
    LinkTools() = delete;

    // Texts longer than this hold no link worth reading.
    static constexpr qsizetype maxTextLength = 4096;

    // The first link in `text` (trimmed), when it is an http or https link
    // with a host and no user name or password. Only the first link is
    // looked at: a text that starts with another kind of link gives none.
    static std::optional<QUrl> firstLink(const QString &text);

    // One typed link, parsed strictly: the trimmed text must be a single
    // http or https link with a host, no user name or password, and no white
    // space or line break anywhere.
    static std::optional<QUrl> link(const QString &text);

    // The web link an internet-shortcut file holds: a ".webloc" property
    // list with a "URL" text, a ".url" file with a "URL=" line, or a
    // ".desktop" entry of type Link with its "URL=" key (nothing else of it
    // is read). Files with any other extension are not read.
    static std::optional<QUrl> linkFromShortcutFile(const QUrl &fileUrl);

    // The link without its tracking query items (trackingPattern()) and
    // without items whose value is longer than 256 characters. The kept
    // items keep their order and their encoding; a query left empty is
    // removed with its "?". Everything else of the link is unchanged.
    static QUrl stripTracking(const QUrl &url);

    // The URL's host without one leading "www", "m" or "mobile" label;
    // empty when there is no host.
    static QString bareHost(const QUrl &url);
    static QString displayHost(const QUrl &url) { return bareHost(url); }

    // The key of the media service the link belongs to ("youtube", "bsky",
    // ...), or the empty text.
    static QString service(const QUrl &url);
    static QString serviceKey(const QUrl &url) { return service(url); }

    // The 11-character video id of a YouTube watch, shorts, embed, live or
    // short link.
    static std::optional<QString> youTubeID(const QUrl &url);

    // The name shown for a service key (any case).
    static std::optional<QString> serviceDisplayName(const QString &key);

    // The name the media-link service's error texts show for a service text
    // sent by that service: its first word's display name, else that word
    // with its first letter in upper case; none when the first word is empty.
    static std::optional<QString> serviceLabel(const QString &service);

    // The tables behind the recognisers; built once, read-only afterwards.
    static const QSet<QString> &services();
    static const QHash<QString, QString> &shortHosts();
    static const QHash<QString, QString> &serviceTLDs();
    static const QHash<QString, QString> &displayNames();
    static const QStringList &youTubePathWords();
    static const QRegularExpression &trackingPattern();

    // The hosts the YouTube id reader knows, also used to build thumbnail
    // addresses.
    static constexpr QStringView youTubeShortHost = u"youtu.be";
    static constexpr QStringView youTubeMainDomain = u"youtube.com";
    static constexpr QStringView youTubeEmbedDomain = u"youtube-nocookie.com";

    // A query item value longer than this is dropped by stripTracking.
    static constexpr qsizetype maxQueryValueLength = 256;
};

} // namespace ostrel::downloads
