#pragma once

#include "filemanager.h"

#include <QDBusConnection>
#include <QObject>

namespace ostrel::desktop {

class UrlOpener;

// The freedesktop file-manager interface (org.freedesktop.FileManager1,
// ShowItems), which Nautilus, Dolphin, Nemo, Caja and Thunar offer. When no
// file manager answers on the bus, or the call fails, the folder of the first
// item is opened instead.
class DBusFileManager final : public FileManager {
public:
    // `opener` must outlive this object.
    explicit DBusFileManager(UrlOpener &opener, QDBusConnection bus = QDBusConnection::sessionBus());

    void reveal(const QList<QUrl> &items) override;

    static inline const QString service = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString path = QStringLiteral("/org/freedesktop/FileManager1");

private:
    void openFolder(const QUrl &item);

    UrlOpener &m_opener;
    QDBusConnection m_bus;
    // The context of pending replies: they are dropped with this object.
    QObject m_context;
};

} // namespace ostrel::desktop
