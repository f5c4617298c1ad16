/*
 * Completes the set of services the settings and onboarding windows run on, so that their code
 * need not test most fields for null. A caller fills in what it wants to replace, such as a store
 * or a folder chooser, and resolved puts the application's shared objects and default functions
 * into the gaps of its own copy. checkForUpdates passes through as it came and may still be empty.
 */
#include "windowservices.h"

#include "aboutsettingsview.h"
#include "acknowledgementsview.h"

#include "actions/actionregistry.h"
#include "desktop/hotkey.h"
#include "desktop/qturlopener.h"
#include "desktop/session.h"
#include "localisation/l10n.h"
#include "services/apptelemetry.h"
#include "shell/appinfo.h"
#include "shell/appsettings.h"

#include <QFileDialog>

namespace ostrel::settings {

WindowServices resolved(WindowServices services)
{
    if (!services.settings) {
        services.settings = &shell::AppSettings::shared();
    }
    if (!services.registry) {
        services.registry = &actions::ActionRegistry::shared();
    }
    if (!services.telemetry) {
        services.telemetry = &services::AppTelemetry::shared();
    }
    if (!services.opener) {
        // Static, because the pointer handed out must outlive the windows; later calls share this
        // one opener.
        static desktop::QtUrlOpener opener;
        services.opener = &opener;
    }
    if (!services.hotKey) {
        services.hotKey = &desktop::HotKey::shared();
    }
    if (!services.orbPlaceable) {
        services.orbPlaceable = [] { return !desktop::isWaylandSession(); };
    }
    if (!services.reportsEnabled) {
        // This default and the next ask the shared telemetry even if services.telemetry was
        // supplied, so a caller that replaces telemetry replaces both functions too.
        services.reportsEnabled = [] { return services::AppTelemetry::shared().enabled(); };
    }
    if (!services.setReportsEnabled) {
        // Through telemetry: it stores the switch, sends "optin" or "optout"
        // and, when turned off, deletes what was counted and queued.
        services.setReportsEnabled = [](bool on) { services::AppTelemetry::shared().setEnabled(on); };
    }
    if (!services.chooseFolder) {
        services.chooseFolder = [](QWidget *parent) -> std::optional<QString> {
            QFileDialog dialog(parent);
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            dialog.setLabelText(QFileDialog::Accept, localisation::L10n::text(u"settings.output.choose"));
            // An accepted dialog with no selection counts as cancelled, so constFirst below never
            // runs on an empty list.
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
                return std::nullopt;
            }
            return dialog.selectedFiles().constFirst();
        };
    }
    if (services.dataFolder.isEmpty()) {
        // Creates the folder on disk as a side effect, which a caller that names its own folder
        // avoids.
        services.dataFolder = shell::appSupportDirectory();
    }
    if (services.acknowledgementsPath.isEmpty()) {
        services.acknowledgementsPath = AcknowledgementsView::builtInPath();
    }
    // Tests for presence, not emptiness as for the two paths above: a supplied empty string stays.
    if (!services.website) {
        services.website = AboutSettingsView::website().toString();
    }
    if (!services.supportAddress) {
        services.supportAddress = AboutSettingsView::supportAddress();
    }
    return services;
}

} // namespace ostrel::settings
