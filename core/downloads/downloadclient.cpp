/*
 * Talks to the media-link service and saves the files it points to. Requests go as JSON to a list
 * of base addresses, tried in turn until one gives a usable reply, and the base that replied moves
 * to the front for later requests. The parsed reply becomes a DownloadAnswer, a playlist or a
 * DownloadError. Downloading is a separate step: the body goes into a scratch file in the target
 * folder, which gets its final name once the transfer has been checked. The base order is the
 * state that changes between calls, and a mutex guards it.
 */
#include "downloadclient.h"

#include "actions/actionerror.h"
#include "actions/outputplanner.h"
#include "downloadconfig.h"
#include "foundation/atomicfile.h"
#include "foundation/cancellation.h"
#include "linktools.h"
#include "localisation/l10n.h"
#include "net/httperror.h"
#include "net/httprequest.h"
#include "net/httpsession.h"
#include "safefilename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <cstdio>
#include <optional>
#include <system_error>

namespace ostrel::downloads
{

using actions::ActionError;
using foundation::CancellationToken;
using localisation::L10n;
using net::HttpError;

namespace
{

// Service answers are small JSON objects; anything larger is not an answer.
constexpr qint64 maxAnswerBytes = 4 * 1024 * 1024;

// Stands for a request that no base answered: the starting error in post, and the one for
// transport failures other than timeouts.
const QString &unreachable()
{
    static const QString code = QStringLiteral("dl.unreachable");
    return code;
}

// An address the client may fetch: http or https with a host.
std::optional<QUrl> webAddress(const QJsonValue &value)
{
    if (!value.isString()) {
        return std::nullopt;
    }
    // Strict mode makes malformed text an invalid URL instead of repairing it, so such an address
    // is turned away below.
    const QUrl url(value.toString(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

// A missing member and one of another type both read as an empty string, so callers can compare
// the result without checking the type first.
QString stringMember(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// The plain text of a context value: a string as it is, a number in decimal.
QString contextText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // The shortest text that reads back as the same number: 30, 12.5, 0.1.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    // Arrays and objects become compact JSON on one line, so nested context is kept as text.
    default:
        return QString::fromUtf8(
            QJsonDocument(value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject()))
                .toJson(QJsonDocument::Compact));
    }
}

// An empty path means the base itself, which is where media requests go. Otherwise exactly one
// slash has to separate the two: base path /api with "list" gives /api/list, where plain joining
// would give /apilist.
QUrl requestURL(const QUrl &base, const QString &path)
{
    if (path.isEmpty()) {
        return base;
    }
    QUrl url = base;
    QString basePath = base.path();
    if (!basePath.endsWith(u'/')) {
        basePath += u'/';
    }
    url.setPath(basePath + path);
    return url;
}

QJsonObject trackObject(const QString &languageCode)
{
    return QJsonObject { { QStringLiteral("source"), QStringLiteral("mac-app") },
        { QStringLiteral("lang"), languageCode } };
}

QString linkText(const QUrl &link)
{
    return LinkTools::stripTracking(link).toString(QUrl::FullyEncoded);
}

// The subtitle language to ask for: the interface language exactly, else a
// variant of it, else English, else the first one offered.
QString chooseLanguage(const QStringList &codes, const QString &interfaceLanguage)
{
    // Each preference gets a full pass, so a better match late in the list beats a weaker one
    // before it. For interface language "pt", the list en, pt-BR, pt gives pt; without pt it gives
    // pt-BR. For "de" the same list gives en.
    for (const QString &code : codes) {
        if (code == interfaceLanguage) {
            return code;
        }
    }
    for (const QString &code : codes) {
        if (code.startsWith(interfaceLanguage)) {
            return code;
        }
    }
    for (const QString &code : codes) {
        if (code.startsWith(u"en")) {
            return code;
        }
    }
    // The list must not be empty; fetch throws dl.no_subtitles before calling with an empty one.
    return codes.first();
}

// A file name split into base and extension. An "extension" longer than five
// characters or holding a space is part of the base.
struct NameParts {
    QString base;
    QString extension;
};

bool countsAsExtension(const QString &extension)
{
    return extension.size() <= 5 && !extension.contains(u' ');
}

// "clip.mp4" splits into clip and mp4. ".hidden" and "name." stay whole, because the dot is first
// or last. "Talk 1.0 final" stays whole too, since "0 final" holds a space and is longer than five
// characters.
NameParts splitName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1) {
        return { name, QString() };
    }
    const QString extension = name.sliced(dot + 1);
    if (!countsAsExtension(extension)) {
        return { name, QString() };
    }
    return { name.first(dot), extension };
}

} // namespace

