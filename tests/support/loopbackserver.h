#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ostrel::test
{

// A small HTTP/1.1 server on 127.0.0.1 and a port of the system's choosing,
// for tests of everything that talks HTTP. It serves fixed or computed answers
// per path, byte ranges, redirects, error statuses, slow and held bodies and
// dropped connections, and records every request. Each connection runs on a
// thread of its own; the destructor closes them all and waits for them.
class LoopbackServer final
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method;
        // The path with its query, as sent.
        QByteArray target;
        Headers headers;
        QByteArray body;

        // The path without its query.
        QByteArray path() const;
        std::optional<QByteArray> header(const QByteArray &name) const;
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        Headers headers;
        // A 200 answer honours a single "Range: bytes=a-b" request with 206
        // and "Content-Range" (416 when it cannot be met), and says
        // "Accept-Ranges: bytes". A request whose "If-Range" does not name
        // the reply's "ETag" (strong) or "Last-Modified" gets the whole body. False: ranges are ignored (the whole
        // body, 200) and "Accept-Ranges" is not sent.
        bool honourRanges = true;
        // False: no "Content-Length"; the body ends when the server closes.
        bool sendLength = true;
        // True: the body goes out as "Transfer-Encoding: chunked", one chunk
        // of the encoding per chunkSize, without "Content-Length".
        bool chunked = false;
        // The connection is closed after this many body bytes.
        std::optional<qint64> dropAfter;
        // The answer stops after this many body bytes until releaseHeld().
        std::optional<qint64> holdAfter;
        // The body goes out in chunks of this size with this pause between.
        qint64 chunkSize = 64 * 1024;
        std::chrono::milliseconds chunkDelay { 0 };

        Reply() = default;
        explicit Reply(QByteArray content, int code = 200);
        static Reply redirect(const QByteArray &location, int code = 302);
        Reply &withHeader(const QByteArray &name, const QByteArray &value);
    };

    using Handler = std::function<Reply(const Request &)>;

    // Listens at once; throws std::runtime_error when it cannot.
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by `path` (which starts with "/").
    QUrl url(const QString &path) const;

    // Answers requests for `path` (without query) with `reply`, or with what
    // `handler` returns (called on the connection's thread). Other paths get
    // 404. Safe while requests are served.
    void serve(const QByteArray &path, Reply reply);
    void handle(const QByteArray &path, Handler handler);

    // Lets every held answer go on, now and from now on.
    void releaseHeld();
    // Answers currently stopped at their holdAfter.
    int heldCount() const;
    // Answers being sent now, and the most that were ever sent at once.
    int activeAnswers() const;
    int peakActiveAnswers() const;
    // Every request so far, in the order they arrived.
    QList<Request> requests() const;
    int requestCount(const QByteArray &path) const;
    // Connections accepted so far.
    int connectionCount() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ostrel::test
