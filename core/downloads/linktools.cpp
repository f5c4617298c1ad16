/*
 * Accepts web links from free text, typed text and shortcut files, and derives services, video ids
 * and cleaned links from URLs. The three readers of user input end in the same isWebLink() test:
 * link() calls it directly, and linkFromShortcutFile() hands the text it extracts to firstLink(),
 * which asks LinkFinder where the link lies. The functions that take a web URL work independently,
 * with tables and patterns held as function-local statics, which C++ initialises once even when
 * threads race for them. The hash tables have lower-case keys, so their users lower-case what they
 * look up.
 */
#include "linktools.h"

#include "linkfinder.h"
#include "propertylist.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <initializer_list>
#include <utility>

namespace ostrel::downloads {

namespace {

// A shortcut file is a few hundred bytes; anything much larger is not one,
// and is not worth loading on the thread that reads a drag.
constexpr qint64 maxShortcutFileSize = 1 << 20;

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Splits at each break character and drops empty pieces, so a CR LF pair needs no special case: in
// "a\r\nb" the empty stretch between CR and LF is skipped and the result is "a", "b".
QStringList nonEmptyLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    // Runs one step past the last character so that a final line without a break is still
    // appended; the size test comes first, which keeps at(i) in range.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text.at(i))) {
            if (i > start) {
                lines.append(text.sliced(start, i - start));
            }
            start = i + 1;
        }
    }
    return lines;
}

bool hasSpaceOrLineBreak(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSpace() || isLineBreak(c)) {
            return true;
        }
    }
    return false;
}

// The host test is needed besides the scheme, because a URL such as "http:page" parses as valid
// without having a host.
bool isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty() && url.userName().isEmpty()
        && url.password().isEmpty();
}

// Decodes only %XX sequences, read as UTF-8; a "+" stays a plus sign and does not become a space.
QString percentDecoded(QStringView encoded)
{
    return QUrl::fromPercentEncoding(encoded.toUtf8());
}

// One "name=value" item of an encoded query, as written.
struct QueryItem {
    QStringView text;
    QStringView name; // still percent-encoded
    std::optional<QStringView> value; // none: the item has no "="
};

// The items are views into `encodedQuery`, not copies, so the string behind it has to outlive
// them. Empty stretches are kept as items: "a&&b" gives three, and joining their texts with "&"
// restores the query exactly.
QList<QueryItem> queryItems(QStringView encodedQuery)
{
    QList<QueryItem> items;
    for (const QStringView text : encodedQuery.split(u'&')) {
        // Only the first "=" separates, so "a=b=c" has the name "a" and the value "b=c". "a" has
        // no value, while "a=" has an empty one.
        const qsizetype equals = text.indexOf(u'=');
        if (equals < 0) {
            items.append({ text, text, std::nullopt });
        } else {
            items.append({ text, text.first(equals), text.sliced(equals + 1) });
        }
    }
    return items;
}

// Decodes before splitting, so an encoded slash separates segments too. Only one leading slash is
// removed: "/a/b" gives "a", "b", "/a/" gives "a" and an empty segment, and "/" gives no segments.
QStringList pathSegments(const QUrl &url)
{
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(u'/')) {
        path.remove(0, 1);
    }
    return path.isEmpty() ? QStringList() : path.split(u'/');
}

// Compiled at once, so that threads sharing it only ever match.
QRegularExpression compiled(const QString &pattern, QRegularExpression::PatternOptions options = {})
{
    QRegularExpression expression(pattern, options);
    expression.optimize();
    return expression;
}

// Each literal is read up to its terminating zero. When two rows share a key, the later one
// replaces the earlier.
QHash<QString, QString> table(std::initializer_list<std::pair<const char16_t *, const char16_t *>> rows)
{
    QHash<QString, QString> hash;
    hash.reserve(qsizetype(rows.size()));
    for (const auto &[key, value] : rows) {
        hash.insert(QString::fromUtf16(key), QString::fromUtf16(value));
    }
    return hash;
}