DownloadClient::DownloadClient(
    std::shared_ptr<const net::HttpSession> session, QList<QUrl> bases, QString thumbnailBase, Timing timing)
    : m_session(std::move(session))
    , m_bases(std::move(bases))
    , m_thumbnailBase(std::move(thumbnailBase))
    , m_timing(timing)
{
}

// Created by the first call and then kept, so its callers share one HTTP session and one learned
// order of bases.
std::shared_ptr<DownloadClient> DownloadClient::shared()
{
    static const std::shared_ptr<DownloadClient> client = std::make_shared<DownloadClient>(
        std::make_shared<const net::HttpSession>(), DownloadConfig::apiBases(), DownloadConfig::thumbnailBase());
    return client;
}

// Returns a copy, so the lock is held just for the copying and never during a network request.
QList<QUrl> DownloadClient::bases() const
{
    const QMutexLocker locker(&m_lock);
    return m_bases;
}

// Moves one base to the front and keeps the others in their order: promoting C in A, B, C gives C,
// A, B. The argument must not refer into m_bases, which is replaced here; post passes an element
// of its own copy.
void DownloadClient::promote(const QUrl &base) const
{
    const QMutexLocker locker(&m_lock);
    QList<QUrl> order { base };
    for (const QUrl &other : std::as_const(m_bases)) {
        if (other != base) {
            order.append(other);
        }
    }
    m_bases = std::move(order);
}

QJsonObject DownloadClient::post(const QString &path, const QJsonObject &body, const CancellationToken &cancel) const
{
    // Thrown as it stands if there are no bases to try.
    DownloadError last(unreachable());
    // Works on a snapshot, so another thread promoting a base cannot change the list under this
    // loop.
    const QList<QUrl> copy = bases();
    const QByteArray userAgent = DownloadConfig::userAgent().toUtf8();
    for (qsizetype position = 0; position < copy.size(); ++position) {
        const QUrl &base = copy.at(position);
        net::HttpRequest request = net::HttpRequest::postJson(requestURL(base, path), body);
        request.timeout = std::chrono::duration_cast<std::chrono::seconds>(m_timing.requestTimeout);
        // The cast to seconds drops fractions, so a timing of 900 ms would become 0; it is raised
        // to one second.
        if (request.timeout->count() < 1) {
            request.timeout = std::chrono::seconds(1);
        }
        request.setHeader("User-Agent", userAgent);

        net::HttpReply reply;
        try {
            reply = m_session->fetch(request, cancel, maxAnswerBytes);
        } catch (const HttpError &error) {
            // The token is asked as well, because a cancelled job may surface as some other
            // transport error. Without that check the loop would go on to the next base.
            if (error.isCancellation() || cancel.isCancelled()) {
                throw ActionError::cancelled();
            }
            // A later failure replaces an earlier one, so the caller sees the error of the last
            // base that could not be reached.
            last = DownloadError(
                error.kind() == HttpError::Kind::timedOut ? QStringLiteral("dl.timed_out") : unreachable());
            continue;
        }
        const int status = reply.response.status;
        // With two bases, a 502 from the first moves on to the second. A 503 is read as an answer,
        // and so is any status from the last base, since its body may hold an error object that
        // says more.
        if (status >= 500 && status != 503 && position + 1 < copy.size()) {
            continue;
        }
        // From here the base counts as reachable, even if its answer reports an error about the
        // link.
        promote(base);
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parseError);
        // The HTTP status is not judged here. An object that came with an error status is returned
        // like any other, and the callers read its "status" member.
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            throw DownloadError(QStringLiteral("dl.unknown_response"));
        }
        return document.object();
    }
    throw last;
}

