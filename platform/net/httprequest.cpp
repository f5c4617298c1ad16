/*
 * Builds the request value that HttpSession::send later reads. The setters go through setHeader,
 * which keeps one entry per name, and return the request so calls can be chained.
 */
#include "httprequest.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ostrel::net
{

HttpRequest::HttpRequest(QUrl address, HttpMethod httpMethod)
    : url(std::move(address))
    , method(httpMethod)
{
}

HttpRequest HttpRequest::postJson(const QUrl &address, const QJsonObject &json)
{
    HttpRequest request(address, HttpMethod::post);
    request.body = QJsonDocument(json).toJson(QJsonDocument::Compact);
    request.setHeader("Accept", "application/json");
    request.setHeader("Content-Type", "application/json");
    return request;
}

HttpRequest &HttpRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    // Drops every spelling of the name, so setting "accept" replaces "Accept"; the new entry goes
    // to the end of the list.
    headers.removeIf([&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({ name, value });
    return *this;
}

HttpRequest &HttpRequest::setByteRange(qint64 first, std::optional<qint64> last)
{
    // 0 and 499 give "bytes=0-499", the first 500 bytes; 500 alone gives "bytes=500-".
    QByteArray value = "bytes=" + QByteArray::number(first) + '-';
    if (last) {
        value += QByteArray::number(*last);
    }
    return setHeader("Range", value);
}

std::optional<QByteArray> HttpRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return std::nullopt;
}

} // namespace ostrel::net
