/*
 * Drives HttpSession against a loopback server whose replies can redirect, honour or ignore
 * ranges, break off or stall part-way, so that each outcome is produced on purpose. fetch()
 * collects a whole body, while send() passes the head and the chunks to an HttpReceiver that can
 * stop the transfer. Tests that need a transfer in progress run it on another thread and wait for
 * a sign from it before they act. Stalled replies are let go with releaseHeld() once the checks on
 * them are done.
 */
#include "foundation/cancellation.h"
#include "net/httperror.h"
#include "net/httpsession.h"
#include "support/loopbackserver.h"
#include "support/testsupport.h"

#include <QJsonObject>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;
using ostrel::foundation::CancellationSource;
using ostrel::foundation::CancellationToken;
using ostrel::net::HttpError;
using ostrel::net::HttpMethod;
using ostrel::net::HttpReceiver;
using ostrel::net::HttpRequest;
using ostrel::net::HttpResponse;
using ostrel::net::HttpSession;
using ostrel::test::LoopbackServer;

namespace
{

// A body whose every byte depends on its position, so a wrong range or a
// reordered chunk shows.
QByteArray patternBody(qint64 size)
{
    QByteArray body(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        // i * 7 alone would repeat every 256 bytes; i / 251 shifts the pattern as it goes. Byte 0
        // is 0, while byte 256 is (1792 + 1) & 0xff = 1.
        body[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    }
    return body;
}

// Returns the kind of the HttpError that run throws; other exceptions pass through. If nothing is
// thrown the recorded failure counts, not the returned value, so a test expecting Kind::other
// cannot pass by accident.
HttpError::Kind failureKind(const std::function<void()> &run)
{
    try {
        run();
    } catch (const HttpError &error) {
        return error.kind();
    }
    ADD_FAILURE() << "no HttpError";
    return HttpError::Kind::other;
}

} // namespace

TEST(HttpSession, FinalAnswerAfterRedirectsArrivesWhole)
{
    LoopbackServer server;
    const QByteArray body = patternBody(300000);
    server.serve(
        "/file", LoopbackServer::Reply(body).withHeader("Content-Disposition", "attachment; filename=\"f.bin\""));
    server.serve("/r1", LoopbackServer::Reply::redirect("/file").withHeader("X-Hop", "1"));
    server.serve("/r2", LoopbackServer::Reply::redirect("/r1", 301).withHeader("X-Hop", "2"));
    // The longest chain is /r3, /r2, /r1, /file. This hop redirects to an absolute URL, the other
    // two to a bare path, so both forms of Location are followed.
    server.serve("/r3", LoopbackServer::Reply::redirect(server.url(QStringLiteral("/r2")).toEncoded(), 307));

    HttpSession session;
    for (const char *path : { "/file", "/r1", "/r2", "/r3" }) {
        SCOPED_TRACE(path);
        const auto reply = session.fetch(HttpRequest(server.url(QString::fromLatin1(path))), CancellationToken());
        EXPECT_EQ(reply.response.status, 200);
        EXPECT_EQ(reply.body, body);
        // The response reports the address that finally answered, not the one requested.
        EXPECT_EQ(reply.response.url, server.url(QStringLiteral("/file")));
        EXPECT_EQ(reply.response.expectedContentLength, body.size());
        EXPECT_EQ(reply.response.header("Accept-Ranges"), QByteArray("bytes"));
        EXPECT_EQ(reply.response.suggestedFileName(), QStringLiteral("f.bin"));
        // Only the final answer's headers are kept.
        EXPECT_FALSE(reply.response.header("X-Hop"));
        EXPECT_FALSE(reply.response.header("Location"));
    }
}

// Checks a range from both sides: what the server received in the Range header and what the
// session hands back.
TEST(HttpSession, ByteRangesAreSentAndAnswered)
{
    LoopbackServer server;
    const QByteArray body = patternBody(1000);
    server.serve("/ranges", LoopbackServer::Reply(body));
    LoopbackServer::Reply ignoring(body);
    // This reply sends the whole body with status 200 despite the Range header, and the session
    // must pass that on as it is.
    ignoring.honourRanges = false;
    server.serve("/noranges", ignoring);

    struct Case {
        const char *path;
        qint64 first;
        std::optional<qint64> last;
        int status;
        QByteArray expected;
        std::optional<QByteArray> contentRange;
    };
    // Both ends of a range are inclusive: 0-0 is one byte and 10-19 is ten. The body's last byte
    // is 999, so a range from 1000 cannot be met and gives 416 with only the total size.
    const Case cases[] = {
        { "/ranges", 0, 0, 206, body.left(1), QByteArray("bytes 0-0/1000") },
        { "/ranges", 10, 19, 206, body.mid(10, 10), QByteArray("bytes 10-19/1000") },
        { "/ranges", 990, std::nullopt, 206, body.mid(990), QByteArray("bytes 990-999/1000") },
        { "/ranges", 1000, std::nullopt, 416, QByteArray(), QByteArray("bytes */1000") },
        { "/noranges", 10, 19, 200, body, std::nullopt },
    };
    HttpSession session;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        HttpRequest request(server.url(QString::fromLatin1(c.path)));
        request.setByteRange(c.first, c.last);
        const auto reply = session.fetch(request, CancellationToken());
        EXPECT_EQ(reply.response.status, c.status);
        EXPECT_EQ(reply.body, c.expected);
        EXPECT_EQ(reply.response.header("Content-Range"), c.contentRange);
        // An open range ends in a bare dash, as in "bytes=990-".
        EXPECT_EQ(server.requests().constLast().header("Range"),
            "bytes=" + QByteArray::number(c.first) + '-' + (c.last ? QByteArray::number(*c.last) : QByteArray()));
    }
}