QJsonObject DownloadClient::requestBody(
    const QUrl &link, DownloadKind kind, const QString &languageCode, bool alwaysProxy)
{
    const QString service = LinkTools::service(link);
    const bool audio = kind == DownloadKind::audioMP3 || kind == DownloadKind::audioOriginal;
    const QString cap = QString::number(DownloadConfig::youTubeQualityCap);
    QString quality;
    // YouTube links get the cap for every kind, videoMax included; elsewhere videoMax asks for
    // "max" and the other kinds for the cap.
    if (service == u"youtube") {
        quality = cap;
    } else {
        quality = kind == DownloadKind::videoMax ? QStringLiteral("max") : cap;
    }

    QJsonObject body {
        { QStringLiteral("url"), linkText(link) },
        { QStringLiteral("downloadMode"), audio ? QStringLiteral("audio") : QStringLiteral("auto") },
        { QStringLiteral("videoQuality"), quality },
        { QStringLiteral("filenameStyle"), QStringLiteral("pretty") },
        { QStringLiteral("audioFormat"),
            kind == DownloadKind::audioOriginal ? QStringLiteral("best") : QStringLiteral("mp3") },
        { QStringLiteral("audioBitrate"), QStringLiteral("320") },
        { QStringLiteral("youtubeBetterAudio"), true },
        { QStringLiteral("track"), trackObject(languageCode) },
    };
    // The member is left out, not sent as false, when no proxy is asked for.
    if (alwaysProxy) {
        body.insert(QStringLiteral("alwaysProxy"), true);
    }
    // The codec follows the quality: "max" is no number and gives vp9, while a numeric quality up
    // to 1080 gives h264 and a higher one vp9. No container is requested for this kind, unlike the
    // branch below, which asks for h264 in mp4.
    if (kind == DownloadKind::videoMax) {
        static const QRegularExpression wholeNumber(QStringLiteral("^[0-9]+$"));
        bool ok = false;
        const qulonglong value = quality.toULongLong(&ok);
        const bool low = wholeNumber.match(quality).hasMatch() && ok && value <= 1080;
        body.insert(QStringLiteral("youtubeVideoCodec"), low ? QStringLiteral("h264") : QStringLiteral("vp9"));
    } else {
        body.insert(QStringLiteral("youtubeVideoCodec"), QStringLiteral("h264"));
        body.insert(QStringLiteral("youtubeVideoContainer"), QStringLiteral("mp4"));
    }
    return body;
}

// Builds the error without throwing it, so callers must throw the result. An answer without an
// error object, or with a code that is no string, gets dl.generic; in the latter case the context
// is still kept.
DownloadError DownloadClient::parseError(const QJsonObject &answer)
{
    const QJsonValue error = answer.value(u"error");
    if (!error.isObject()) {
        return DownloadError(QStringLiteral("dl.generic"));
    }
    const QJsonObject record = error.toObject();
    const QJsonValue code = record.value(u"code");
    DownloadError::Context context;
    const QJsonValue contextValue = record.value(u"context");
    if (contextValue.isObject()) {
        const QJsonObject object = contextValue.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            context.insert(it.key(), contextText(it.value()));
        }
    }
    return DownloadError(code.isString() ? code.toString() : QStringLiteral("dl.generic"), std::move(context));
}

DownloadAnswer DownloadClient::parseAnswer(const QJsonObject &answer)
{
    const QString status = stringMember(answer, u"status");
    // Both statuses carry one address to fetch, so they are handled alike.
    if (status == u"tunnel" || status == u"redirect") {
        const auto url = webAddress(answer.value(u"url"));
        if (!url) {
            throw DownloadError(QStringLiteral("dl.unknown_response"));
        }
        const QJsonValue name = answer.value(u"filename");
        // A missing name stays absent instead of becoming empty, which lets download use the name
        // the file server suggests.
        return DownloadAnswer::file(*url, name.isString() ? std::optional<QString>(name.toString()) : std::nullopt);
    }
    if (status == u"picker") {
        QList<QUrl> urls;
        const QJsonValue items = answer.value(u"picker");
        if (items.isArray()) {
            const QJsonArray array = items.toArray();
            const bool allObjects
                = std::all_of(array.begin(), array.end(), [](const QJsonValue &item) { return item.isObject(); });
            // The two kinds of bad item are treated differently. One item that is no object
            // discards the whole list, which ends in dl.fetch.empty; an object without a usable
            // web address is merely skipped.
            if (allObjects) {
                for (const QJsonValue &item : array) {
                    if (const auto url = webAddress(item.toObject().value(u"url"))) {
                        urls.append(*url);
                    }
                }
            }
        }
        // Keeps the rule that a Files answer holds at least one address; resolve takes the first
        // one without checking.
        if (urls.isEmpty()) {
            throw DownloadError(QStringLiteral("dl.fetch.empty"));
        }
        return DownloadAnswer::files(std::move(urls), webAddress(answer.value(u"audio")));
    }
    if (status == u"languages") {
        QStringList codes;
        const QJsonValue items = answer.value(u"languages");
        if (items.isArray()) {
            const QJsonArray array = items.toArray();
            const bool allObjects
                = std::all_of(array.begin(), array.end(), [](const QJsonValue &item) { return item.isObject(); });
            // The same all-or-nothing rule as for the picker, but an empty result is no error
            // here: fetch turns it into dl.no_subtitles.
            if (allObjects) {
                for (const QJsonValue &item : array) {
                    const QJsonValue code = item.toObject().value(u"code");
                    if (code.isString()) {
                        codes.append(code.toString());
                    }
                }
            }
        }
        return DownloadAnswer::languages(std::move(codes));
    }
    // Reached by "error" and by any status not handled above, including a missing one.
    throw parseError(answer);
}

