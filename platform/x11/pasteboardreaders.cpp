/*
 * Turns the MIME data of a drag or drop into local file URLs, web links or a promise flag. URL
 * data goes through a parser that gives nullopt for a list it cannot read, then through a filter
 * that keeps local files and, where wanted, web links. Both functions of LinkReading must be set,
 * since calling an empty std::function throws. Nothing is kept between calls.
 */
#include "pasteboardreaders.h"

#include <QSysInfo>
#include <QMimeData>
#include <QStringDecoder>

namespace ostrel::x11 {

namespace {

QString mime(const char16_t *name)
{
    return QString::fromUtf16(name);
}

// The URLs of a text/uri-list (RFC 2483): one per line, '#' lines are
// comments. Any line that is not a URL makes the whole list unreadable.
std::optional<QList<QUrl>> parseUriList(const QByteArray &data)
{
    QList<QUrl> urls;
    const QString text = QString::fromUtf8(data);
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Trimming also takes off the '\r' that a CRLF line end leaves after the split.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        if (line.contains(QChar(0))) {
            return std::nullopt;
        }
        const QUrl url(line.toString(), QUrl::StrictMode);
        // A bare path such as "/tmp/a" parses as a valid relative URL, so it is the empty scheme
        // that rejects it, and the whole list with it.
        if (!url.isValid() || url.scheme().isEmpty()) {
            return std::nullopt;
        }
        urls.append(url);
    }
    return urls;
}

// "text/x-moz-url": UTF-16 "url\ntitle" pairs; "_NETSCAPE_URL": the same in
// UTF-8. Only the URL lines count.
std::optional<QList<QUrl>> parseUrlTitlePairs(const QByteArray &data, bool utf16)
{
    QString text;
    if (utf16) {
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::ConvertInitialBom);
        text = decoder.decode(data);
    } else {
        text = QString::fromUtf8(data);
    }
    // A NUL that ends the data would otherwise stay on the last line, since trimmed() takes off
    // only white space.
    text.remove(QChar(0));
    const QStringList lines = text.split(u'\n');
    QList<QUrl> urls;
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const QUrl url(line, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty()) {
            return std::nullopt;
        }
        urls.append(url);
    }
    return urls;
}

// Every URL the data offers, in the order of the best-described source;
// none when the offered URLs cannot all be read.
std::optional<QList<QUrl>> urlObjects(const QMimeData &data)
{
    // The first format present decides alone: when its list is unreadable the result is nullopt,
    // and the later formats are not tried.
    if (data.hasFormat(mime(MimeNames::uriList))) {
        return parseUriList(data.data(mime(MimeNames::uriList)));
    }
    if (data.hasFormat(mime(MimeNames::mozUrl))) {
        return parseUrlTitlePairs(data.data(mime(MimeNames::mozUrl)), true);
    }
    if (data.hasFormat(mime(MimeNames::netscapeUrl))) {
        return parseUrlTitlePairs(data.data(mime(MimeNames::netscapeUrl)), false);
    }
    return QList<QUrl> {};
}

bool isThisMachine(const QString &host)
{
    return host.isEmpty() || host.compare(u"localhost", Qt::CaseInsensitive) == 0
        || host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// The local file a URL names, if it names one of this machine.
std::optional<QUrl> localFile(const QUrl &url)
{
    if (url.scheme() == u"file" && isThisMachine(url.host()) && !url.path().isEmpty()) {
        // Rebuilding from the path drops the host, so host "localhost" with path "/tmp/a" becomes
        // the plain local URL of "/tmp/a".
        return QUrl::fromLocalFile(url.path());
    }
    return std::nullopt;
}

// One internet-shortcut file among `urls` stands for its link.
QList<QUrl> withShortcutResolved(QList<QUrl> urls, const LinkReading &links)
{
    // The count is what the caller's filter left, so a shortcut is single even when other entries
    // were dropped.
    if (urls.size() == 1 && urls.constFirst().isLocalFile()) {
        if (const auto link = links.shortcutLink(urls.constFirst())) {
            return { *link };
        }
    }
    return urls;
}

} // namespace

QList<QUrl> pasteboardFileURLs(const QMimeData &data, const LinkReading &links)
{
    if (!data.hasFormat(mime(MimeNames::uriList))) {
        return {};
    }
    const auto urls = parseUriList(data.data(mime(MimeNames::uriList)));
    if (!urls) {
        return {};
    }
    QList<QUrl> files;
    for (const QUrl &url : *urls) {
        if (const auto file = localFile(url)) {
            files.append(*file);
        }
    }
    return withShortcutResolved(files, links);
}

QList<QUrl> pasteboardURLs(const QMimeData &data, const LinkReading &links)
{
    const auto urls = urlObjects(data);
    if (!urls) {
        return {};
    }
    QList<QUrl> usable;
    for (const QUrl &url : *urls) {
        if (const auto file = localFile(url)) {
            usable.append(*file);
        } else if (!url.isLocalFile() && isWebScheme(url)) {
            // The fully encoded form holds no spaces or non-ASCII characters, so the text search
            // gets the URL in one piece.
            if (const auto link = links.firstLink(url.toString(QUrl::FullyEncoded))) {
                usable.append(*link);
            }
        }
    }
    return withShortcutResolved(usable, links);
}

std::optional<QUrl> pasteboardWebLink(const QMimeData &data, const LinkReading &links)
{
    if (const auto urls = urlObjects(data)) {
        for (const QUrl &url : *urls) {
            if (url.isLocalFile() || !isWebScheme(url)) {
                continue;
            }
            return links.firstLink(url.toString(QUrl::FullyEncoded));
        }
    }
    // Reached when the URL data is absent, unreadable or holds no web URL.
    const QString text = data.text();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return links.firstLink(text);
}

std::optional<DraggedItems> readDraggedItems(const QMimeData &data, const LinkReading &links)
{
    if (data.hasFormat(mime(MimeNames::uriList))) {
        const QList<QUrl> files = pasteboardFileURLs(data, links);
        // A list of web links alone gives no files and goes on to the link step below.
        if (!files.isEmpty()) {
            return DraggedItems { files, false };
        }
    }
    if (const auto link = pasteboardWebLink(data, links)) {
        return DraggedItems { { *link }, false };
    }
    if (data.hasFormat(mime(MimeNames::directSave))) {
        // A promised file has no URL yet, so the flag alone tells the caller.
        return DraggedItems { {}, true };
    }
    return std::nullopt;
}

} // namespace ostrel::x11