// A desktop entry of type Link stands for its URL key; no other key is
// read (an application entry's command line least of all). Only the main
// group counts, and a key's localised variants ("URL[ar]") are other keys.
std::optional<QUrl> linkFromDesktopEntry(const QStringList &lines)
{
    bool inEntry = false;
    bool isLink = false;
    std::optional<QString> url;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'#')) {
            continue;
        }
        if (line.startsWith(u'[')) {
            // Evaluated again at each group header, so the keys of a later group, such as an
            // action, are ignored once the main group ends.
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inEntry || equals < 0) {
            continue;
        }
        const QString key = line.first(equals).trimmed();
        const QString value = line.sliced(equals + 1).trimmed();
        if (key == u"Type") {
            isLink = value == u"Link";
        } else if (key == u"URL") {
            url = value;
        }
    }
    // Decided only after all lines are read, so Type and URL may come in either order; if a key is
    // repeated, its last value counts.
    return isLink && url ? LinkTools::firstLink(*url) : std::nullopt;
}

} // namespace

// Second-level names that service() accepts when the right top-level domain follows: the one in
// serviceTLDs(), or "com" without a row there. "vimeo" therefore matches under "com" but not under
// "org". A new service with another domain needs a row in serviceTLDs() or shortHosts() as well.
const QSet<QString> &LinkTools::services()
{
    static const QSet<QString> set = [] {
        QSet<QString> keys;
        for (const char16_t *key :
             { u"youtube",    u"tiktok",      u"instagram",   u"facebook",   u"twitter",  u"reddit",
               u"soundcloud", u"pinterest",   u"vimeo",       u"snapchat",   u"twitch",   u"tumblr",
               u"dailymotion", u"bsky",       u"streamable",  u"loom",       u"bilibili", u"vk",
               u"ok",         u"rutube",      u"newgrounds",  u"linkedin",   u"telegram", u"rumble",
               u"kick",       u"bandcamp",    u"mixcloud",    u"audiomack",  u"xiaohongshu", u"weibo",
               u"douyin",     u"imgur",       u"9gag",        u"flickr",     u"ted",      u"archive",
               u"coub",       u"dropbox",     u"cnn",         u"bbc",        u"aljazeera", u"dw",
               u"odysee",     u"bitchute",    u"applepodcasts", u"khanacademy", u"imdb",  u"vidio" }) {
            keys.insert(QString::fromUtf16(key));
        }
        return keys;
    }();
    return set;
}

// Whole hosts that service() tries before the second-level rule. It looks up the last three labels
// and then the last two, so a key must have two or three labels; a longer one would never be
// found.
const QHash<QString, QString> &LinkTools::shortHosts()
{
    static const QHash<QString, QString> hosts = table({
        { u"x.com", u"twitter" },
        { u"fxtwitter.com", u"twitter" },
        { u"vxtwitter.com", u"twitter" },
        { u"fb.watch", u"facebook" },
        { u"fb.me", u"facebook" },
        { u"b23.tv", u"bilibili" },
        { u"bilibili.tv", u"bilibili" },
        { u"vk.ru", u"vk" },
        { u"vkvideo.ru", u"vk" },
        { u"t.me", u"telegram" },
        { u"telegram.me", u"telegram" },
        { u"youtu.be", u"youtube" },
        { u"pin.it", u"pinterest" },
        { u"dai.ly", u"dailymotion" },
        { u"ddinstagram.com", u"instagram" },
        { u"redd.it", u"reddit" },
        { u"xhslink.com", u"xiaohongshu" },
        { u"weibo.cn", u"weibo" },
        { u"iesdouyin.com", u"douyin" },
        { u"aljazeera.net", u"aljazeera" },
        { u"lbry.tv", u"odysee" },
        { u"flic.kr", u"flickr" },
        { u"twitch.tv", u"twitch" },
        { u"bbc.co.uk", u"bbc" },
        { u"podcasts.apple.com", u"applepodcasts" },
    });
    return hosts;
}