// An HTTP error status means that the server did answer, so fetch() returns it with its body and
// does not throw.
TEST(HttpSession, ErrorStatusesAreAnswersNotFailures)
{
    LoopbackServer server;
    for (const int status : { 403, 404, 500, 503 }) {
        // The path is served anew in each round, with the status repeated in the body to tell the
        // answers apart.
        server.serve("/s", LoopbackServer::Reply("status " + QByteArray::number(status), status));
        const auto reply = HttpSession().fetch(HttpRequest(server.url(QStringLiteral("/s"))), CancellationToken());
        EXPECT_EQ(reply.response.status, status);
        EXPECT_FALSE(reply.response.isSuccess());
        EXPECT_EQ(reply.body, "status " + QByteArray::number(status));
    }
}

// Provokes each failure with its own URL and checks the kind that HttpError reports for it.
TEST(HttpSession, FailuresBecomeHttpErrorsOfTheirKind)
{
    LoopbackServer server;
    LoopbackServer::Reply dropped(patternBody(200000));
    // The connection breaks after 5000 of 200000 bytes, so the loss falls in the middle of the
    // body.
    dropped.dropAfter = 5000;
    server.serve("/dropped", dropped);
    server.serve("/loop", LoopbackServer::Reply::redirect("/loop"));
    server.serve("/toftp", LoopbackServer::Reply::redirect("ftp://127.0.0.1/x"));

    // A port that was just free: nothing listens there.
    quint16 closedPort = 0;
    {
        LoopbackServer gone;
        closedPort = gone.port();
    }
    struct Case {
        QUrl url;
        HttpError::Kind kind;
    };
    // ftp is refused both as the starting address and as the target of a redirect.
    const Case cases[] = {
        { server.url(QStringLiteral("/dropped")), HttpError::Kind::connectionLost },
        { server.url(QStringLiteral("/loop")), HttpError::Kind::tooManyRedirects },
        { server.url(QStringLiteral("/toftp")), HttpError::Kind::unsupportedURL },
        { QUrl(QStringLiteral("ftp://127.0.0.1/file")), HttpError::Kind::unsupportedURL },
        { QUrl(QStringLiteral("file:///etc/passwd")), HttpError::Kind::unsupportedURL },
        { QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(closedPort) + u"/x"),
            HttpError::Kind::cannotConnect },
    };
    HttpSession session;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        EXPECT_EQ(failureKind([&] { session.fetch(HttpRequest(c.url), CancellationToken()); }), c.kind);
    }
    // The failure explains itself in curl's words.
    try {
        session.fetch(HttpRequest(server.url(QStringLiteral("/dropped"))), CancellationToken());
    } catch (const HttpError &error) {
        EXPECT_NE(error.curlCode(), 0);
        EXPECT_FALSE(error.description().isEmpty());
    }
}

