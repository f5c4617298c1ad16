/*
 * Runs one screenshot choice as a chain of asynchronous D-Bus steps: `take` checks the portal's
 * interface version, `ask` subscribes to a request object and sends the call, and `response` turns
 * the portal's signal into a result. Each way of ending goes through `finish`, which undoes the
 * subscription and calls the callback. `m_done` doubles as the mark of a running choice: `take`
 * fills it, `finish` empties it, and a reply that finds it empty is ignored.
 */
#include "portalscreenshot.h"

#include "portal.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QUrl>
#include <QUuid>

namespace ostrel::desktop {
namespace {

const QString screenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
// The first version whose Screenshot call lets the user choose.
constexpr uint interactiveVersion = 2;

} // namespace

PortalScreenshot::PortalScreenshot(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

// Defined here because the header only forward-declares QDBusServiceWatcher, and the unique_ptr
// needs the complete type to delete it.
PortalScreenshot::~PortalScreenshot() = default;

// For example, ":1.42" with the token "abc" gives
// "/org/freedesktop/portal/desktop/request/1_42/abc". The result must match the portal's own
// derivation exactly, or the subscription in `ask` misses an early answer.
QString PortalScreenshot::requestPath(const QString &uniqueName, const QString &token)
{
    QString sender = uniqueName;
    if (sender.startsWith(u':')) {
        sender.remove(0, 1);
    }
    sender.replace(u'.', u'_');
    return portalObjectPath() + QStringLiteral("/request/") + sender + u'/' + token;
}

void PortalScreenshot::take(std::function<void(ScreenshotResult)> done)
{
    m_done = std::move(done);
    if (!m_bus.isConnected()) {
        // Queued so that the callback runs after `take` has returned, as the interface promises.
        QMetaObject::invokeMethod(
            this, [this] { finish({ ScreenshotResult::Kind::unavailable, {}, {} }); }, Qt::QueuedConnection);
        return;
    }
    // The portal going away while the user chooses ends the choice.
    m_watcher = std::make_unique<QDBusServiceWatcher>(portalService(), m_bus, QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        finish({ ScreenshotResult::Kind::failed, {}, {} });
    });

    QDBusMessage get = QDBusMessage::createMethodCall(portalService(),
                                                      portalObjectPath(),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << screenshotInterface << QStringLiteral("version");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        // The portal may have left the bus while this call was under way, which has already ended
        // the choice.
        if (!m_done) {
            return;
        }
        // Version 1 is below 2 and ends here, and so does a value that is not a number, which
        // toUInt reads as 0.
        if (reply.isError() || reply.value().variant().toUInt() < interactiveVersion) {
            finish({ ScreenshotResult::Kind::unavailable, {}, {} });
            return;
        }
        ask();
    });
}

void PortalScreenshot::ask()
{
    // The answer may come before the call's reply: listen first, on the
    // request object the portal will make for this token.
    const QString token = QStringLiteral("ostrel") + QUuid::createUuid().toString(QUuid::Id128);
    listen(requestPath(m_bus.baseService(), token));
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService(), portalObjectPath(), screenshotInterface, QStringLiteral("Screenshot"));
    // The `handle_token` entry is what makes the portal use the path subscribed to above.
    call << QString()
         << QVariantMap { { QStringLiteral("handle_token"), token }, { QStringLiteral("interactive"), true } };
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (!m_done) {
            return;
        }
        // A successful reply carries only the request's path; the picture comes later through
        // `response`.
        if (reply.isError()) {
            finish({ ScreenshotResult::Kind::failed, {}, {} });
        } else if (reply.value().path() != m_requestPath) {
            // A portal that names its requests otherwise.
            listen(reply.value().path());
        }
    });
}

// Moves the subscription to `path`, dropping the previous one first so that at most one request
// object is heard. An empty path only stops listening.
void PortalScreenshot::listen(const QString &path)
{
    if (!m_requestPath.isEmpty()) {
        m_bus.disconnect(portalService(),
                         m_requestPath,
                         requestInterface,
                         QStringLiteral("Response"),
                         this,
                         SLOT(response(uint, QVariantMap)));
    }
    m_requestPath = path;
    if (!path.isEmpty()) {
        // The slot is found by its text signature at run time, so renaming `response` or changing
        // its parameter types must be matched here and in the disconnect above.
        m_bus.connect(portalService(),
                      path,
                      requestInterface,
                      QStringLiteral("Response"),
                      this,
                      SLOT(response(uint, QVariantMap)));
    }
}

void PortalScreenshot::response(uint code, const QVariantMap &results)
{
    if (!m_done) {
        return;
    }
    switch (code) {
    case 0: {
        // Only a file on this machine; anything else is not a picture we can read.
        const QUrl uri(results.value(QStringLiteral("uri")).toString());
        // A missing "uri" entry becomes an empty URL, which is not local and so ends as a failure.
        if (uri.isLocalFile() && !uri.toLocalFile().isEmpty()) {
            finish({ ScreenshotResult::Kind::file, {}, uri.toLocalFile() });
        } else {
            finish({ ScreenshotResult::Kind::failed, {}, {} });
        }
        break;
    }
    case 1:
        finish({ ScreenshotResult::Kind::cancelled, {}, {} });
        break;
    // The portal answers 2 when the request ended in some other way than success or the user
    // cancelling.
    default:
        finish({ ScreenshotResult::Kind::failed, {}, {} });
        break;
    }
}

void PortalScreenshot::finish(ScreenshotResult result)
{
    if (!m_done) {
        return;
    }
    // This also empties `m_requestPath`, so the next choice starts without a subscription.
    listen({});
    // It may be the watcher's own signal that ends the choice.
    if (m_watcher) {
        m_watcher.release()->deleteLater();
    }
    const std::function<void(ScreenshotResult)> done = std::move(m_done);
    // Emptied before the call, since a moved-from std::function is not sure to be empty. The
    // callback can then start another `take` without its new `m_done` being wiped here.
    m_done = {};
    done(std::move(result));
}

} // namespace ostrel::desktop
