/*
 * Opens the file here and hands the portal a descriptor instead of a path, in an asynchronous
 * D-Bus call. A URL that is not local gives an empty path, so it fails at the open and no call is
 * sent.
 */
#include "portalopenwith.h"

#include "busservice.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QVariantMap>

#include <fcntl.h>
#include <unistd.h>

namespace ostrel::desktop {

PortalOpenWith::PortalOpenWith(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

bool PortalOpenWith::isAvailable() const
{
    return isBusServiceAvailable(m_bus, service);
}

void PortalOpenWith::choose(const QUrl &file, Shown shown)
{
    const QByteArray filePath = QFile::encodeName(file.toLocalFile());
    const int fd = ::open(filePath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        shown(false);
        return;
    }
    // The descriptor object keeps its own duplicate.
    const QDBusUnixFileDescriptor descriptor(fd);
    ::close(fd);
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("OpenFile"));
    call << QString() << QVariant::fromValue(descriptor)
         << QVariantMap { { QStringLiteral("ask"), true } };
    // Parented to `m_context`, so destroying the chooser deletes the watcher and a pending answer
    // is dropped.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), &m_context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context,
                     [shown = std::move(shown)](QDBusPendingCallWatcher *finished) {
                         // The reply only says that the portal accepted the request, not that the
                         // user picked an application.
                         shown(!finished->isError());
                         finished->deleteLater();
                     });
}

} // namespace ostrel::desktop
