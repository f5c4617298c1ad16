/*
 * Exercises a download client from its static helpers up to whole transfers. The parsing tests
 * call the helpers directly, while the others drive a client against loopback servers that play
 * scripted replies, then check both the result and the requests that arrived. Failures are
 * compared by their code through one helper, and cancellation tests run the call on a second
 * thread so it can be interrupted mid-flight. Clients get short timings by default; tests that
 * must stop for another reason than a timeout raise the one that would interfere. Scripted answers
 * are replaced between steps within a test, so the order of those steps matters.
 */
#include "downloads/downloadclient.h"

#include "actions/actionerror.h"
#include "foundation/cancellation.h"
#include "localisation/l10n.h"
#include "net/httperror.h"
#include "net/httpsession.h"
#include "support/languagescope.h"
#include "support/fakemediaservice.h"
#include "support/testsupport.h"

#include <QDir>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <future>

using namespace std::chrono_literals;
using ostrel::actions::ActionError;
using ostrel::downloads::DownloadAnswer;
using ostrel::downloads::DownloadClient;
using ostrel::downloads::DownloadError;
using ostrel::downloads::DownloadKind;
using ostrel::foundation::CancellationSource;
using ostrel::foundation::CancellationToken;
using ostrel::localisation::L10n;
using ostrel::test::FakeMediaService;
using ostrel::test::LoopbackServer;
using ostrel::test::LanguageScope;

namespace {

// Nothing is fetched from this address. It only has to reappear at the front of the link that a
// thumbnail fetch builds.
const QString thumbnails = u"https://thumbs.example"_qs;

std::shared_ptr<const ostrel::net::HttpSession> session()
{
    // A function-local static is built once, on first use, so the tests in this process share one
    // session while each still makes its own client.
    static const auto shared = std::make_shared<const ostrel::net::HttpSession>();
    return shared;
}

// Short timeouts let a stalled server fail a test in about a second, and the zero retry delay lets
// the busy loop run through its thirteen requests without pausing. Tests that wait for a
// cancellation take this as a base and lengthen the limit that could otherwise end the call first.
DownloadClient::Timing quick()
{
    DownloadClient::Timing timing;
    timing.requestTimeout = 1s;
    timing.fileTimeout = 1s;
    timing.busyRetryDelay = 0ms;
    return timing;
}

// An address on loopback where nothing listens.
QUrl deadBase()
{
    // The return value is built before the server is destroyed, so the address is one that was in
    // use a moment ago and is closed by the time the caller gets it.
    const LoopbackServer gone;
    return gone.url(u"/api/"_qs);
}

// Runs the call and hands back the code of the DownloadError it throws. Any other exception type
// passes through and fails the test by itself. When nothing is thrown, a non-fatal failure is
// recorded and a null string returned, so the caller's comparison still runs and shows which code
// was expected.
QString codeOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DownloadError &error) {
        return error.code();
    }
    ADD_FAILURE() << "no DownloadError";
    return {};
}

// Builds the service's answer for a single file. Without a name the key is left out altogether,
// which is a different case from an empty or wrongly typed name.
QJsonObject file(const QString &url, const std::optional<QString> &name = std::nullopt)
{
    QJsonObject answer { { u"status"_qs, u"tunnel"_qs }, { u"url"_qs, url } };
    if (name) {
        answer.insert(u"filename"_qs, *name);
    }
    return answer;
}

// ---- Request bodies and answers --------------------------------------------

TEST(DownloadClientProtocol, RequestBody)
{
    // Both links carry a tracking parameter, and this one also has a time offset. That lets the
    // checks after the loop tell removed parameters from kept ones.
    const QUrl youtube(u"https://www.youtube.com/watch?v=dQw4w9WgXcQ&si=track&t=3"_qs);
    const QUrl vimeo(u"https://vimeo.com/1?utm_source=x"_qs);
    // Expected values per link and kind. The quality limit is lifted to "max" for videoMax on the
    // Vimeo link but stays at 1440 on the YouTube one. The container key is expected with h264 and
    // must be absent with vp9, so the last column tests presence and not a value.
    const struct {
        QUrl link;
        DownloadKind kind;
        const char16_t *mode;
        const char16_t *quality;
        const char16_t *audioFormat;
        const char16_t *codec;
        bool container;
    } cases[] = {
        { youtube, DownloadKind::video, u"auto", u"1440", u"mp3", u"h264", true },
        { youtube, DownloadKind::videoMax, u"auto", u"1440", u"mp3", u"vp9", false },
        { vimeo, DownloadKind::video, u"auto", u"1440", u"mp3", u"h264", true },
        { vimeo, DownloadKind::videoMax, u"auto", u"max", u"mp3", u"vp9", false },
        { vimeo, DownloadKind::audioMP3, u"audio", u"1440", u"mp3", u"h264", true },
        { youtube, DownloadKind::audioOriginal, u"audio", u"1440", u"best", u"h264", true },
    };
    for (const auto &c : cases) {
        const QJsonObject body = DownloadClient::requestBody(c.link, c.kind, u"ar"_qs, false);
        const QString label = c.link.host() + u' ' + c.kind.rawValue();
        EXPECT_EQ(body[u"downloadMode"].toString(), QString::fromUtf16(c.mode)) << qPrintable(label);
        EXPECT_EQ(body[u"videoQuality"].toString(), QString::fromUtf16(c.quality)) << qPrintable(label);
        EXPECT_EQ(body[u"audioFormat"].toString(), QString::fromUtf16(c.audioFormat)) << qPrintable(label);
        EXPECT_EQ(body[u"youtubeVideoCodec"].toString(), QString::fromUtf16(c.codec)) << qPrintable(label);
        EXPECT_EQ(body.contains(u"youtubeVideoContainer"), c.container) << qPrintable(label);
        // From here on the values are the same for every row, whatever the link or kind.
        EXPECT_EQ(body[u"filenameStyle"].toString(), u"pretty"_qs);
        EXPECT_EQ(body[u"audioBitrate"].toString(), u"320"_qs);
        EXPECT_EQ(body[u"youtubeBetterAudio"], QJsonValue(true));
        // The whole object is compared, so an additional key inside "track" would fail here too.
        // The language is the one passed to requestBody, not the app's current one.
        EXPECT_EQ(body[u"track"].toObject(),
                  (QJsonObject { { u"source"_qs, u"mac-app"_qs }, { u"lang"_qs, u"ar"_qs } }));
        // With the flag off the key must be missing, not present as false. The last check of this
        // test covers the flag switched on.
        EXPECT_FALSE(body.contains(u"alwaysProxy"));
    }
    // "si" is removed while "v" and "t" stay in their order.
    EXPECT_EQ(DownloadClient::requestBody(youtube, DownloadKind::video, u"en"_qs, false)[u"url"].toString(),
              u"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=3"_qs);
    // The tracking parameter was the sole one here, so the question mark has to go with it.
    EXPECT_EQ(DownloadClient::requestBody(vimeo, DownloadKind::video, u"en"_qs, false)[u"url"].toString(),
              u"https://vimeo.com/1"_qs);
    EXPECT_EQ(DownloadClient::requestBody(vimeo, DownloadKind::video, u"en"_qs, true)[u"alwaysProxy"],
              QJsonValue(true));
}

