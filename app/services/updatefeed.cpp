/*
 * Downloads the update feed on the job pool and sorts the outcome into a body or a reason for the
 * user. Every path of the job returns a `FeedFetch`, with exceptions turned into problems.
 */
#include "updatefeed.h"

#include "foundation/cancellation.h"
#include "foundation/handover.h"
#include "foundation/task.h"
#include "net/httperror.h"
#include "net/httpsession.h"
#include "net/networkpresence.h"


namespace ostrel::services {

NetUpdateFeed::NetUpdateFeed(const net::HttpSession &session, OnlineCheck online)
    : m_session(session)
    , m_online(online ? std::move(online) : OnlineCheck(&net::hasNetworkConnection))
{
}

QFuture<FeedFetch> NetUpdateFeed::fetch(const QUrl &url)
{
    // The check is copied and the session taken by reference, so the job does not use this object.
    return foundation::runSettledOnMain<FeedFetch>(foundation::jobPool(), [&session = m_session, online = m_online, url] {
        constexpr qint64 maxFeedBytes = 4 * 1024 * 1024;
        using Problem = FeedFetch::Problem;
        try {
            // The body is gathered up to the limit; a longer one is no feed.
            QByteArray body;
            bool tooLong = false;
            net::HttpReceiver receiver;
            receiver.onData = [&body, &tooLong](QByteArrayView chunk) {
                // Tested before appending, so the buffer never exceeds the limit; a body of
                // exactly 4 MiB still passes.
                if (body.size() + chunk.size() > maxFeedBytes) {
                    tooLong = true;
                    return false;
                }
                body.append(chunk);
                return true;
            };
            const net::HttpResponse response
                = session.send(net::HttpRequest(url), receiver, foundation::CancellationToken());
            // The status comes first: an error page that is also too long is reported by its
            // status.
            if (!response.isSuccess()) {
                return FeedFetch { std::nullopt, Problem::badAnswer, QStringLiteral("HTTP %1").arg(response.status) };
            }
            if (tooLong) {
                return FeedFetch { std::nullopt, Problem::badAnswer, QStringLiteral("> 4 MiB") };
            }
            // `problem` has no meaning beside a body; `failureOf` looks at the body first.
            return FeedFetch { body, Problem::badAnswer, {} };
        } catch (const net::HttpError &error) {
            // The connection is queried only after a failure, to choose between the two reasons.
            return FeedFetch { std::nullopt, online() ? Problem::unreachable : Problem::offline, error.description() };
        } catch (const std::exception &error) {
            return FeedFetch { std::nullopt, Problem::unreachable, QString::fromLocal8Bit(error.what()) };
        }
    });
}

} // namespace ostrel::services
