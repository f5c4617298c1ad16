#pragma once

#include "loopbackserver.h"

#include <QJsonObject>
#include <QList>
#include <QUrl>

#include <functional>

namespace ostrel::test {

// A stand-in for the media-link service on loopback: JSON answers per request
// path ("" for media requests, "subtitle", "list"), computed from the JSON body
// the client sent, plus plain files served beside them. The service's base is
// "<server>/api/" so that paths under it and file paths stay apart.
class FakeMediaService final {
public:
    using Answer = std::function<LoopbackServer::Reply(const QJsonObject &body)>;

    FakeMediaService() = default;

    QUrl base() const { return m_server.url(QStringLiteral("/api/")); }
    LoopbackServer &server() { return m_server; }

    // Answers requests to `path` under the base.
    void answer(const QString &path, Answer answer);
    // A fixed JSON answer.
    void answer(const QString &path, const QJsonObject &json, int status = 200);
    // The JSON bodies sent to `path` under the base, in order.
    QList<QJsonObject> bodies(const QString &path) const;

    static LoopbackServer::Reply json(const QJsonObject &object, int status = 200);
    // {"status": "error", "error": {"code": code}}
    static QJsonObject error(const QString &code);

private:
    static QByteArray serverPath(const QString &path);

    LoopbackServer m_server;
};

} // namespace ostrel::test
