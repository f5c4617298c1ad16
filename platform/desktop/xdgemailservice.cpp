/*
 * Hands files to the user's mail application by starting xdg-email as a detached process. Each
 * path through perform() calls `done` once, before it returns: with a failure for an unreadable
 * item, a missing program or a failed start, else with nothing.
 */
#include "xdgemailservice.h"

#include "processlauncher.h"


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

// Two files give four arguments: --attach, first path, --attach, second path.
QStringList XdgEmailService::arguments(const QList<QUrl> &items)
{
    QStringList args;
    for (const QUrl &item : items) {
        args << QStringLiteral("--attach") << item.toLocalFile();
    }
    return args;
}

void XdgEmailService::perform(const QList<QUrl> &items, Done done)
{
    if (const std::optional<ShareFailure> unreadable = unreadableItem(items)) {
        done(*unreadable);
        return;
    }
    // Looked up again, since the program may have gone since isAvailable() was asked.
    const QString path = m_launcher.findProgram(program);
    if (path.isEmpty()) {
        done(ShareFailure { ShareFailure::Kind::noReceiver, {} });
        return;
    }
    if (!m_launcher.startDetached(path, arguments(items))) {
        done(ShareFailure { ShareFailure::Kind::failed, path });
        return;
    }
    done(std::nullopt);
}

} // namespace ostrel::desktop