// A row replaces the default "com" instead of adding to it: "ok" is recognised under "ru" and no
// longer under "com". Further domains of a service go into shortHosts().
const QHash<QString, QString> &LinkTools::serviceTLDs()
{
    static const QHash<QString, QString> tlds = table({
        { u"bsky", u"app" },
        { u"ok", u"ru" },
        { u"rutube", u"ru" },
        { u"twitch", u"tv" },
        { u"archive", u"org" },
        { u"khanacademy", u"org" },
    });
    return tlds;
}

// Not every key of services() has a row: "newgrounds" has none, so serviceDisplayName() gives
// nothing for it and serviceLabel() falls back to "Newgrounds". "bluesky" is no key of services();
// it serves names that come in as text.
const QHash<QString, QString> &LinkTools::displayNames()
{
    static const QHash<QString, QString> names = table({
        { u"youtube", u"YouTube" },
        { u"tiktok", u"TikTok" },
        { u"instagram", u"Instagram" },
        { u"facebook", u"Facebook" },
        { u"twitter", u"X (Twitter)" },
        { u"reddit", u"Reddit" },
        { u"soundcloud", u"SoundCloud" },
        { u"pinterest", u"Pinterest" },
        { u"vimeo", u"Vimeo" },
        { u"snapchat", u"Snapchat" },
        { u"twitch", u"Twitch Clips" },
        { u"tumblr", u"Tumblr" },
        { u"dailymotion", u"Dailymotion" },
        { u"bsky", u"Bluesky" },
        { u"bluesky", u"Bluesky" },
        { u"archive", u"Internet Archive" },
        { u"bbc", u"BBC" },
        { u"applepodcasts", u"Apple Podcasts" },
        { u"streamable", u"Streamable" },
        { u"loom", u"Loom" },
        { u"bilibili", u"Bilibili" },
        { u"vk", u"VK" },
        { u"ok", u"OK" },
        { u"rutube", u"Rutube" },
        { u"linkedin", u"LinkedIn" },
        { u"telegram", u"Telegram" },
        { u"rumble", u"Rumble" },
        { u"kick", u"Kick" },
        { u"bandcamp", u"Bandcamp" },
        { u"mixcloud", u"Mixcloud" },
        { u"imgur", u"Imgur" },
        { u"flickr", u"Flickr" },
        { u"ted", u"TED" },
        { u"dropbox", u"Dropbox" },
        { u"aljazeera", u"Al Jazeera" },
    });
    return names;
}

const QStringList &LinkTools::youTubePathWords()
{
    static const QStringList words { QStringLiteral("shorts"), QStringLiteral("embed"), QStringLiteral("live"),
                                     QStringLiteral("v") };
    return words;
}

