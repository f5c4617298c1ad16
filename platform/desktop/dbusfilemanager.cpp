/*
 * Shows files in a file manager by sending their encoded URIs over D-Bus, without waiting for the
 * answer. A missing service is noticed before the call and an error reply after it; both end in
 * the opener, which gets only the first item's folder.
 */
#include "dbusfilemanager.h"

#include "busservice.h"
#include "urlopener.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>

namespace ostrel::desktop {

DBusFileManager::DBusFileManager(UrlOpener &opener, QDBusConnection bus)
    : m_opener(opener)
    , m_bus(std::move(bus))
{
}

void DBusFileManager::reveal(const QList<QUrl> &items)
{
    if (items.isEmpty()) {
        return;
    }
    if (!isBusServiceAvailable(m_bus, service)) {
        openFolder(items.first());
        return;
    }
    QStringList uris;
    for (const QUrl &item : items) {
        uris.append(QString::fromUtf8(item.toEncoded()));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("ShowItems"));
    call << uris << QString();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), &m_context);
    // The reply can arrive after the caller's list is gone, so the lambda holds its own copy of
    // the first item.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context,
                     [this, first = items.first()](QDBusPendingCallWatcher *finished) {
                         if (finished->isError()) {
                             openFolder(first);
                         }
                         finished->deleteLater();
                     });
}

void DBusFileManager::openFolder(const QUrl &item)
{
    // Drops the last path component: /home/a/b.txt opens /home/a.
    m_opener.open(QUrl::fromLocalFile(QFileInfo(item.toLocalFile()).absolutePath()));
}

} // namespace ostrel::desktop