TEST(DownloadClientProtocol, ParseAnswer)
{
    const QUrl a(u"https://cdn.example/a.mp4"_qs);
    const QUrl b(u"https://cdn.example/b.jpg"_qs);
    // A redirect and a tunnel lead to the same kind of answer; the consumer does not learn which
    // one it was.
    EXPECT_EQ(DownloadClient::parseAnswer(file(a.toString(), u"Clip.mp4"_qs)), DownloadAnswer::file(a, u"Clip.mp4"_qs));
    EXPECT_EQ(DownloadClient::parseAnswer({ { u"status"_qs, u"redirect"_qs }, { u"url"_qs, a.toString() } }),
              DownloadAnswer::file(a));
    // A filename of the wrong type counts as no filename. It does not make the answer invalid,
    // since the address is still usable.
    EXPECT_EQ(DownloadClient::parseAnswer({ { u"status"_qs, u"tunnel"_qs },
                                            { u"url"_qs, a.toString() },
                                            { u"filename"_qs, 5 } }),
              DownloadAnswer::file(a));
    // Of the four picker items, the one without an address and the one with a file: address are
    // skipped, leaving a and b in their original order. The separate audio link travels beside the
    // list and is not appended to it.
    EXPECT_EQ(DownloadClient::parseAnswer(
                  { { u"status"_qs, u"picker"_qs },
                    { u"picker"_qs,
                      QJsonArray { QJsonObject { { u"url"_qs, a.toString() } },
                                   QJsonObject { { u"type"_qs, u"photo"_qs } },
                                   QJsonObject { { u"url"_qs, u"file:///etc/passwd"_qs } },
                                   QJsonObject { { u"url"_qs, b.toString() } } } },
                    { u"audio"_qs, u"https://cdn.example/c.mp3"_qs } }),
              DownloadAnswer::files({ a, b }, QUrl(u"https://cdn.example/c.mp3"_qs)));
    // The object without a code is dropped, so three items give two languages.
    EXPECT_EQ(DownloadClient::parseAnswer(
                  { { u"status"_qs, u"languages"_qs },
                    { u"languages"_qs,
                      QJsonArray { QJsonObject { { u"code"_qs, u"en"_qs } }, QJsonObject {},
                                   QJsonObject { { u"code"_qs, u"fr"_qs } } } } }),
              DownloadAnswer::languages({ u"en"_qs, u"fr"_qs }));
    // A missing list parses as an empty one instead of throwing. It is fetch that turns an empty
    // choice into dl.no_subtitles.
    EXPECT_EQ(DownloadClient::parseAnswer({ { u"status"_qs, u"languages"_qs } }), DownloadAnswer::languages({}));

    // The codes separate three situations: a file status without a usable web address gives
    // dl.unknown_response, a picker with nothing usable gives dl.fetch.empty, and an unknown or
    // absent status, or an error without a textual code, gives dl.generic. A textual error code
    // from the service is passed on unchanged.
    const struct {
        QJsonObject answer;
        const char16_t *code;
    } failures[] = {
        { { { u"status"_qs, u"tunnel"_qs } }, u"dl.unknown_response" },
        { file(u"not a url"_qs), u"dl.unknown_response" },
        // Only web addresses are fetched: a service never points at local files.
        { file(u"file:///home/user/.ssh/id_rsa"_qs), u"dl.unknown_response" },
        { file(u"ftp://cdn.example/a"_qs), u"dl.unknown_response" },
        { { { u"status"_qs, u"picker"_qs }, { u"picker"_qs, QJsonArray { QJsonObject { { u"x"_qs, 1 } } } } },
          u"dl.fetch.empty" },
        // An array holding anything but objects counts as missing.
        { { { u"status"_qs, u"picker"_qs },
            { u"picker"_qs, QJsonArray { QJsonObject { { u"url"_qs, a.toString() } }, u"x"_qs } } },
          u"dl.fetch.empty" },
        { { { u"status"_qs, u"error"_qs } }, u"dl.generic" },
        { { { u"status"_qs, u"error"_qs }, { u"error"_qs, QJsonObject { { u"code"_qs, 3 } } } }, u"dl.generic" },
        { FakeMediaService::error(u"error.api.fetch.rate"_qs), u"error.api.fetch.rate" },
        { { { u"status"_qs, u"surprise"_qs } }, u"dl.generic" },
        { {}, u"dl.generic" },
    };
    for (const auto &f : failures) {
        EXPECT_EQ(codeOf([&] { DownloadClient::parseAnswer(f.answer); }), QString::fromUtf16(f.code));
    }
}