// Anchored at both ends, so a query name must match as a whole: "si" is tracking but "size" is
// not, and "s" is but "t" is not. "t_?id" covers both "tid" and "t_id".
const QRegularExpression &LinkTools::trackingPattern()
{
    // \w stands for any Unicode word character, not only ASCII ones.
    static const QRegularExpression pattern = compiled(
        QStringLiteral("^(utm_\\w+|fbclid|gclid|dclid|msclkid|igsh|igshid|si|feature|pp|is_from_webapp|sender_device|"
                       "sender_web_id|_r|_t|share_\\w+|ref|ref_src|ref_url|mibextid|rdid|s|t_?id|from|spm_id_from|"
                       "vd_source|xmt|slof|__\\w+)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// The length limit applies after trimming and counts UTF-16 units. Unlike link(), this accepts
// words around the link, since LinkFinder determines where it starts and ends.
std::optional<QUrl> LinkTools::firstLink(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > maxTextLength) {
        return std::nullopt;
    }
    const auto match = LinkFinder::find(trimmed);
    if (!match || !match->url.isValid()) {
        return std::nullopt;
    }
    if (!isWebLink(match->url)) {
        return std::nullopt;
    }
    return match->url;
}

std::optional<QUrl> LinkTools::link(const QString &text)
{
    const QString trimmed = text.trimmed();
    // White space is refused before parsing, so the outcome does not depend on how QUrl treats it.
    // LinkFinder is not used here, so a full stop typed at the end stays part of the link.
    if (trimmed.isEmpty() || trimmed.size() > maxTextLength || hasSpaceOrLineBreak(trimmed)) {
        return std::nullopt;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || !isWebLink(url)) {
        return std::nullopt;
    }
    return url;
}

std::optional<QUrl> LinkTools::linkFromShortcutFile(const QUrl &fileUrl)
{
    if (!fileUrl.isLocalFile()) {
        return std::nullopt;
    }
    const QString path = fileUrl.toLocalFile();
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension != u"webloc" && extension != u"url" && extension != u"desktop") {
        return std::nullopt;
    }
    QFile file(path);
    // Refuses an oversized file before any of it is read into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxShortcutFileSize) {
        return std::nullopt;
    }
    // Asks for one byte more than allowed, because the size seen above can be outdated or unknown.
    // A file of exactly 1048576 bytes passes; if 1048577 bytes arrive, it is too large.
    const QByteArray data = file.read(maxShortcutFileSize + 1);
    // read() returns a plain byte array that cannot signal failure, so the file's error state has
    // to tell a failed read from a short file.
    if (file.error() != QFileDevice::NoError || data.size() > maxShortcutFileSize) {
        return std::nullopt;
    }

    // Tried for all three extensions, since the content decides. A dictionary with a text under
    // "URL" settles the result, even when firstLink() then refuses that text; otherwise the bytes
    // are read as plain text below.
    if (const auto plist = PropertyList::read(data)) {
        if (plist->typeId() == QMetaType::QVariantMap) {
            const QVariant value = plist->toMap().value(QStringLiteral("URL"));
            if (value.typeId() == QMetaType::QString) {
                return firstLink(value.toString());
            }
        }
    }

    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion to QString is what runs the decoder, so hasError() means something only after
    // this line. Malformed UTF-8 rejects the whole file instead of yielding a link with
    // replacement characters.
    const QString text = decoder.decode(data);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    if (extension == u"desktop") {
        return linkFromDesktopEntry(nonEmptyLines(text));
    }
    // Section headers play no part here: the first line beginning with "url=" in any case decides,
    // even if it holds no usable link. Lines are not trimmed, so an indented key does not match.
    for (const QString &line : nonEmptyLines(text)) {
        if (line.startsWith(u"url=", Qt::CaseInsensitive)) {
            return firstLink(line.sliced(4));
        }
    }
    return std::nullopt;
}

QUrl LinkTools::stripTracking(const QUrl &url)
{
    if (!url.isValid() || !url.hasQuery()) {
        return url;
    }
    // Kept in a local because the items below are views into this string. The encoded form lets
    // the kept items go back unchanged.
    const QString query = url.query(QUrl::FullyEncoded);
    QStringList kept;
    for (const QueryItem &item : queryItems(query)) {
        // The name is compared decoded, so "utm%5Fsource" is recognised like "utm_source".
        if (trackingPattern().match(percentDecoded(item.name)).hasMatch()) {
            continue;
        }
        // The limit counts decoded characters: 100 times "%20" is 300 characters as written but
        // 100 decoded, so it stays. A value of 256 is kept and one of 257 dropped.
        if (item.value && percentDecoded(*item.value).size() > maxQueryValueLength) {
            continue;
        }
        kept.append(item.text.toString());
    }
    QUrl stripped = url;
    if (kept.isEmpty()) {
        // A null string removes the query together with its "?"; an empty but non-null one would
        // leave a bare "?" behind.
        stripped.setQuery(QString());
    } else {
        stripped.setQuery(kept.join(u'&'), QUrl::StrictMode);
    }
    // Strict parsing may refuse the joined query and leave the copy invalid; the caller then gets
    // the link it passed in.
    return stripped.isValid() ? stripped : url;
}

