#pragma once

#include "filepreviewer.h"

#include <QDBusConnection>

namespace ostrel::desktop {

// GNOME's previewer (Sushi) over D-Bus: org.gnome.NautilusPreviewer,
// ShowFile(uri, window id, close if shown). Available when it runs or the bus
// can start it.
class GnomePreviewer final : public FilePreviewer {
public:
    explicit GnomePreviewer(QDBusConnection bus = QDBusConnection::sessionBus());

    bool isAvailable() const override;
    void show(const QUrl &file) override;

    static inline const QString service = QStringLiteral("org.gnome.NautilusPreviewer");
    static inline const QString path = QStringLiteral("/org/gnome/NautilusPreviewer");

private:
    QDBusConnection m_bus;
};

} // namespace ostrel::desktop