TEST(DownloadClientProtocol, ParseErrorContext)
{
    // The context mixes text, a whole number and fractions because its values are turned into
    // strings: 30 must become "30" with no decimals, and 0.1 must not pick up rounding digits.
    const QJsonObject answer { { u"status"_qs, u"error"_qs },
                               { u"error"_qs,
                                 QJsonObject { { u"code"_qs, u"error.api.rate_exceeded"_qs },
                                               { u"context"_qs,
                                                 QJsonObject { { u"limit"_qs, 12.5 },
                                                               { u"service"_qs, u"youtube"_qs },
                                                               { u"count"_qs, 30 },
                                                               { u"ratio"_qs, 0.1 } } } } } };
    const DownloadError error = DownloadClient::parseError(answer);
    EXPECT_EQ(error, DownloadError(u"error.api.rate_exceeded"_qs,
                                   { { u"limit"_qs, u"12.5"_qs }, { u"service"_qs, u"youtube"_qs },
                                     { u"count"_qs, u"30"_qs }, { u"ratio"_qs, u"0.1"_qs } }));
    // Message texts depend on the current app language, so it is pinned to English before the
    // first message() call. The comparison of codes and context above does not need this.
    LanguageScope english(L10n::Language::en);
    EXPECT_EQ(DownloadError(u"dl.generic"_qs).message(), u"Something went wrong. Please try again shortly."_qs);
    // The context still holds "12.5", while the message shows 12. The fraction is dropped when the
    // text is filled in, not when the answer is parsed.
    EXPECT_EQ(error.message(), u"You are downloading too fast. Wait 12 s, then try again."_qs);
}

// ---- Sending with failover -------------------------------------------------

TEST(DownloadClientPost, NoBaseSendsNothing)
{
    // With an empty list of bases there is nowhere to send to, and the caller sees the same code
    // as for servers that cannot be reached.
    DownloadClient client(session(), {}, thumbnails, quick());
    EXPECT_EQ(codeOf([&] { client.post(QString(), {}, {}); }), u"dl.unreachable"_qs);
}

TEST(DownloadClientPost, ServerErrorFailsOverAndPromotes)
{
    FakeMediaService primary;
    FakeMediaService fallback;
    // The 502 comes with a well-formed JSON body on purpose. That body must be ignored as long as
    // another base remains to be asked.
    primary.answer(QString(), { { u"from"_qs, u"primary"_qs } }, 502);
    fallback.answer(QString(), { { u"from"_qs, u"fallback"_qs } });
    DownloadClient client(session(), { primary.base(), fallback.base() }, thumbnails, quick());

    EXPECT_EQ(client.post(QString(), { { u"n"_qs, 1 } }, {})[u"from"].toString(), u"fallback"_qs);
    // Promotion swaps the order inside the client, and the new order lasts beyond this call. The
    // base that failed moves back but stays in the list as the next fallback.
    EXPECT_EQ(client.bases(), (QList<QUrl> { fallback.base(), primary.base() }));
    EXPECT_EQ(client.post(QString(), { { u"n"_qs, 2 } }, {})[u"from"].toString(), u"fallback"_qs);
    // Two posts were made, yet the primary saw one body: the second post started at the promoted
    // base.
    EXPECT_EQ(primary.bodies(QString()).size(), 1); // not asked again while the fallback answers

    // The fallback fails and the primary answers again: the primary is first again.
    fallback.answer(QString(), { { u"from"_qs, u"fallback"_qs } }, 500);
    primary.answer(QString(), { { u"from"_qs, u"primary"_qs } });
    // The client now starts at the fallback, gets the 500 and moves on to the primary. This shows
    // that promotion works in both directions and is not tied to the order given to the
    // constructor.
    EXPECT_EQ(client.post(QString(), {}, {})[u"from"].toString(), u"primary"_qs);
    EXPECT_EQ(client.bases(), (QList<QUrl> { primary.base(), fallback.base() }));

    // Headers and the body of what was sent.
    const LoopbackServer::Request request = primary.server().requests().last();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.header("Content-Type").value_or(QByteArray()), QByteArray("application/json"));
    EXPECT_EQ(request.header("Accept").value_or(QByteArray()), QByteArray("application/json"));
    // Just the prefix is fixed, which keeps the test independent of the version that follows it.
    EXPECT_TRUE(request.header("User-Agent").value_or(QByteArray()).startsWith("OstrelTools-Linux/"));
    // The first body the fallback received is the one the primary had failed on, so failover
    // resends the same content.
    EXPECT_EQ(fallback.bodies(QString()).first(), (QJsonObject { { u"n"_qs, 1 } }));
}

TEST(DownloadClientPost, AnswersThatEndTheRequest)
{
    // In each row the primary's reply settles the request, although a working fallback stands
    // ready. Replies that are not a JSON object, such as "[1,2]" or an empty body, become
    // dl.unknown_response. JSON errors sent with 503 or 400 are returned to the caller as ordinary
    // answers.
    const struct {
        const char *name;
        LoopbackServer::Reply primaryReply;
        int primaryCount;
        int fallbackCount;
        const char16_t *code; // empty: the answer is returned
        bool promotedFallback;
    } cases[] = {
        // 503 is read, not failed over; a page that is no JSON is no answer.
        { "busyPage", LoopbackServer::Reply("<html>busy</html>", 503), 1, 0, u"dl.unknown_response", false },
        { "busyJson", FakeMediaService::json(FakeMediaService::error(u"error.api.capacity"_qs), 503), 1, 0, u"",
          false },
        { "badRequest", FakeMediaService::json(FakeMediaService::error(u"error.api.link.invalid"_qs), 400), 1, 0,
          u"", false },
        { "array", LoopbackServer::Reply("[1,2]"), 1, 0, u"dl.unknown_response", false },
        { "empty", LoopbackServer::Reply(""), 1, 0, u"dl.unknown_response", false },
    };
    for (const auto &c : cases) {
        FakeMediaService primary;
        FakeMediaService fallback;
        // The reply is served on the raw server instead of through answer(), because some rows
        // need bytes that are not JSON at all.
        primary.server().serve("/api/", c.primaryReply);
        fallback.answer(QString(), { { u"from"_qs, u"fallback"_qs } });
        DownloadClient ordered(session(), { primary.base(), fallback.base() }, thumbnails, quick());
        // The first character of an empty UTF-16 literal is its terminating zero, so this picks
        // the rows that expect an error code.
        if (*c.code) {
            EXPECT_EQ(codeOf([&] { ordered.post(QString(), {}, {}); }), QString::fromUtf16(c.code)) << c.name;
        } else {
            const QJsonObject answer = ordered.post(QString(), {}, {});
            // post does not throw for a service error. It returns the object, and turning it into
            // a DownloadError is left to parseAnswer.
            EXPECT_EQ(answer[u"status"].toString(), u"error"_qs) << c.name;
        }
        EXPECT_EQ(primary.server().requestCount("/api/"), c.primaryCount) << c.name;
        EXPECT_EQ(fallback.server().requestCount("/api/"), c.fallbackCount) << c.name;
        // An answer from the first base leaves the order alone, even if that answer carries a 4xx
        // or 503 status.
        EXPECT_EQ(ordered.bases().first(), primary.base()) << c.name;
    }
}

