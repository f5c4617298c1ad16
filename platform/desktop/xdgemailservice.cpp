#include "xdgemailservice.h"

#include "processlauncher.h"

#include <QFileInfo>

namespace ostrel::desktop {

namespace {
const QString program = QStringLiteral("xdg-email");
}

XdgEmailService::XdgEmailService(ProcessLauncher &launcher)
    : m_launcher(launcher)
{
}

bool XdgEmailService::isAvailable() const
{
    return !m_launcher.findProgram(program).isEmpty();
}

bool XdgEmailService::canPerform(const QList<QUrl> &items) const
{
    if (items.isEmpty() || !isAvailable()) {
        return false;
    }
    for (const QUrl &item : items) {
        if (!item.isLocalFile() || !QFileInfo(item.toLocalFile()).isFile()) {
            return false;
        }
    }
    return true;
}

QStringList XdgEmailService::arguments(const QList<QUrl> &items)
{
    QStringList args;
    for (const QUrl &item : items) {
        args << QStringLiteral("--attach") << item.toLocalFile();
    }
    return args;
}

bool XdgEmailService::perform(const QList<QUrl> &items)
{
    const QString path = m_launcher.findProgram(program);
    if (path.isEmpty()) {
        return false;
    }
    return m_launcher.startDetached(path, arguments(items));
}

} // namespace ostrel::desktop