QString LinkTools::bareHost(const QUrl &url)
{
    static const QRegularExpression leadingLabel = compiled(QStringLiteral("^(www|m|mobile)\\."));
    QString host = url.host();
    host.remove(leadingLabel);
    return host;
}

QString LinkTools::service(const QUrl &url)
{
    // Skipping empty parts lets a host written with a trailing dot match as well.
    const QStringList labels = url.host().toLower().split(u'.', Qt::SkipEmptyParts);
    if (labels.size() < 2) {
        return {};
    }
    // Three labels go first because the last two of "bbc.co.uk" are only "co.uk", which names no
    // service.
    if (labels.size() >= 3) {
        const auto hit = shortHosts().constFind(labels.sliced(labels.size() - 3).join(u'.'));
        if (hit != shortHosts().cend()) {
            return *hit;
        }
    }
    const auto hit = shortHosts().constFind(labels.sliced(labels.size() - 2).join(u'.'));
    if (hit != shortHosts().cend()) {
        return *hit;
    }
    // For "m.youtube.com" neither lookup above hits; the second-level label "youtube" is in
    // services() and "com" is its default domain, so the key is "youtube". Further labels to the
    // left do not matter.
    const QString &secondLevel = labels.at(labels.size() - 2);
    if (services().contains(secondLevel)
        && labels.last() == serviceTLDs().value(secondLevel, QStringLiteral("com"))) {
        return secondLevel;
    }
    return {};
}

std::optional<QString> LinkTools::youTubeID(const QUrl &url)
{
    // Differs from bareHost(): "music" is dropped here, and "mobile" is not.
    static const QRegularExpression leadingLabel = compiled(QStringLiteral("^(www|m|music)\\."));
    static const QRegularExpression videoID
        = compiled(QStringLiteral("^[\\w-]{11}$"), QRegularExpression::UseUnicodePropertiesOption);
    QString host = url.host().toLower();
    if (host.isEmpty()) {
        return std::nullopt;
    }
    host.remove(leadingLabel);

    QString candidate;
    if (host == youTubeShortHost) {
        const QStringList segments = pathSegments(url);
        // value(0) gives an empty string when the path has no segments, which the final pattern
        // test refuses.
        candidate = segments.value(0);
    } else if (host.endsWith(youTubeMainDomain) || host.endsWith(youTubeEmbedDomain)) {
        for (const QueryItem &item : queryItems(url.query(QUrl::FullyEncoded))) {
            if (percentDecoded(item.name) == u"v") {
                candidate = item.value ? percentDecoded(*item.value) : QString();
                break;
            }
        }
        if (candidate.isEmpty()) {
            const QStringList segments = pathSegments(url);
            // Two segments are required because the word alone, as in "/shorts", carries no id and
            // at(1) would be out of range. The word is compared case-sensitively.
            if (segments.size() >= 2 && youTubePathWords().contains(segments.first())) {
                candidate = segments.at(1);
            }
        }
    }
    // Common gate for all branches: a host that matched none of them leaves the candidate empty
    // and ends here.
    if (!videoID.match(candidate).hasMatch()) {
        return std::nullopt;
    }
    return candidate;
}

std::optional<QString> LinkTools::serviceDisplayName(const QString &key)
{
    const auto hit = displayNames().constFind(key.toLower());
    if (hit == displayNames().cend()) {
        return std::nullopt;
    }
    return *hit;
}

// Lower-cases the whole text first, so in the fallback only the first letter is a capital:
// "NEWGROUNDS clip" gives "Newgrounds".
std::optional<QString> LinkTools::serviceLabel(const QString &service)
{
    const QString first = service.toLower().section(u' ', 0, 0);
    if (first.isEmpty()) {
        return std::nullopt;
    }
    if (auto name = serviceDisplayName(first)) {
        return name;
    }
    return QString(first.front().toUpper() + first.sliced(1));
}

} // namespace ostrel::downloads