// A 5xx moves the request on only while another base is left. The 500 from the last base is read
// as an answer, so the service's own code reaches the caller and is not hidden behind
// dl.unreachable.
TEST(DownloadClientPost, LastBaseServerErrorIsRead)
{
    FakeMediaService primary;
    FakeMediaService fallback;
    primary.answer(QString(), {}, 502);
    fallback.answer(QString(), FakeMediaService::error(u"error.api.fetch.critical.core"_qs), 500);
    DownloadClient client(session(), { primary.base(), fallback.base() }, thumbnails, quick());
    EXPECT_EQ(codeOf([&] { DownloadClient::parseAnswer(client.post(QString(), {}, {})); }),
              u"error.api.fetch.critical.core"_qs);
    // Having given the answer that was used, the fallback is promoted, although its status was
    // 500.
    EXPECT_EQ(client.bases().first(), fallback.base());
}

TEST(DownloadClientPost, UnreachableAndTimedOut)
{
    // A base that sends its head and then nothing times out.
    FakeMediaService stalled;
    LoopbackServer::Reply held("{}");
    // Zero means that no body byte is sent. The connection is open and the client waits, which is
    // a different failure from a refused connection.
    held.holdAfter = 0;
    stalled.server().serve("/api/", held);
    FakeMediaService stalledToo;
    stalledToo.server().serve("/api/", held);

    // Had the first timeout ended the request, the first row would report dl.timed_out;
    // dl.unreachable shows that the dead base was tried as well. The second row waits through two
    // timeouts of one second each.
    const struct {
        const char *name;
        QList<QUrl> bases;
        const char16_t *code;
    } cases[] = {
        { "timeoutThenUnreachable", { stalled.base(), deadBase() }, u"dl.unreachable" },
        { "bothTimeOut", { stalled.base(), stalledToo.base() }, u"dl.timed_out" },
    };
    for (const auto &c : cases) {
        DownloadClient client(session(), c.bases, thumbnails, quick());
        EXPECT_EQ(codeOf([&] { client.post(QString(), {}, {}); }), QString::fromUtf16(c.code)) << c.name;
        // No base answered, so none may be promoted and the order has to be exactly the one passed
        // in.
        EXPECT_EQ(client.bases(), c.bases) << c.name;
    }
    stalled.server().releaseHeld();
    stalledToo.server().releaseHeld();
}

TEST(DownloadClientPost, CancelledRequestIsACancellation)
{
    FakeMediaService stalled;
    LoopbackServer::Reply held("{}");
    held.holdAfter = 0;
    stalled.server().serve("/api/", held);
    DownloadClient::Timing timing = quick();
    // Far longer than the test should take, so that the cancellation ends the request and not a
    // timeout with its own code.
    timing.requestTimeout = 100s;
    DownloadClient client(session(), { stalled.base() }, thumbnails, timing);
    CancellationSource source;
    // The future is declared after everything the lambda refers to. Its destructor waits for the
    // task, so on an early return the call ends before those objects are destroyed.
    auto call = std::async(std::launch::async, [&] { client.post(QString(), {}, source.token()); });
    // Cancelling waits until the server holds the reply. Otherwise the token could be cancelled
    // before the request was sent, and an interrupted request would not be tested.
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return stalled.server().heldCount() == 1; }));
    source.cancel();
    try {
        call.get();
        ADD_FAILURE() << "no error";
    } catch (const ActionError &error) {
        // post reports the cancellation as an ActionError, whereas the download test further down
        // expects a CancelledError to come out as it is.
        EXPECT_EQ(error, ActionError::cancelled());
    }
    // Released after the check, because letting the reply go earlier could complete the request
    // before the cancellation takes effect.
    stalled.server().releaseHeld();
}

// ---- Operations ------------------------------------------------------------

