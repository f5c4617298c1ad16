#include "programentry.h"

#include "appinfo.h"
#include "appsettings.h"
#include "userdefaults.h"

#include "actions/actionregistry.h"
#include "localisation/l10n.h"
#include "ui/greentextselection.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace ostrel::shell {

int ProgramEntry::run(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(appDisplayName());
    QApplication::setApplicationVersion(appShortVersion());
    QApplication::setQuitOnLastWindowClosed(false);

    // The settings come first: loading them applies the stored language, so
    // every text after this point is in the user's language.
    AppSettings::shared();
    // Build the catalogue before the first drag needs it.
    actions::ActionRegistry::shared();

    ui::installGreenTextSelection();

    QSystemTrayIcon tray;
    QMenu menu;
    menu.addAction(localisation::L10n::text(u"menu.quit", QApplication::applicationName()), &app, &QApplication::quit);
    tray.setContextMenu(&menu);
    tray.setIcon(QIcon::fromTheme(QStringLiteral("applications-utilities")));
    tray.setToolTip(QApplication::applicationName());
    tray.show();
    const int status = QApplication::exec();
    UserDefaults::standard().flush();
    return status;
}

} // namespace ostrel::shell
