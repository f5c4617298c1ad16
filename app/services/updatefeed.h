#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace ostrel::net {
class HttpSession;
}

namespace ostrel::services {

// What fetching the update feed gave: its body, or why there is none.
struct FeedFetch {
    enum class Problem {
        offline,     // this computer has no network connection
        unreachable, // the server was not found or did not answer
        badAnswer,   // it answered, but not with the feed (`error` says what: "HTTP 404")
    };
    std::optional<QByteArray> body;
    Problem problem = Problem::unreachable;
    // The details, for the user: the network library's words or the status.
    QString error;
};

// Fetches the update feed off the main thread; the future never holds an
// exception.
class UpdateFeed {
public:
    virtual ~UpdateFeed() = default;
    virtual QFuture<FeedFetch> fetch(const QUrl &url) = 0;

protected:
    UpdateFeed() = default;
    UpdateFeed(const UpdateFeed &) = default;
    UpdateFeed &operator=(const UpdateFeed &) = default;
};

// UpdateFeed over the application's HTTP layer: a GET on the job pool; an
// answer other than 2xx, or a feed larger than 4 MiB, is a bad answer. When
// the server cannot be reached, whether the computer is online at all tells
// an offline computer from an unreachable server.
class NetUpdateFeed final : public UpdateFeed {
public:
    // Asked on a worker thread.
    using OnlineCheck = std::function<bool()>;

    // `session` must outlive every fetch. An empty check asks the network
    // interfaces.
    explicit NetUpdateFeed(const net::HttpSession &session, OnlineCheck online = {});
    Q_DISABLE_COPY_MOVE(NetUpdateFeed)

    QFuture<FeedFetch> fetch(const QUrl &url) override;

private:
    const net::HttpSession &m_session;
    OnlineCheck m_online;
};

} // namespace ostrel::services