// An entry is either a bare address, which gets an empty title, or an object with "url" and an
// optional "title". No value means the entry has no usable web address, and list leaves it out.
std::optional<DownloadClient::ListEntry> DownloadClient::parseListEntry(const QJsonValue &value)
{
    if (value.isString()) {
        if (auto url = webAddress(value)) {
            return ListEntry { *url, QString() };
        }
        return std::nullopt;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (auto url = webAddress(object.value(u"url"))) {
            return ListEntry { *url, stringMember(object, u"title") };
        }
    }
    return std::nullopt;
}

// Takes one of three routes: subtitles and transcripts may need two requests, a thumbnail needs
// none, and the rest post a media request that is repeated at most once. The proxy flag affects
// the media request alone.
DownloadAnswer DownloadClient::fetch(
    const QUrl &link, DownloadKind kind, bool alwaysProxy, const CancellationToken &cancel) const
{
    const QString language = L10n::languageCode();
    switch (kind) {
    case DownloadKind::subtitles:
    case DownloadKind::transcript: {
        QJsonObject body { { QStringLiteral("url"), linkText(link) },
            { QStringLiteral("track"), trackObject(language) } };
        // Sent without a language at first. The service may hand back the file at once, which is
        // returned as it is, or list the languages it offers.
        const DownloadAnswer first = parseAnswer(post(QStringLiteral("subtitle"), body, cancel));
        const auto *offered = first.asLanguages();
        if (!offered) {
            return first;
        }
        if (offered->codes.isEmpty()) {
            throw DownloadError(QStringLiteral("dl.no_subtitles"));
        }
        body.insert(QStringLiteral("lang"), chooseLanguage(offered->codes, language));
        body.insert(
            QStringLiteral("format"), kind == DownloadKind::subtitles ? QStringLiteral("srt") : QStringLiteral("txt"));
        // The same body goes out again, now with language and format. Should languages come back
        // once more, they are returned as they are, and run and resolve report dl.no_subtitles.
        return parseAnswer(post(QStringLiteral("subtitle"), body, cancel));
    }
    case DownloadKind::thumbnail: {
        const auto id = LinkTools::youTubeID(link);
        if (!id) {
            throw DownloadError(QStringLiteral("dl.service.unsupported"));
        }
        return DownloadAnswer::file(
            QUrl(QString(m_thumbnailBase + u"/vi/" + *id + u"/maxresdefault.jpg")), QString(*id + u"-thumbnail.jpg"));
    }
    case DownloadKind::video:
    case DownloadKind::videoMax:
    case DownloadKind::audioMP3:
    case DownloadKind::audioOriginal:
        break;
    }

    // Compiled once and shared by later calls. It accepts the code with either prefix, "dl" or
    // "error.api", and nothing before or after it.
    static const QRegularExpression noMatchingFormat = [] {
        QRegularExpression expression(QStringLiteral("^(dl|error\\.api)\\.youtube\\.no_matching_format$"));
        expression.optimize();
        return expression;
    }();
    QJsonObject body = requestBody(link, kind, language, alwaysProxy);
    QJsonObject answer = post(QString(), body, cancel);
    // An "error" member that is missing or no object reads as an empty object, so the code is then
    // undefined and the test below fails quietly.
    const QJsonValue code = answer.value(u"error").toObject().value(u"code");
    if (stringMember(answer, u"status") == u"error" && code.isString()
        && noMatchingFormat.match(code.toString()).hasMatch()) {
        // Switches to a codec not tried yet: h264 becomes av1, and the vp9 of videoMax becomes
        // h264. There is no loop, so a second refusal goes to parseAnswer and is thrown from
        // there.
        const QString codec = stringMember(body, u"youtubeVideoCodec");
        body.insert(
            QStringLiteral("youtubeVideoCodec"), codec == u"h264" ? QStringLiteral("av1") : QStringLiteral("h264"));
        answer = post(QString(), body, cancel);
    }
    return parseAnswer(answer);
}

