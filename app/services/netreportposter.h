#pragma once

#include "reportposter.h"

namespace ostrel::net {
class HttpSession;
}

namespace ostrel::services {

// ReportPoster over the application's HTTP layer: each post runs on the job
// pool, sends the session's User-Agent and gives up after 15 s without data.
class NetReportPoster final : public ReportPoster {
public:
    static constexpr std::chrono::seconds timeout { 15 };

    // `session` must outlive every post.
    explicit NetReportPoster(const net::HttpSession &session);
    Q_DISABLE_COPY_MOVE(NetReportPoster)

    QFuture<PostResult> post(const QUrl &url, const QByteArray &body) override;

private:
    const net::HttpSession &m_session;
};

} // namespace ostrel::services
