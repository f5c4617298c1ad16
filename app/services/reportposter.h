#pragma once

#include <QByteArray>
#include <QFuture>
#include <QUrl>

namespace ostrel::services {

// How one report post ended: an HTTP answer gives its status; no connection,
// a time-out or an answer that is not HTTP gives status 0 and `failed`.
struct PostResult {
    int status = 0;
    bool failed = false;
    bool operator==(const PostResult &) const = default;
};

// Sends one report: a POST of `body` (JSON) with "Content-Type:
// application/json", the application's User-Agent and a 15 s time-out. The
// request is made and awaited off the main thread; the future never holds an
// exception.
class ReportPoster {
public:
    virtual ~ReportPoster() = default;
    virtual QFuture<PostResult> post(const QUrl &url, const QByteArray &body) = 0;

protected:
    ReportPoster() = default;
    ReportPoster(const ReportPoster &) = default;
    ReportPoster &operator=(const ReportPoster &) = default;
};

} // namespace ostrel::services