DownloadClient::Playlist DownloadClient::list(const QUrl &link, const CancellationToken &cancel) const
{
    const QJsonObject body { { QStringLiteral("url"), linkText(link) },
        { QStringLiteral("track"), trackObject(L10n::languageCode()) } };
    const QJsonObject answer = post(QStringLiteral("list"), body, cancel);
    const QString status = stringMember(answer, u"status");
    // A reported error keeps the service's own code and context; any other unexpected status
    // counts as an empty list.
    if (status == u"error") {
        throw parseError(answer);
    }
    if (status != u"list") {
        throw DownloadError(QStringLiteral("dl.list_empty"));
    }
    Playlist playlist;
    playlist.title = stringMember(answer, u"title");
    const QJsonValue entries = answer.value(u"entries");
    if (entries.isArray()) {
        for (const QJsonValue &value : entries.toArray()) {
            // Unusable entries are dropped one by one, so a list with one bad entry still yields
            // the others.
            if (auto entry = parseListEntry(value)) {
                playlist.entries.append(std::move(*entry));
            }
        }
    }
    if (playlist.entries.isEmpty()) {
        throw DownloadError(QStringLiteral("dl.list_empty"));
    }
    return playlist;
}

// Finds the one address to download for a link, asking again while the service is busy. Other
// errors leave at once, and so does a busy error once the retries are used up.
DownloadClient::Resolved DownloadClient::resolve(
    const QUrl &link, const QString &kindText, const CancellationToken &cancel) const
{
    // Text that names no known kind is treated as video instead of failing.
    const DownloadKind kind = DownloadKind::fromRaw(kindText).value_or(DownloadKind::video);
    for (int retries = 0;; ++retries) {
        try {
            const DownloadAnswer answer = fetch(link, kind, false, cancel);
            if (const auto *file = answer.asFile()) {
                return { file->url, file->name };
            }
            if (const auto *files = answer.asFiles()) {
                // Just the first of several files is used, and without a name, since a Files
                // answer carries none.
                return { files->urls.first(), std::nullopt };
            }
            throw DownloadError(QStringLiteral("dl.no_subtitles"));
        } catch (const DownloadError &error) {
            const bool busy = error.code() == u"dl.busy" || error.code().endsWith(u"capacity");
            // The first call is not a retry: with busyRetries at 3, the fourth busy answer in a
            // row is thrown.
            if (!busy || retries >= busyRetries) {
                throw;
            }
        }
        cancel.wait(m_timing.busyRetryDelay);
    }
}

