#include "updatefeed.h"

#include "foundation/cancellation.h"
#include "foundation/task.h"
#include "net/httperror.h"
#include "net/httpsession.h"

#include <QtConcurrent/QtConcurrentRun>

namespace ostrel::services {

NetUpdateFeed::NetUpdateFeed(const net::HttpSession &session)
    : m_session(session)
{
}

QFuture<FeedFetch> NetUpdateFeed::fetch(const QUrl &url)
{
    return QtConcurrent::run(&foundation::jobPool(), [&session = m_session, url] {
        constexpr qint64 maxFeedBytes = 4 * 1024 * 1024;
        try {
            const net::HttpReply reply
                = session.fetch(net::HttpRequest(url), foundation::CancellationToken(), maxFeedBytes);
            if (!reply.response.isSuccess()) {
                return FeedFetch { std::nullopt, QStringLiteral("HTTP %1").arg(reply.response.status) };
            }
            return FeedFetch { reply.body, {} };
        } catch (const net::HttpError &error) {
            return FeedFetch { std::nullopt, error.description() };
        } catch (const std::exception &error) {
            return FeedFetch { std::nullopt, QString::fromLocal8Bit(error.what()) };
        }
    });
}

} // namespace ostrel::services
