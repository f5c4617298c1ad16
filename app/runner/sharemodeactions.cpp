/*
 * Builds the share actions from a set of services. The overload without arguments fills a
 * ShareServices from the process-wide instances and passes it to the other one, which makes each
 * action with a declaration from petal(). The actions receive the services themselves and not the
 * struct, so the struct can be a temporary.
 */
#include "sharemodeactions.h"

#include "copyfilesaction.h"
#include "copypathaction.h"
#include "desktopservices.h"
#include "sharepickeraction.h"
#include "sharepickerhost.h"
#include "sharingserviceaction.h"

#include "run/toastcontroller.h"

namespace ostrel::runner {

using actions::ActionDeclaration;
using actions::ActionMode;

namespace {

// The id fills both the first and the third field: petal(u"share.mail", u"envelope", 30) gives {
// "share.mail", share, "share.mail", "envelope", 30 }.
ActionDeclaration petal(const char16_t *id, const char16_t *symbol, int sortOrder)
{
    const QString name = QString::fromUtf16(id);
    return { name, ActionMode::share, name, QString::fromUtf16(symbol), sortOrder };
}

} // namespace

QList<actions::ActionPtr> shareModeActions(const ShareServices &services)
{
    // These three are dereferenced below. The phone and mail services are passed on as pointers
    // and may be null: their actions then accept no drop.
    Q_ASSERT(services.clipboard && services.toast && services.picker);
    // The sort orders rise with the position in the list (10, 20, 30, 60, 70); a petal added here
    // needs a number that keeps the two in step.
    return {
        std::make_shared<SharingServiceAction>(petal(u"share.airdrop", u"dot.radiowaves.left.and.right", 10),
                                               SharingServiceAction::Service::nearbyDevice,
                                               services.phone,
                                               *services.toast),
        std::make_shared<SharePickerAction>(petal(u"share.more", u"square.and.arrow.up", 20),
                                            *services.picker,
                                            *services.toast),
        std::make_shared<SharingServiceAction>(petal(u"share.mail", u"envelope", 30),
                                               SharingServiceAction::Service::composeEmail,
                                               services.mail,
                                               *services.toast),
        std::make_shared<CopyFilesAction>(petal(u"share.copyFiles", u"doc.on.doc", 60), *services.clipboard, *services.toast),
        std::make_shared<CopyPathAction>(petal(u"share.copyPath", u"link", 70), *services.clipboard, *services.toast),
    };
}

QList<actions::ActionPtr> shareModeActions()
{
    DesktopServices &desktop = DesktopServices::shared();
    return shareModeActions({
        .clipboard = &desktop.clipboard,
        .toast = &run::ToastController::shared(),
        .phone = &desktop.phone,
        .mail = &desktop.mail,
        .picker = &SharePickerHost::shared(),
    });
}

} // namespace ostrel::runner
