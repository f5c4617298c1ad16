/*
 * Hands dropped files to a sharing service and tells the user when that fails. accepts() decides
 * whether a drop can be taken at all, and perform() passes the files on with a callback that
 * receives an optional failure. failureText() then words the failure by the kind of service, since
 * mail and phone have different messages.
 */
#include "sharingserviceaction.h"

#include "desktop/sharingservice.h"
#include "localisation/l10n.h"
#include "run/toastcontroller.h"

namespace ostrel::runner {

using desktop::ShareFailure;
using localisation::L10n;

SharingServiceAction::SharingServiceAction(actions::ActionDeclaration declaration,
                                           Service kind,
                                           desktop::SharingService *service,
                                           run::ToastController &toast)
    : AppPerformedAction(std::move(declaration))
    , m_kind(kind)
    , m_service(service)
    , m_toast(toast)
{
}

bool SharingServiceAction::accepts(const actions::ActionInput &input) const
{
    if (input.urls().isEmpty() || !(m_service && m_service->isAvailable())) {
        return false;
    }
    // One folder or link refuses the whole drop: two images and a folder are not accepted, rather
    // than sent without the folder.
    const QList<actions::FileKind> kinds = input.kinds();
    return !kinds.contains(actions::FileKind::folder) && !kinds.contains(actions::FileKind::link);
}

void SharingServiceAction::perform(const QList<QUrl> &urls, QObject *, QPointF, Answer answer) const
{
    // Still answers, so that the caller is not left waiting.
    if (!m_service) {
        answer(false);
        return;
    }
    // The callback copies the kind and refers to the toast directly, so it does not need this
    // action when the service replies.
    m_service->perform(urls,
                       [kind = m_kind, &toast = m_toast, answer = std::move(answer)](
                           const std::optional<ShareFailure> &failure) {
                           if (failure) {
                               toast.showFailure(failureText(kind, *failure));
                           }
                           answer(!failure);
                       });
}

QString SharingServiceAction::failureText(Service kind, const ShareFailure &failure)
{
    // Tested before the kind of service, because an unreadable file is worded the same for both.
    if (failure.kind == ShareFailure::Kind::unreadable) {
        return L10n::text(u"error.cannotRead", failure.detail);
    }
    // Mail has two messages: a missing receiver has its own, and whatever else remains, such as
    // noAnswer, gives "share.failed.mail.start".
    if (kind == Service::composeEmail) {
        return failure.kind == ShareFailure::Kind::noReceiver ? L10n::text(u"share.failed.mail.missing")
                                                              : L10n::text(u"share.failed.mail.start");
    }
    // Only the phone's failures get here. With no default label, a compiler can warn when a new
    // kind is not handled; `unreadable` has already returned above and is listed for completeness.
    switch (failure.kind) {
    case ShareFailure::Kind::noReceiver:
        return L10n::text(u"share.failed.phone.noDevice");
    case ShareFailure::Kind::serviceGone:
        return L10n::text(u"share.failed.phone.stopped");
    case ShareFailure::Kind::noAnswer:
        return L10n::text(u"share.failed.phone.noAnswer");
    case ShareFailure::Kind::receiverRefused:
        return L10n::text(u"share.failed.phone.refused");
    case ShareFailure::Kind::unreadable:
    case ShareFailure::Kind::failed:
        break;
    }
    return L10n::text(u"share.failed.phone.error", failure.detail);
}

} // namespace ostrel::runner
