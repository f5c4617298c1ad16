/*
 * Takes the place of the network when reports are sent: a post is parsed, recorded and then handed
 * to the test's `answer` function, whose result completes the returned future before `post`
 * returns. An answer of nothing parks the promise instead, and `release` completes parked ones
 * oldest first, so a test can act while a report is still out. `bodiesTo` reads the record back by
 * URL path.
 */
#pragma once

#include "services/reportposter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel::test {

// A report poster that records every post and answers as the test says; an
// answer of nothing holds the post until `release`.
class FakePoster final : public services::ReportPoster {
public:
    struct Post {
        QUrl url;
        QJsonObject body;
    };

    std::function<std::optional<services::PostResult>(const Post &)> answer = [](const Post &) {
        return std::optional<services::PostResult>(services::PostResult { 200, false });
    };
    QList<Post> posts;

    QFuture<services::PostResult> post(const QUrl &url, const QByteArray &body) override
    {
        const Post post { url, QJsonDocument::fromJson(body).object() };
        posts.append(post);
        // QPromise can be moved but not copied, so it is shared to fit in a QList. Parking it also
        // keeps it alive: destroying an unfinished promise would cancel its future.
        auto promise = std::make_shared<QPromise<services::PostResult>>();
        promise->start();
        QFuture<services::PostResult> future = promise->future();
        if (const std::optional<services::PostResult> result = answer(post)) {
            promise->addResult(*result);
            promise->finish();
        } else {
            m_held.append(promise);
        }
        return future;
    }

    int heldCount() const { return static_cast<int>(m_held.size()); }

    // Answers the oldest held post.
    void release(services::PostResult result)
    {
        if (m_held.isEmpty()) {
            return;
        }
        const auto promise = m_held.takeFirst();
        promise->addResult(result);
        promise->finish();
    }

    QList<QJsonObject> bodiesTo(const QString &path) const
    {
        QList<QJsonObject> bodies;
        for (const Post &post : posts) {
            if (post.url.path() == path) {
                bodies.append(post.body);
            }
        }
        return bodies;
    }

private:
    QList<std::shared_ptr<QPromise<services::PostResult>>> m_held;
};

} // namespace ostrel::test
