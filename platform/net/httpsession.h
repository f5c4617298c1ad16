#pragma once

#include "httprequest.h"
#include "httpresponse.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace ostrel::foundation
{
class CancellationToken;
}

namespace ostrel::net
{

// What a caller does with an answer as it arrives. Both run on the thread that
// called HttpSession::send, never at the same time. Either may throw: the
// transfer stops and send() rethrows that exception unchanged.
struct HttpReceiver {
    // The head of the final answer (after redirects), once, before any body
    // byte; for an answer without a body, once at its end. Returning false
    // stops the transfer there, which is not an error: send() returns the
    // head. Unset: every answer is accepted.
    std::function<bool(const HttpResponse &response)> onResponse;
    // One chunk of the body, in order. Returning false stops the transfer as
    // above. Unset: the body is dropped.
    std::function<bool(QByteArrayView chunk)> onData;
    // The body has paused after some chunks (no byte for a moment,
    // HttpSession::quietAfter, or a speed limit holds it back): a receiver
    // that gathers chunks passes on what it holds. Not called at the end of
    // the transfer, which the receiver sees when send() returns or throws.
    // Unset: nothing is called.
    std::function<void()> onQuiet;
};

// A whole answer held in memory.
struct HttpReply {
    HttpResponse response;
    QByteArray body;
};

// The one way the application talks HTTP: a set of connection settings that
// any number of threads use at once. Each transfer runs on the calling thread
// (a worker's, never the UI thread's), reuses idle connections of earlier
// transfers, and stops promptly when its cancellation token is cancelled.
class HttpSession final
{
public:
    // How long to hold back further data after a chunk of `bytes` arrived;
    // zero or below lets it pass. Called on the transferring thread for every
    // chunk, so it must be cheap and thread-safe. This is how a shared speed
    // limit holds transfers back: the connection is paused (the server sees a
    // full receive window), no thread sleeps.
    using Throttle = std::function<std::chrono::milliseconds(qint64 bytes)>;

    struct Options {
        // Transfers beyond this many to one host wait for one to end.
        int maxConnectionsPerHost = 6;
        // Used when a request names no time-out of its own.
        std::chrono::milliseconds requestTimeout = std::chrono::seconds(60);
        // Empty: the application's User-Agent.
        QString userAgent;
        Throttle throttle;
    };

    // How long the body must pause before HttpReceiver::onQuiet is called.
    static constexpr std::chrono::milliseconds quietAfter { 50 };

    HttpSession();
    explicit HttpSession(Options options);
    ~HttpSession();
    HttpSession(const HttpSession &) = delete;
    HttpSession &operator=(const HttpSession &) = delete;

    // Runs `request` to its end on this thread and returns the head of the
    // final answer, whatever its status. Throws HttpError when the transfer
    // cannot complete (HttpError::Kind::cancelled when `cancel` is cancelled
    // first), or what a receiver threw.
    HttpResponse send(
        const HttpRequest &request, const HttpReceiver &receiver, const foundation::CancellationToken &cancel) const;

    // send() collecting the body. A body longer than `maxBodyBytes` fails
    // with an HttpError of curl's "file size exceeded" code.
    HttpReply fetch(const HttpRequest &request,
        const foundation::CancellationToken &cancel,
        qint64 maxBodyBytes = 64 * 1024 * 1024) const;

    const Options &options() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ostrel::net