TEST(DownloadClientFetch, SubtitleLanguageChoice)
{
    // The rows fix the order of preference: the app language, with or without a region, then
    // English in the same way, then the first language offered. With Arabic set, "fr, en-GB" gives
    // en-GB, and "de, fr" has neither and gives de. The match is not always the first item, so
    // taking the head of the list would fail.
    const struct {
        L10n::Language language;
        QStringList offered;
        const char16_t *chosen;
    } cases[] = {
        { L10n::Language::en, { u"fr"_qs, u"en-US"_qs }, u"en-US" },
        { L10n::Language::ar, { u"en"_qs, u"ar"_qs }, u"ar" },
        { L10n::Language::ar, { u"ar-EG"_qs, u"en"_qs }, u"ar-EG" },
        { L10n::Language::ar, { u"fr"_qs, u"en-GB"_qs }, u"en-GB" },
        { L10n::Language::en, { u"de"_qs, u"fr"_qs }, u"de" },
        { L10n::Language::ar, { u"de"_qs, u"fr"_qs }, u"de" },
    };
    for (const DownloadKind kind : { DownloadKind::subtitles, DownloadKind::transcript }) {
        for (const auto &c : cases) {
            // Set before the fetch, since the choice and the language reported in "track" both
            // follow the current app language.
            LanguageScope language(c.language);
            FakeMediaService service;
            // The service plays both steps of the exchange. A body without a top-level "lang" is
            // the first step and gets the list; the second one names the choice and gets the file.
            // The language nested in "track" does not count, so the first request is not mistaken
            // for the second.
            service.answer(u"subtitle"_qs, [&](const QJsonObject &body) {
                if (!body.contains(u"lang")) {
                    QJsonArray codes;
                    for (const QString &code : c.offered) {
                        codes.append(QJsonObject { { u"code"_qs, code } });
                    }
                    return FakeMediaService::json({ { u"status"_qs, u"languages"_qs }, { u"languages"_qs, codes } });
                }
                return FakeMediaService::json(file(service.server().url(u"/subs"_qs).toString()));
            });
            DownloadClient client(session(), { service.base() }, thumbnails, quick());
            const QUrl link(u"https://youtu.be/dQw4w9WgXcQ?si=abc"_qs);
            // The proxy flag is passed as true here, yet subtitle requests are expected to go out
            // without alwaysProxy.
            const DownloadAnswer answer = client.fetch(link, kind, true, {});
            ASSERT_NE(answer.asFile(), nullptr);

            const QList<QJsonObject> bodies = service.bodies(u"subtitle"_qs);
            // A fatal check, because the lines below index both bodies.
            ASSERT_EQ(bodies.size(), 2);
            EXPECT_EQ(bodies[0][u"url"].toString(), u"https://youtu.be/dQw4w9WgXcQ"_qs);
            EXPECT_EQ(bodies[0][u"track"].toObject()[u"lang"].toString(), L10n::languageCode());
            EXPECT_FALSE(bodies[0].contains(u"alwaysProxy"));
            EXPECT_EQ(bodies[1][u"lang"].toString(), QString::fromUtf16(c.chosen));
            // The format is the one difference expected between the two kinds: timed srt for
            // subtitles and plain txt for a transcript.
            EXPECT_EQ(bodies[1][u"format"].toString(),
                      kind == DownloadKind::subtitles ? u"srt"_qs : u"txt"_qs);
        }
    }
}

TEST(DownloadClientFetch, SubtitleAnswersWithoutASecondStep)
{
    FakeMediaService service;
    DownloadClient client(session(), { service.base() }, thumbnails, quick());
    const QUrl link(u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_qs);

    service.answer(u"subtitle"_qs, { { u"status"_qs, u"languages"_qs }, { u"languages"_qs, QJsonArray() } });
    EXPECT_EQ(codeOf([&] { client.fetch(link, DownloadKind::subtitles, false, {}); }), u"dl.no_subtitles"_qs);
    // An empty offer ends the fetch after the first step; no second request with a made-up
    // language follows.
    EXPECT_EQ(service.bodies(u"subtitle"_qs).size(), 1);

    service.answer(u"subtitle"_qs, file(u"https://cdn.example/s.srt"_qs));
    EXPECT_EQ(client.fetch(link, DownloadKind::subtitles, false, {}),
              DownloadAnswer::file(QUrl(u"https://cdn.example/s.srt"_qs)));
    // The count runs on from the step above, so two means that this fetch made a single request. A
    // file sent in reply to the first step is taken as the result.
    EXPECT_EQ(service.bodies(u"subtitle"_qs).size(), 2);

    service.answer(u"subtitle"_qs, FakeMediaService::error(u"error.api.youtube.login"_qs));
    EXPECT_EQ(codeOf([&] { client.fetch(link, DownloadKind::transcript, false, {}); }),
              u"error.api.youtube.login"_qs);
}

TEST(DownloadClientFetch, Thumbnail)
{
    FakeMediaService service;
    DownloadClient client(session(), { service.base() }, thumbnails, quick());
    // The answer is put together from the video id in the link and the configured thumbnail base,
    // including a proposed file name. From youtu.be/dQw4w9WgXcQ the id goes into both the path and
    // the name.
    EXPECT_EQ(client.fetch(QUrl(u"https://youtu.be/dQw4w9WgXcQ"_qs), DownloadKind::thumbnail, false, {}),
              DownloadAnswer::file(QUrl(u"https://thumbs.example/vi/dQw4w9WgXcQ/maxresdefault.jpg"_qs),
                                   u"dQw4w9WgXcQ-thumbnail.jpg"_qs));
    EXPECT_EQ(codeOf([&] { client.fetch(QUrl(u"https://vimeo.com/1"_qs), DownloadKind::thumbnail, false, {}); }),
              u"dl.service.unsupported"_qs);
    // Covers both calls above: neither the built link nor the unsupported one may cost a request
    // to the service.
    EXPECT_TRUE(service.server().requests().isEmpty());
}

