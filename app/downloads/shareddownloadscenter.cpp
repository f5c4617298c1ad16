// The application's downloads centre over this desktop: the store in the
// application's data folder, the shared media-link client, the clipboard,
// the toast, telemetry and logind on the system bus.

#include "downloadscenter.h"

#include "desktop/logindpower.h"
#include "desktop/qtclipboard.h"
#include "downloads/downloadclient.h"
#include "localisation/l10n.h"
#include "run/toastcontroller.h"
#include "services/apptelemetry.h"
#include "shell/appinfo.h"
#include "shell/appsettings.h"

#include <QDBusConnection>
#include <QDir>

namespace ostrel::downloadsui {

DownloadsCenter &DownloadsCenter::shared()
{
    static auto *clipboard = new desktop::QtClipboard;
    static auto *power = new desktop::LogindPower(QDBusConnection::systemBus(),
                                                  shell::appDisplayName(),
                                                  localisation::L10n::text(u"dm.sleepInhibit"));
    static auto *center = new DownloadsCenter({
        .storePath = QDir(shell::appSupportDirectory()).filePath(QStringLiteral("downloads.json")),
        .resolver =
            [client = downloads::DownloadClient::shared()](
                const QUrl &link, const QString &kind, const foundation::CancellationToken &cancel) {
                return client->resolve(link, kind, cancel);
            },
        .settings = &shell::AppSettings::shared(),
        .clipboard = clipboard,
        .toast = &run::ToastController::shared(),
        .telemetry = &services::AppTelemetry::shared(),
        .scheduler = &run::DelayScheduler::mainLoop(),
        .power = power,
    });
    return *center;
}

} // namespace ostrel::downloadsui
