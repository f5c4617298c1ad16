/*
 * Turns paths relative to the service's base into the server's own paths, and uses that one
 * mapping both to register answers and to find recorded requests. A test can therefore name the
 * same path when it sets an answer and when it later reads what was sent.
 */
#include "fakemediaservice.h"

#include <QJsonDocument>

namespace ostrel::test {

QByteArray FakeMediaService::serverPath(const QString &path)
{
    return QByteArray("/api/") + path.toUtf8();
}

void FakeMediaService::answer(const QString &path, Answer answer)
{
    // A body that is not a JSON object reaches the answer as an empty object, because object()
    // gives one when parsing fails.
    m_server.handle(serverPath(path), [answer = std::move(answer)](const LoopbackServer::Request &request) {
        return answer(QJsonDocument::fromJson(request.body).object());
    });
}

void FakeMediaService::answer(const QString &path, const QJsonObject &object, int status)
{
    m_server.serve(serverPath(path), json(object, status));
}

QList<QJsonObject> FakeMediaService::bodies(const QString &path) const
{
    QList<QJsonObject> list;
    const QByteArray wanted = serverPath(path);
    // Order follows the server's record; "list" selects requests whose path equals "/api/list"
    // exactly.
    for (const LoopbackServer::Request &request : m_server.requests()) {
        if (request.path() == wanted) {
            list.append(QJsonDocument::fromJson(request.body).object());
        }
    }
    return list;
}

LoopbackServer::Reply FakeMediaService::json(const QJsonObject &object, int status)
{
    return LoopbackServer::Reply(QJsonDocument(object).toJson(QJsonDocument::Compact), status)
        .withHeader("Content-Type", "application/json");
}

QJsonObject FakeMediaService::error(const QString &code)
{
    return { { QStringLiteral("status"), QStringLiteral("error") },
             { QStringLiteral("error"), QJsonObject { { QStringLiteral("code"), code } } } };
}

} // namespace ostrel::test