TEST(DownloadClientFetch, CodecFallbackOnce)
{
    // A format error leads to one more request with another codec: h264 is followed by av1, and
    // vp9 by h264. The audio row also sends h264 at first, hence av1. Codes are compared whole, so
    // an added ".x" or the "error.gateway" prefix causes no retry.
    const struct {
        DownloadKind kind;
        const char16_t *failCode;
        const char16_t *retried; // empty: no second request
    } cases[] = {
        { DownloadKind::video, u"error.api.youtube.no_matching_format", u"av1" },
        { DownloadKind::videoMax, u"error.api.youtube.no_matching_format", u"h264" },
        { DownloadKind::audioMP3, u"dl.youtube.no_matching_format", u"av1" },
        { DownloadKind::video, u"error.api.youtube.no_matching_format.x", u"" },
        { DownloadKind::video, u"error.gateway.youtube.no_matching_format", u"" },
    };
    for (const auto &c : cases) {
        FakeMediaService service;
        // The service keeps failing with the same code, so a client that retried more than once
        // would show up as a third body.
        service.answer(QString(), FakeMediaService::error(QString::fromUtf16(c.failCode)));
        DownloadClient client(session(), { service.base() }, thumbnails, quick());
        const QUrl link(u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_qs);
        EXPECT_EQ(codeOf([&] { client.fetch(link, c.kind, false, {}); }), QString::fromUtf16(c.failCode));
        const QList<QJsonObject> bodies = service.bodies(QString());
        const QString retried = QString::fromUtf16(c.retried);
        ASSERT_EQ(bodies.size(), retried.isEmpty() ? 1 : 2) << qPrintable(c.kind.rawValue());
        if (!retried.isEmpty()) {
            EXPECT_EQ(bodies[1][u"youtubeVideoCodec"].toString(), retried);
            // With the codec taken out of both bodies the rest must be identical. For videoMax
            // this also means that the container key, absent from the first request, is not added
            // when the codec becomes h264.
            QJsonObject first = bodies[0];
            QJsonObject second = bodies[1];
            first.remove(u"youtubeVideoCodec"_qs);
            second.remove(u"youtubeVideoCodec"_qs);
            EXPECT_EQ(first, second);
        }
    }

    // The retry's answer is the result.
    FakeMediaService service;
    // The first request asks for h264 and fails, and the retry with av1 succeeds, so the file can
    // only come from the second request.
    service.answer(QString(), [](const QJsonObject &body) {
        return FakeMediaService::json(body[u"youtubeVideoCodec"].toString() == u"av1"
                                          ? file(u"https://cdn.example/v.mp4"_qs)
                                          : FakeMediaService::error(u"error.api.youtube.no_matching_format"_qs));
    });
    DownloadClient client(session(), { service.base() }, thumbnails, quick());
    EXPECT_EQ(client.fetch(QUrl(u"https://youtu.be/dQw4w9WgXcQ"_qs), DownloadKind::video, true, {}),
              DownloadAnswer::file(QUrl(u"https://cdn.example/v.mp4"_qs)));
    // The last body is the retry, which shows that the proxy flag is carried over to it.
    EXPECT_EQ(service.bodies(QString()).last()[u"alwaysProxy"], QJsonValue(true));
}

TEST(DownloadClientList, Entries)
{
    FakeMediaService service;
    DownloadClient client(session(), { service.base() }, thumbnails, quick());
    const QUrl link(u"https://www.youtube.com/playlist?list=PL1"_qs);

    // Entries may be plain strings or objects. Of these six, the text that is no link, the object
    // without an address and the number are dropped. The numeric title costs that entry its title
    // but not its place, so three entries remain in order.
    service.answer(u"list"_qs,
                   { { u"status"_qs, u"list"_qs },
                     { u"title"_qs, u"Mix"_qs },
                     { u"entries"_qs,
                       QJsonArray { u"https://youtu.be/aaaaaaaaaaa"_qs,
                                    u"not a link"_qs,
                                    QJsonObject { { u"url"_qs, u"https://youtu.be/bbbbbbbbbbb"_qs },
                                                  { u"title"_qs, u"Two"_qs } },
                                    QJsonObject { { u"url"_qs, u"https://youtu.be/ccccccccccc"_qs },
                                                  { u"title"_qs, 3 } },
                                    QJsonObject { { u"title"_qs, u"no url"_qs } },
                                    7 } } });
    const DownloadClient::Playlist playlist = client.list(link, {});
    EXPECT_EQ(playlist.title, u"Mix"_qs);
    EXPECT_EQ(playlist.entries,
              (QList<DownloadClient::ListEntry> { { QUrl(u"https://youtu.be/aaaaaaaaaaa"_qs), QString() },
                                                  { QUrl(u"https://youtu.be/bbbbbbbbbbb"_qs), u"Two"_qs },
                                                  { QUrl(u"https://youtu.be/ccccccccccc"_qs), QString() } }));
    // The playlist link must arrive as it was given, with its "list" parameter intact.
    EXPECT_EQ(service.bodies(u"list"_qs).first()[u"url"].toString(), link.toString());

    // An answer of the wrong kind, such as a single file, is treated like a list without usable
    // entries. An error status keeps the service's own code.
    const struct {
        QJsonObject answer;
        const char16_t *code;
    } failures[] = {
        { { { u"status"_qs, u"list"_qs }, { u"entries"_qs, QJsonArray { u"nope"_qs } } }, u"dl.list_empty" },
        { { { u"status"_qs, u"list"_qs } }, u"dl.list_empty" },
        { file(u"https://cdn.example/a"_qs), u"dl.list_empty" },
        { FakeMediaService::error(u"error.api.fetch.fail"_qs), u"error.api.fetch.fail" },
    };
    for (const auto &f : failures) {
        service.answer(u"list"_qs, f.answer);
        EXPECT_EQ(codeOf([&] { client.list(link, {}); }), QString::fromUtf16(f.code));
    }
}

