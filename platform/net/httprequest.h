#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <chrono>
#include <optional>

class QJsonObject;

namespace ostrel::net
{

enum class HttpMethod { get, head, post };

// One request, as a value. Only http and https addresses are fetched (also
// after redirects); TLS certificates and host names are always verified.
struct HttpRequest {
    QUrl url;
    HttpMethod method = HttpMethod::get;
    // Extra header lines, in order. A "User-Agent" here replaces the session's.
    QList<QPair<QByteArray, QByteArray>> headers;
    // The body of a POST.
    QByteArray body;
    // The transfer fails with HttpError::Kind::timedOut when connecting takes
    // longer than this, or when no byte arrives for this long. Time spent
    // paused by the session's throttle does not count. None: the session's
    // request time-out.
    std::optional<std::chrono::milliseconds> timeout;
    // Redirects (at most 16) are followed unless this is false; the answer is
    // then the redirect itself.
    bool followRedirects = true;

    explicit HttpRequest(QUrl address = {}, HttpMethod httpMethod = HttpMethod::get);

    // A POST of `json` (compact) with "Content-Type" and "Accept" set to
    // "application/json".
    static HttpRequest postJson(const QUrl &address, const QJsonObject &json);

    // Sets (or replaces) a header.
    HttpRequest &setHeader(const QByteArray &name, const QByteArray &value);
    // "Range: bytes=first-last", both inclusive; without `last` the range
    // runs to the end of the resource.
    HttpRequest &setByteRange(qint64 first, std::optional<qint64> last = std::nullopt);
    std::optional<QByteArray> header(const QByteArray &name) const;
};

} // namespace ostrel::net
