#include "gnomepreviewer.h"

#include "busservice.h"

#include <QDBusMessage>
#include <QDBusPendingCall>

namespace ostrel::desktop {

GnomePreviewer::GnomePreviewer(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

bool GnomePreviewer::isAvailable() const
{
    return isBusServiceAvailable(m_bus, service);
}

void GnomePreviewer::show(const QUrl &file)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("ShowFile"));
    // No parent window: the previewer opens on its own, and this application
    // keeps the focus where the user's work is.
    call << QString::fromUtf8(file.toEncoded()) << 0 << false;
    m_bus.asyncCall(call);
}

} // namespace ostrel::desktop