TEST(DownloadClientResolve, AnswersAndBusyRetries)
{
    FakeMediaService service;
    DownloadClient client(session(), { service.base() }, thumbnails, quick());
    const QUrl link(u"https://vimeo.com/1"_qs);

    service.answer(QString(), file(u"https://cdn.example/a.mp4"_qs, u"A.mp4"_qs));
    // An unknown kind is not an error: it is handled as plain video. The two checks below tell
    // this apart from videoMax, which has the same mode but sends no container.
    EXPECT_EQ(client.resolve(link, u"nonsense"_qs, {}),
              (DownloadClient::Resolved { QUrl(u"https://cdn.example/a.mp4"_qs), u"A.mp4"_qs }));
    EXPECT_EQ(service.bodies(QString()).last()[u"downloadMode"].toString(), u"auto"_qs);
    EXPECT_EQ(service.bodies(QString()).last()[u"youtubeVideoContainer"].toString(), u"mp4"_qs);

    service.answer(QString(),
                   { { u"status"_qs, u"picker"_qs },
                     { u"picker"_qs,
                       QJsonArray { QJsonObject { { u"url"_qs, u"https://cdn.example/1.jpg"_qs } },
                                    QJsonObject { { u"url"_qs, u"https://cdn.example/2.jpg"_qs } } } } });
    // resolve returns a single address, so a picker is reduced to its first item, and that item
    // has no name to pass on.
    EXPECT_EQ(client.resolve(link, u"audioMP3"_qs, {}),
              (DownloadClient::Resolved { QUrl(u"https://cdn.example/1.jpg"_qs), std::nullopt }));
    EXPECT_EQ(service.bodies(QString()).last()[u"downloadMode"].toString(), u"audio"_qs);

    // Busy twice, then an answer.
    int calls = 0;
    // The first call gets dl.busy, the second error.gateway.capacity and the third the file. Both
    // codes must count as busy, or the call would end before the third request.
    service.answer(QString(), [&](const QJsonObject &) {
        ++calls;
        return FakeMediaService::json(calls <= 2 ? FakeMediaService::error(calls == 1 ? u"dl.busy"_qs
                                                                                      : u"error.gateway.capacity"_qs)
                                                 : file(u"https://cdn.example/b.mp4"_qs));
    });
    EXPECT_EQ(client.resolve(link, u"video"_qs, {}).url, QUrl(u"https://cdn.example/b.mp4"_qs));
    // Read after resolve has returned, when no further request can raise the counter.
    EXPECT_EQ(calls, 3);

    // Always busy: one request and twelve more.
    const int before = service.server().requestCount("/api/");
    service.answer(QString(), FakeMediaService::error(u"dl.busy"_qs));
    EXPECT_EQ(codeOf([&] { client.resolve(link, u"video"_qs, {}); }), u"dl.busy"_qs);
    // The server has already counted the requests of the earlier steps, so the difference is
    // checked. The limit covers retries alone, and the first request comes on top of it: 12 + 1 =
    // 13.
    EXPECT_EQ(service.server().requestCount("/api/") - before, DownloadClient::busyRetries + 1);

    // Other failures end at once.
    service.answer(QString(), FakeMediaService::error(u"dl.busy.not"_qs));
    const int start = service.server().requestCount("/api/");
    // This code merely begins like a busy one. Matching by prefix would retry it, so the single
    // request shows that codes are compared whole.
    EXPECT_EQ(codeOf([&] { client.resolve(link, u"video"_qs, {}); }), u"dl.busy.not"_qs);
    EXPECT_EQ(service.server().requestCount("/api/") - start, 1);

    // Scripted for the subtitle path, which leaves the answer set for the main path untouched. The
    // resulting code shows that resolve goes through the same two-step subtitle logic as fetch.
    service.answer(u"subtitle"_qs, { { u"status"_qs, u"languages"_qs }, { u"languages"_qs, QJsonArray() } });
    EXPECT_EQ(codeOf([&] {
                  client.resolve(QUrl(u"https://youtu.be/dQw4w9WgXcQ"_qs), u"subtitles"_qs, {});
              }),
              u"dl.no_subtitles"_qs);
}

TEST(DownloadClientResolve, CancellationEndsTheWait)
{
    FakeMediaService service;
    service.answer(QString(), FakeMediaService::error(u"dl.busy"_qs));
    DownloadClient::Timing timing = quick();
    // An hour between retries means that, within the test, nothing but the cancellation can end
    // the wait.
    timing.busyRetryDelay = 1h;
    DownloadClient client(session(), { service.base() }, thumbnails, timing);
    CancellationSource source;
    auto call = std::async(std::launch::async,
                           [&] { client.resolve(QUrl(u"https://vimeo.com/1"_qs), u"video"_qs, source.token()); });
    // One counted request shows that the call is under way. The client may still be reading the
    // reply at this point or may already be waiting for its retry.
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return service.server().requestCount("/api/") == 1; }));
    source.cancel();
    // Cancelled in the wait or in the request: a cancellation either way.
    try {
        call.get();
        ADD_FAILURE() << "no error";
    } catch (...) {
        // The exception type may differ with the place that noticed the cancellation, so the
        // handler catches everything and leaves the decision to isCancellation. The current
        // exception is available only inside the handler.
        EXPECT_TRUE(ostrel::actions::isCancellation(std::current_exception()));
    }
}

// ---- Saving files ----------------------------------------------------------

