#include "programentry.h"

#include "actions/actionregistry.h"
#include "localisation/l10n.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace ostrel::shell {

int ProgramEntry::run(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral(OSTREL_DISPLAY_NAME));
    QApplication::setApplicationVersion(QStringLiteral(OSTREL_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    // Build the catalogue before the first drag needs it.
    actions::ActionRegistry::shared();

    QSystemTrayIcon tray;
    QMenu menu;
    menu.addAction(localisation::L10n::text(u"menu.quit", QApplication::applicationName()), &app, &QApplication::quit);
    tray.setContextMenu(&menu);
    tray.setIcon(QIcon::fromTheme(QStringLiteral("applications-utilities")));
    tray.setToolTip(QApplication::applicationName());
    tray.show();
    return QApplication::exec();
}

} // namespace ostrel::shell
