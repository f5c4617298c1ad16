// The process-wide updater, over this application's toast and browser. Made
// on first use, on the main thread, and kept until the process ends.

#include "desktopservices.h"

#include "localisation/l10n.h"
#include "net/httpsession.h"
#include "run/toastcontroller.h"
#include "services/appupdater.h"
#include "services/updatefeed.h"
#include "shell/appinfo.h"
#include "shell/userdefaults.h"
#include "telemetry/telemetry.h"

#include <QProcessEnvironment>

namespace ostrel::services {
namespace {

using localisation::L10n;
using run::ToastController;
using run::ToastModel;

// Used as the updater's `available` notice. The handlers are put in the model before the offer
// state, so the button already works when the toast appears. Clicking it opens the release's page
// and hides the toast; nothing is downloaded here.
void offerRelease(const AppcastItem &release)
{
    ToastController &toast = ToastController::shared();
    // The toast is shared with the action runner, so a cancel handler set for an earlier toast
    // must not stay attached to this offer.
    toast.model().setOnCancel({});
    // The page is copied into the handler, since `release` is only a reference and the click comes
    // after this function has returned.
    toast.model().setOnOffer([page = release.page] {
        runner::DesktopServices::shared().opener.open(page);
        ToastController::shared().hide();
    });
    // The size counts UTF-16 units: a release title of 40 leaves `wraps` false, one of 41 sets it.
    toast.model().setState(ToastModel::Offer {
        .title = L10n::text(u"about.version", release.version),
        .detail = release.title,
        .actionTitle = L10n::text(u"mode.download"),
        .symbol = QStringLiteral("arrow.down.circle"),
        .wraps = release.title.size() > 40,
    });
    toast.present();
    toast.scheduleHide(ToastController::offerHideDelay);
}

// Where no report may leave the machine (test runs, CI), no update check
// does either: the updater then has no feed.
UpdateFeed *feedUnlessSuppressed()
{
    if (telemetry::Telemetry::sendingSuppressed(QProcessEnvironment::systemEnvironment())) {
        return nullptr;
    }
    return new NetUpdateFeed(*new net::HttpSession);
}

// Turns an empty build setting into nullopt, so that the config carries an override only when the
// build names a feed base.
std::optional<QString> buildFeedBase()
{
    const QString base = QStringLiteral(OSTREL_UPDATE_FEED_BASE);
    return base.isEmpty() ? std::nullopt : std::optional<QString>(base);
}

} // namespace

// The arguments are evaluated once, on the first call, so the feed and its suppression are settled
// then and a later change of the environment has no effect. The notices look up the toast when
// they fire, so making the updater does not itself make the toast.
AppUpdater &AppUpdater::shared()
{
    static auto *instance = new AppUpdater(shell::UserDefaults::standard(),
        Config {
            .version = shell::appShortVersion(),
            .feedBaseOverride = buildFeedBase(),
            .language = {},
            .now = {},
            .scheduler = nullptr,
            .feed = feedUnlessSuppressed(),
            .notices = {
                .updated =
                    [](const QString &version) {
                        ToastController::shared().showDone(L10n::text(u"update.done", version), std::nullopt, {});
                    },
                .available = offerRelease,
                .upToDate =
                    [](const QString &version) {
                        ToastController::shared().showDone(L10n::text(u"about.version", version), std::nullopt, {});
                    },
                .failed =
                    [](const AppUpdater::CheckFailure &failure) {
                        ToastController::shared().showFailure(AppUpdater::describe(failure));
                    },
            },
        });
    return *instance;
}

} // namespace ostrel::services
