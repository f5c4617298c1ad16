#pragma once

#include <QObject>
#include <QStringList>

namespace ostrel::test {

// The desktop's file manager on the session bus, as the application's
// reveal reaches it: each ShowItems call is recorded.
class FakeFileManager1 final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shown;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId)
        shown.append(uris);
    }
};

} // namespace ostrel::test
