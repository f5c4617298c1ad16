#pragma once

#include "screenshotsource.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>

class QDBusServiceWatcher;

namespace ostrel::desktop {

// An interactive screenshot through the desktop portal
// (org.freedesktop.portal.Screenshot, version 2 or later): the portal lets
// the user choose and answers on a request object with the picture's URI.
// Only a local file counts; the portal stopping, a refusal or any other
// answer is a failure, and a bus without the interface (or an older one) is
// unavailable. Main thread only.
class PortalScreenshot final : public QObject, public ScreenshotSource {
    Q_OBJECT

public:
    // `bus`: the session bus; tests hand a private one.
    explicit PortalScreenshot(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~PortalScreenshot() override;
    Q_DISABLE_COPY_MOVE(PortalScreenshot)

    void take(std::function<void(ScreenshotResult)> done) override;

    // The request object the portal answers on for `token`, as the portal
    // derives it from the caller's unique bus name.
    static QString requestPath(const QString &uniqueName, const QString &token);

private Q_SLOTS:
    void response(uint code, const QVariantMap &results);

private:
    void ask();
    void listen(const QString &path);
    void finish(ScreenshotResult result);

    QDBusConnection m_bus;
    std::function<void(ScreenshotResult)> m_done;
    QString m_requestPath;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
};

} // namespace ostrel::desktop