QStringList entries(const QString &folder)
{
    // Hidden files are listed on purpose: a leftover scratch file whose name starts with a dot
    // would otherwise go unnoticed.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(DownloadClientDownload, NamesTheSavedFile)
{
    LoopbackServer server;
    const QByteArray body(100000, 'v');
    // The type says mp4 while the suggested name ends in .webm, so the rows below can show which
    // of the two decides the extension.
    server.serve("/a", LoopbackServer::Reply(body)
                           .withHeader("Content-Type", "video/mp4")
                           .withHeader("Content-Disposition", "attachment; filename=\"Suggested Clip.webm\""));
    // Mixed case and a parameter after the semicolon must not keep the type from being recognised
    // as mp3.
    server.serve("/b", LoopbackServer::Reply(body).withHeader("Content-Type", "Audio/MPEG; charset=x"));
    server.serve("/c", LoopbackServer::Reply(body)
                           .withHeader("Content-Type", "application/octet-stream")
                           .withHeader("Content-Disposition", "attachment; filename=\"data.pak\""));
    server.serve("/d", LoopbackServer::Reply(body).withHeader("Content-Type", "application/x-whatever"));
    server.serve("/e.mp4", LoopbackServer::Reply(body).withHeader("Content-Type", "application/octet-stream"));

    // Rows share one folder and run in order, which is why a repeated name gets " 2". A proposed
    // name takes its extension from the type, then from the suggested name, then .bin; endings
    // like ".longext" or ".with space" are not taken for one. Unusable names fall back to the base
    // name. In "../../escape.txt" the slashes become dashes and the leading dots go, giving
    // "-..-escape.txt".
    const struct {
        const char *path;
        std::optional<QString> proposed;
        const char16_t *expected;
    } cases[] = {
        { "/a", std::nullopt, u"Suggested Clip.webm" },
        { "/a", std::nullopt, u"Suggested Clip 2.webm" },
        { "/b", u"Talk: part 1/2"_qs, u"Talk- part 1-2.mp3" },
        { "/a", u"Name.with space"_qs, u"Name.with space.mp4" },
        { "/a", u"Name.longext"_qs, u"Name.longext.mp4" },
        { "/c", u"Archive.verylong"_qs, u"Archive.verylong.pak" },
        { "/d", u"Thing"_qs, u"Thing.bin" },
        { "/d", u""_qs, u"fallback-name.bin" },
        { "/d", u"..."_qs, u"fallback-name 2.bin" },
        { "/d", u"../../escape.txt"_qs, u"-..-escape.txt" },
        { "/e.mp4", std::nullopt, u"e.mp4" },
    };
    ostrel::test::TempDir dir;
    // No bases are needed, because download is given the complete address of the file.
    const DownloadClient client(session(), {}, thumbnails, quick());
    for (const auto &c : cases) {
        std::vector<double> fractions;
        const QUrl saved = client.download(server.url(QString::fromUtf8(c.path)),
                                           QUrl::fromLocalFile(dir.path()),
                                           c.proposed,
                                           u"fallback-name"_qs,
                                           [&](double f) { fractions.push_back(f); },
                                           {});
        EXPECT_EQ(saved.fileName(), QString::fromUtf16(c.expected)) << c.path;
        // Guards against a proposed name that climbs out of the target folder, as the row with
        // "../" attempts.
        EXPECT_EQ(QFileInfo(saved.toLocalFile()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        EXPECT_EQ(ostrel::test::readAll(saved.toLocalFile()), body);
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(fractions.empty());
        // Progress may repeat a value but never go back, and it has to end at exactly 1.0.
        EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
        EXPECT_EQ(fractions.back(), 1.0);
    }
    // Nothing but the saved files: no scratch file is left.
    EXPECT_EQ(entries(dir.path()).size(), std::size(cases));
    for (const QString &name : entries(dir.path())) {
        EXPECT_FALSE(name.startsWith(u'.')) << qPrintable(name);
    }
}

TEST(DownloadClientDownload, FailuresLeaveNothing)
{
    LoopbackServer server;
    server.serve("/gone", LoopbackServer::Reply("gone page", 410));
    server.serve("/missing", LoopbackServer::Reply("missing page", 404));
    server.serve("/refused", LoopbackServer::Reply("refused page", 403));
    server.serve("/broken", LoopbackServer::Reply("error page", 500));
    server.serve("/empty", LoopbackServer::Reply(QByteArray()));
    // A 410 and a 404 have codes of their own, while 403 and 500 share the general one. An empty
    // body fails although its status reports success.
    const struct {
        const char *path;
        const char16_t *code;
    } cases[] = {
        { "/gone", u"dl.expired" },     { "/missing", u"dl.not_found" }, { "/refused", u"dl.fetch.fail" },
        { "/broken", u"dl.fetch.fail" }, { "/empty", u"dl.empty" },
    };
    ostrel::test::TempDir dir;
    const DownloadClient client(session(), {}, thumbnails, quick());
    for (const auto &c : cases) {
        EXPECT_EQ(codeOf([&] {
                      client.download(server.url(QString::fromUtf8(c.path)), QUrl::fromLocalFile(dir.path()),
                                      u"name.mp4"_qs, u"base"_qs, {}, {});
                  }),
                  QString::fromUtf16(c.code))
            << c.path;
        // Checked after each row, so a leftover is blamed on the failure that caused it. The error
        // pages have bodies, and these must not end up as name.mp4.
        EXPECT_TRUE(entries(dir.path()).isEmpty()) << c.path;
    }

    // A cut connection and an address that is no web link fail in the
    // client's own codes, never as the network library's errors.
    LoopbackServer::Reply cut(QByteArray(200000, 'x'));
    // The connection closes after 1000 of 200000 bytes, so the transfer fails with part of the
    // content already sent.
    cut.dropAfter = 1000;
    server.serve("/cut", cut);
    EXPECT_EQ(codeOf([&] {
                  client.download(server.url(u"/cut"_qs), QUrl::fromLocalFile(dir.path()), std::nullopt, u"b"_qs, {}, {});
              }),
              u"dl.fetch.fail"_qs);
    // The scheme is rejected with a code of its own, and no local file is copied into the folder.
    EXPECT_EQ(codeOf([&] {
                  client.download(QUrl(u"file:///etc/hostname"_qs), QUrl::fromLocalFile(dir.path()), std::nullopt,
                                  u"b"_qs, {}, {});
              }),
              u"dl.redirect.scheme"_qs);
    EXPECT_TRUE(entries(dir.path()).isEmpty());

    // A folder that cannot be written.
    EXPECT_THROW(client.download(server.url(u"/gone"_qs), QUrl::fromLocalFile(dir.filePath(u"no/such"_qs)),
                                 std::nullopt, u"b"_qs, {}, {}),
                 ActionError);
}

TEST(DownloadClientDownload, CancelledTransferLeavesNothing)
{
    LoopbackServer server;
    LoopbackServer::Reply held(QByteArray(100000, 'x'));
    // 5000 of the 100000 bytes are sent before the server pauses, which places the cancellation in
    // the middle of a transfer and not before its start.
    held.holdAfter = 5000;
    server.serve("/held", held);
    ostrel::test::TempDir dir;
    DownloadClient::Timing timing = quick();
    // Raised for the same reason as in the other cancellation tests: a timeout would end the
    // transfer with a different error.
    timing.fileTimeout = 100s;
    const DownloadClient client(session(), {}, thumbnails, timing);
    CancellationSource source;
    auto call = std::async(std::launch::async, [&] {
        client.download(server.url(u"/held"_qs), QUrl::fromLocalFile(dir.path()), std::nullopt, u"b"_qs, {},
                        source.token());
    });
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return server.heldCount() == 1; }));
    source.cancel();
    // get() rethrows what the task threw. The cancellation has to arrive as itself and not be
    // turned into a download code such as dl.fetch.fail.
    EXPECT_THROW(call.get(), ostrel::foundation::CancelledError);
    EXPECT_TRUE(entries(dir.path()).isEmpty());
    server.releaseHeld();
}

} // namespace