TEST(HttpSession, CancellationStopsATransferThatIsWaitingForData)
{
    LoopbackServer server;
    LoopbackServer::Reply held(patternBody(100000));
    // The server sends 1000 bytes and then goes quiet, leaving the transfer waiting for data when
    // it is cancelled.
    held.holdAfter = 1000;
    server.serve("/held", held);

    HttpSession session;
    CancellationSource source;
    std::promise<void> firstBytes;
    std::atomic<qint64> received = 0;
    HttpReceiver receiver;
    receiver.onData = [&](QByteArrayView chunk) {
        // fetch_add returns the count before the addition, so only the first chunk finds 0.
        // Setting the promise a second time would throw.
        if (received.fetch_add(chunk.size()) == 0) {
            firstBytes.set_value();
        }
        return true;
    };
    auto transfer = std::async(std::launch::async, [&] {
        return failureKind(
            [&] { session.send(HttpRequest(server.url(QStringLiteral("/held"))), receiver, source.token()); });
    });
    // Cancelling any earlier could hit a transfer that has not started, which is the separate case
    // checked further down.
    ASSERT_EQ(firstBytes.get_future().wait_for(10s), std::future_status::ready);
    source.cancel();
    ASSERT_EQ(transfer.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(transfer.get(), HttpError::Kind::cancelled);
    EXPECT_EQ(received.load(), 1000);

    // A token cancelled before the start sends nothing at all.
    const int before = static_cast<int>(server.requests().size());
    EXPECT_EQ(failureKind([&] { session.fetch(HttpRequest(server.url(QStringLiteral("/held"))), source.token()); }),
        HttpError::Kind::cancelled);
    // The same cancelled token is used again, and the server must not have seen another request.
    EXPECT_EQ(server.requests().size(), before);
    server.releaseHeld();
}

// The time-out is meant for a silent server. A pause that the session's own throttle asks for must
// not count against it.
TEST(HttpSession, SilenceLongerThanTheTimeOutFailsButThrottlePausesDoNot)
{
    LoopbackServer server;
    LoopbackServer::Reply held(patternBody(10000));
    held.holdAfter = 100;
    server.serve("/held", held);

    HttpSession session;
    HttpRequest request(server.url(QStringLiteral("/held")));
    request.timeout = 150ms;
    EXPECT_EQ(failureKind([&] { session.fetch(request, CancellationToken()); }), HttpError::Kind::timedOut);
    server.releaseHeld();

    // One pause of twice the time-out after the first chunk.
    std::atomic<bool> paused = false;
    HttpSession::Options options;
    // exchange() returns the old value, so the first call asks for 300 ms, twice the time-out of
    // 150 ms, and later calls for none.
    options.throttle = [&](qint64) { return paused.exchange(true) ? 0ms : 300ms; };
    HttpSession throttled(options);
    HttpRequest small(server.url(QStringLiteral("/small")));
    small.timeout = 150ms;
    LoopbackServer::Reply slow(patternBody(3000));
    // Three chunks of 1000 bytes leave data to come after the pause.
    slow.chunkSize = 1000;
    server.serve("/small", slow);
    const auto reply = throttled.fetch(small, CancellationToken());
    // Shows that the throttle was really called; otherwise an intact body would say nothing about
    // pauses.
    EXPECT_TRUE(paused.load());
    EXPECT_EQ(reply.body, patternBody(3000));
}

TEST(HttpSession, ThrottleSeesEveryByteAndTheBodyStaysIntact)
{
    LoopbackServer server;
    const QByteArray body = patternBody(512 * 1024);
    server.serve("/big", LoopbackServer::Reply(body));
    std::atomic<qint64> counted = 0;
    std::atomic<int> pauses = 0;
    HttpSession::Options options;
    options.throttle = [&](qint64 bytes) {
        // Pause after every 128 KiB, as a limit of that much per 20 ms would.
        const qint64 before = counted.fetch_add(bytes);
        // Integer division numbers the 128 KiB blocks, so the two sides differ when a chunk
        // crosses a border. With 130000 bytes before and 2000 more, the number goes from 0 to 1,
        // as the border is at 131072.
        if ((before + bytes) / (128 * 1024) != before / (128 * 1024)) {
            ++pauses;
            return std::chrono::milliseconds(20);
        }
        return 0ms;
    };
    const auto reply = HttpSession(options).fetch(HttpRequest(server.url(QStringLiteral("/big"))), CancellationToken());
    EXPECT_EQ(reply.body, body);
    EXPECT_EQ(counted.load(), body.size());
    // 512 KiB contains four such borders, counting its end. One large chunk could cross two of
    // them and pause once, hence at least three.
    EXPECT_GE(pauses.load(), 3);
}

// Covers three ways to end a transfer early: the receiver declines the head, the receiver throws,
// or the body exceeds the limit given to fetch().
TEST(HttpSession, ReceiverDecidesWhenToStop)
{
    LoopbackServer server;
    LoopbackServer::Reply held(patternBody(100000));
    // Holding after 0 bytes means that the head arrives but none of the body.
    held.holdAfter = 0;
    server.serve("/held", held);
    server.serve("/body", LoopbackServer::Reply(patternBody(100000)));
    HttpSession session;

    // Declining the head ends the transfer at once, without an error, even
    // though the body would never come.
    HttpReceiver decline;
    // Returning false declines the body. The status here is 200, so this receiver does so.
    decline.onResponse = [](const HttpResponse &response) { return response.status != 200; };
    const HttpResponse head
        = session.send(HttpRequest(server.url(QStringLiteral("/held"))), decline, CancellationToken());
    EXPECT_EQ(head.status, 200);
    // The length comes from the head alone, as no body was received.
    EXPECT_EQ(head.expectedContentLength, 100000);

    // What a receiver throws comes out of send() unchanged.
    HttpReceiver failing;
    // Throws on the first chunk, from inside the transfer; the exception has to reach the caller
    // with its type and text.
    failing.onData = [](QByteArrayView) -> bool { throw std::runtime_error("disk full"); };
    try {
        session.send(HttpRequest(server.url(QStringLiteral("/body"))), failing, CancellationToken());
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "disk full");
    }

    // A body larger than fetch() allows is refused.
    EXPECT_EQ(failureKind(
                  [&] { session.fetch(HttpRequest(server.url(QStringLiteral("/body"))), CancellationToken(), 1000); }),
        HttpError::Kind::other);
    server.releaseHeld();
}