// The order of the steps matters: write to the scratch file, check for write errors, then the
// status, then the size, and only then choose a name and place the file. A failure before the last
// step thus leaves nothing under the final name.
QUrl DownloadClient::download(const QUrl &fileUrl,
    const QUrl &folder,
    const std::optional<QString> &proposedName,
    const QString &fallbackBaseName,
    const Progress &progress,
    const CancellationToken &cancel) const
{
    const QString folderPath = folder.toLocalFile();
    const QString folderName = QFileInfo(folderPath).fileName();
    // Held until the file has its name: a run clearing what killed runs left
    // in the folder leaves it alone.
    std::optional<foundation::ScratchFile> scratch;
    try {
        // The scratch file lies in the target folder itself, so giving it its final name stays
        // within one volume.
        scratch.emplace(QDir(folderPath).filePath(QStringLiteral("download")));
    } catch (const std::system_error &) {
        throw ActionError::cannotWriteFolder(folderName);
    }
    // Declared after the scratch file and therefore destroyed before it. It borrows the
    // descriptor: DontCloseHandle leaves closing to the scratch file's owner.
    QFile out;
    // Chunks arrive in sizes fit for writing; a second buffer would only copy them.
    if (!out.open(scratch->fd(), QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        throw ActionError::cannotWriteFolder(folderName);
    }

    net::HttpRequest request(fileUrl);
    request.timeout = std::chrono::duration_cast<std::chrono::seconds>(m_timing.fileTimeout);
    if (request.timeout->count() < 1) {
        request.timeout = std::chrono::seconds(1);
    }
    request.setHeader("User-Agent", DownloadConfig::userAgent().toUtf8());

    // Stays -1 until a response arrives. Without a positive length no fractions are reported, just
    // the final 1.0.
    qint64 expected = -1;
    qint64 received = 0;
    // Progress goes out in steps of a thousandth, not once per chunk.
    double reported = 0;
    // Tells a failed write apart from a network failure, since the receiver can do no more than
    // return false to stop.
    bool writeFailed = false;
    net::HttpReceiver receiver;
    receiver.onResponse = [&](const net::HttpResponse &response) {
        expected = response.expectedContentLength;
        // The body of a refused request is never saved.
        return response.isSuccess();
    };
    receiver.onData = [&](QByteArrayView chunk) {
        if (out.write(chunk.data(), chunk.size()) != chunk.size()) {
            writeFailed = true;
            return false;
        }
        received += chunk.size();
        if (progress && expected > 0) {
            // Capped at 1 in case more bytes arrive than were announced. With 10,000,000 bytes
            // expected, a report goes out after at least 10,000 more bytes.
            const double fraction = std::min(1.0, double(received) / double(expected));
            if (fraction - reported >= 0.001) {
                reported = fraction;
                progress(fraction);
            }
        }
        return true;
    };

    net::HttpResponse response;
    try {
        response = m_session->send(request, receiver, cancel);
    } catch (const HttpError &error) {
        if (error.isCancellation()) {
            // Cancelling here throws CancelledError, while post throws ActionError::cancelled, so
            // callers of both steps must expect either.
            throw foundation::CancelledError();
        }
        // In the interface's words: the network library speaks English only.
        throw DownloadError::ofTransfer(error);
    }
    // Checked before the status and size, so that a full disk is reported as a folder that cannot
    // be written and not as an empty download.
    if (writeFailed || !out.flush()) {
        throw ActionError::cannotWriteFolder(folderName);
    }
    out.close();

    // A refused request leaves the scratch file empty, so the status must be reported before the
    // size is tested, or the refusal would appear as dl.empty.
    if (!response.isSuccess()) {
        throw DownloadError::ofStatus(response.status);
    }
    if (QFileInfo(scratch->path()).size() <= 0) {
        throw DownloadError(QStringLiteral("dl.empty"));
    }

    const std::optional<QString> suggested = response.suggestedFileName();
    // The proposed name wins over the one suggested by the server. If safeFileName accepts nothing
    // of the chosen one, the fallback base name is used.
    const QString wanted = proposedName ? *proposedName : suggested.value_or(QString());
    const QString name = safeFileName(wanted).value_or(fallbackBaseName);
    NameParts parts = splitName(name);
    // The extension is sought in order: the chosen name, the reply's MIME type, the server's
    // suggested name, then "bin". For "example-com-01" with a type that maps to "jpg", the file
    // becomes example-com-01.jpg.
    if (parts.extension.isEmpty()) {
        if (auto fromType = mimeTypeExtension(response.mimeType())) {
            parts.extension = *fromType;
        } else {
            const QString suggestedExtension
                = suggested ? splitName(safeFileName(*suggested).value_or(QString())).extension : QString();
            parts.extension = suggestedExtension.isEmpty() ? QStringLiteral("bin") : suggestedExtension;
        }
    }
    if (parts.base.isEmpty()) {
        parts.base = fallbackBaseName;
    }

    // The whole file takes its name in one step, never replacing anything.
    const QUrl target = actions::placeUnique(scratch->path(), folder, parts.base, parts.extension);
    // Sent after the file is in place, so a report of 1.0 also reaches callers whose download had
    // no known length.
    if (progress) {
        progress(1.0);
    }
    return target;
}

} // namespace ostrel::downloads
