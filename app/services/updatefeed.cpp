#include "updatefeed.h"

#include "foundation/cancellation.h"
#include "foundation/task.h"
#include "net/httperror.h"
#include "net/httpsession.h"
#include "net/networkpresence.h"

#include <QtConcurrent/QtConcurrentRun>

namespace ostrel::services {

NetUpdateFeed::NetUpdateFeed(const net::HttpSession &session, OnlineCheck online)
    : m_session(session)
    , m_online(online ? std::move(online) : OnlineCheck(&net::hasNetworkConnection))
{
}

QFuture<FeedFetch> NetUpdateFeed::fetch(const QUrl &url)
{
    return QtConcurrent::run(&foundation::jobPool(), [&session = m_session, online = m_online, url] {
        constexpr qint64 maxFeedBytes = 4 * 1024 * 1024;
        using Problem = FeedFetch::Problem;
        try {
            const net::HttpReply reply
                = session.fetch(net::HttpRequest(url), foundation::CancellationToken(), maxFeedBytes);
            if (!reply.response.isSuccess()) {
                return FeedFetch { std::nullopt, Problem::badAnswer, QStringLiteral("HTTP %1").arg(reply.response.status) };
            }
            return FeedFetch { reply.body, Problem::badAnswer, {} };
        } catch (const net::HttpError &error) {
            if (error.kind() == net::HttpError::Kind::tooLarge) {
                return FeedFetch { std::nullopt, Problem::badAnswer, QStringLiteral("> 4 MiB") };
            }
            return FeedFetch { std::nullopt, online() ? Problem::unreachable : Problem::offline, error.description() };
        } catch (const std::exception &error) {
            return FeedFetch { std::nullopt, Problem::unreachable, QString::fromLocal8Bit(error.what()) };
        }
    });
}

} // namespace ostrel::services