TEST(HttpSession, PostAndHeadRequestsCarryWhatTheyShould)
{
    LoopbackServer server;
    // Wraps the received body in a new object, so the reply shows what was really sent: {"url":1}
    // comes back as {"echo":{"url":1}}.
    server.handle("/api", [](const LoopbackServer::Request &request) {
        return LoopbackServer::Reply("{\"echo\":" + request.body + "}").withHeader("Content-Type", "application/json");
    });
    server.serve("/file", LoopbackServer::Reply(patternBody(4321)));
    HttpSession session;

    HttpRequest post
        = HttpRequest::postJson(server.url(QStringLiteral("/api")), QJsonObject { { QStringLiteral("url"), 1 } });
    post.setHeader("X-Extra", "yes");
    const auto reply = session.fetch(post, CancellationToken());
    EXPECT_EQ(reply.body, "{\"echo\":{\"url\":1}}");
    EXPECT_EQ(reply.response.mimeType(), QStringLiteral("application/json"));
    const auto request = server.requests().constLast();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(request.header("X-Extra"), QByteArray("yes"));
    EXPECT_TRUE(request.header("User-Agent").value_or("").startsWith("OstrelTools-Linux/"));
    // curl can add "Expect: 100-continue" to a POST and then wait for the server's go-ahead before
    // it sends the body.
    EXPECT_FALSE(request.header("Expect"));

    bool headSeen = false;
    HttpReceiver receiver;
    // The assignment also yields true, which tells the session to carry on after the head.
    receiver.onResponse = [&](const HttpResponse &) { return headSeen = true; };
    // Makes any body chunk fail the test, since exceptions from a receiver leave send().
    receiver.onData = [](QByteArrayView) -> bool { throw std::logic_error("a HEAD answer has no body"); };
    const HttpResponse head = session.send(
        HttpRequest(server.url(QStringLiteral("/file")), HttpMethod::head), receiver, CancellationToken());
    EXPECT_TRUE(headSeen);
    EXPECT_EQ(head.status, 200);
    // A HEAD answer still announces the size that a GET would deliver.
    EXPECT_EQ(head.expectedContentLength, 4321);
    EXPECT_EQ(server.requests().constLast().method, "HEAD");
}

TEST(HttpSession, ConnectionsAreReusedAndLimitedPerHost)
{
    LoopbackServer server;
    server.serve("/a", LoopbackServer::Reply(patternBody(1000)));
    {
        // The fetches run one after another in one session, so a single connection can serve all
        // three.
        HttpSession session;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(
                session.fetch(HttpRequest(server.url(QStringLiteral("/a"))), CancellationToken()).body.size(), 1000);
        }
        EXPECT_EQ(server.connectionCount(), 1);
    }

    LoopbackServer::Reply held(patternBody(1000));
    // Each answer stalls after 10 bytes and keeps its connection busy, so the limit has to hold
    // the other transfers back.
    held.holdAfter = 10;
    server.serve("/held", held);
    HttpSession::Options options;
    options.maxConnectionsPerHost = 2;
    HttpSession limited(options);
    // Declared after the session on purpose of lifetime: futures from std::async wait for their
    // threads when destroyed, and the session those threads use must still exist then.
    std::vector<std::future<qsizetype>> transfers;
    for (int i = 0; i < 5; ++i) {
        transfers.push_back(std::async(std::launch::async, [&] {
            return limited.fetch(HttpRequest(server.url(QStringLiteral("/held"))), CancellationToken()).body.size();
        }));
    }
    // Two stalled answers show that the limit is reached. Only then are they released, which lets
    // the other three transfers follow.
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return server.heldCount() == 2; }));
    server.releaseHeld();
    for (auto &transfer : transfers) {
        EXPECT_EQ(transfer.get(), 1000);
    }
    // A higher peak would break the limit of 2; a lower one would mean that the transfers did not
    // run side by side.
    EXPECT_EQ(server.peakActiveAnswers(), 2);
}
