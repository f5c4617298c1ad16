#pragma once

#include "openwithchooser.h"

#include <QDBusConnection>
#include <QObject>

namespace ostrel::desktop {

// The XDG desktop portal's application chooser: OpenURI.OpenFile with the
// "ask" option, given a read-only descriptor of the file.
class PortalOpenWith final : public OpenWithChooser {
public:
    explicit PortalOpenWith(QDBusConnection bus = QDBusConnection::sessionBus());

    bool isAvailable() const override;
    void choose(const QUrl &file, Shown shown) override;

    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString interface = QStringLiteral("org.freedesktop.portal.OpenURI");

private:
    QDBusConnection m_bus;
    QObject m_context;
};

} // namespace ostrel::desktop
