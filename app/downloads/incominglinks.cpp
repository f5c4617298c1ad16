/*
 * Filters links that come from outside and picks the kind of download for those of the URL scheme.
 * A scheme request passes its checks one by one and ends at the first that fails; only a link that
 * survives them reaches kindForQuery(). Pasted text may yield many links, the clipboard at most
 * one.
 */
#include "incominglinks.h"

#include "downloads/downloadcategory.h"
#include "downloads/linkfinder.h"
#include "downloads/linktools.h"

#include <QSet>
#include <QUrlQuery>

namespace ostrel::downloadsui {

using downloads::DownloadKind;
using downloads::LinkTools;

namespace {

// The value of the first query item named exactly `name`; none without one.
std::optional<QString> firstItem(const QUrlQuery &query, QStringView name)
{
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<IncomingLinks::SchemeRequest> IncomingLinks::schemeRequest(const QUrl &url)
{
    if (url.scheme().compare(u"ostreltools", Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    const QString place = url.host().isEmpty() ? url.path() : url.host();
    if (!place.toLower().contains(u"download")) {
        return std::nullopt;
    }
    const QUrlQuery query(url);
    const std::optional<QString> text = firstItem(query, u"url");
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    const std::optional<QUrl> link = LinkTools::link(*text);
    if (!link) {
        return std::nullopt;
    }
    std::optional<QString> word = firstItem(query, u"q");
    if (word && word->isEmpty()) {
        word.reset();
    }
    return SchemeRequest { *link, kindForQuery(*link, word) };
}

std::optional<DownloadKind> IncomingLinks::kindForQuery(const QUrl &link, const std::optional<QString> &word)
{
    // This comes before the word is read, so even "mp3" gives no kind for a link outside the media
    // services.
    if (LinkTools::serviceKey(link).isEmpty()) {
        return std::nullopt;
    }
    const QString lowered = word.value_or(QString()).toLower();
    if (lowered == u"audio" || lowered == u"mp3") {
        return DownloadKind::audioMP3;
    }
    if (lowered == u"max" || lowered == u"4k") {
        return DownloadKind::videoMax;
    }
    if (lowered == u"file") {
        return std::nullopt;
    }
    return DownloadKind::video;
}

QList<QUrl> IncomingLinks::linksInText(const QString &text)
{
    QList<QUrl> links;
    QSet<QString> seen;
    qsizetype from = 0;
    while (const auto match = downloads::LinkFinder::find(text, from)) {
        // The search resumes behind the match before it is judged, so a rejected link can't be
        // found again and stall the loop.
        from = match->start + match->length;
        const QUrl &url = match->url;
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != u"http" && scheme != u"https") || !url.userInfo().isEmpty()) {
            continue;
        }
        // Duplicates are compared by the full encoded address, so links differing only in their
        // fragment both stay.
        const QString absolute = url.toString(QUrl::FullyEncoded);
        if (!seen.contains(absolute)) {
            seen.insert(absolute);
            links.append(url);
        }
    }
    return links;
}

std::optional<QUrl> IncomingLinks::clipboardLink(const QString &text)
{
    if (text.size() >= maxClipboardText) {
        return std::nullopt;
    }
    const std::optional<QUrl> link = LinkTools::firstLink(text);
    // Only the first link is judged: an ordinary page followed by a direct file link gives none.
    if (!link || (!downloads::isDirectFileLink(*link) && LinkTools::serviceKey(*link).isEmpty())) {
        return std::nullopt;
    }
    return link;
}

} // namespace ostrel::downloadsui
