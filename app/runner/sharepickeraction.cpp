/*
 * Passes the dropped items to the picker host and turns its yes or no into the action's answer,
 * after a failure toast when it is no.
 */
#include "sharepickeraction.h"

#include "sharepickerhost.h"

#include "localisation/l10n.h"
#include "run/toastcontroller.h"

namespace ostrel::runner {

SharePickerAction::SharePickerAction(actions::ActionDeclaration declaration,
                                     SharePickerHost &host,
                                     run::ToastController &toast)
    : AppPerformedAction(std::move(declaration))
    , m_host(host)
    , m_toast(toast)
{
}

void SharePickerAction::perform(const QList<QUrl> &urls, QObject *, QPointF point, Answer answer) const
{
    // The host may call back after perform() has returned, so the callback owns the answer and
    // refers to the toast directly, not through this action.
    m_host.show(urls, point, [&toast = m_toast, answer = std::move(answer)](bool shown) {
        if (!shown) {
            toast.showFailure(localisation::L10n::text(u"share.noApplication"));
        }
        answer(shown);
    });
}

} // namespace ostrel::runner
