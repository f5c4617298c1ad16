#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <optional>

namespace ostrel::net {
class HttpSession;
}

namespace ostrel::services {

// What fetching the update feed gave: its body, or why there is none.
struct FeedFetch {
    std::optional<QByteArray> body;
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
// answer other than 2xx, or a feed larger than 4 MiB, is an error.
class NetUpdateFeed final : public UpdateFeed {
public:
    // `session` must outlive every fetch.
    explicit NetUpdateFeed(const net::HttpSession &session);
    Q_DISABLE_COPY_MOVE(NetUpdateFeed)

    QFuture<FeedFetch> fetch(const QUrl &url) override;

private:
    const net::HttpSession &m_session;
};

} // namespace ostrel::services
