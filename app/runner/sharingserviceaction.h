#pragma once

#include "run/appperformedaction.h"

namespace ostrel::desktop {
class SharingService;
struct ShareFailure;
} // namespace ostrel::desktop
namespace ostrel::run {
class ToastController;
}

namespace ostrel::runner {

// A share petal that hands the dropped items to one sharing service: a phone
// paired through KDE Connect ("share.airdrop") or the mail application
// ("share.mail"). Each is offered only while its service can be used (a
// reachable paired phone, an installed xdg-email), and for files only:
// neither a mail nor KDE Connect takes a folder or a link.
class SharingServiceAction final : public run::AppPerformedAction {
public:
    // Which service the petal stands for; it picks the words of a failure.
    enum class Service {
        nearbyDevice,
        composeEmail,
    };

    // `service` may be null (no such service here); it and `toast` must
    // outlive the action.
    SharingServiceAction(actions::ActionDeclaration declaration,
                         Service kind,
                         desktop::SharingService *service,
                         run::ToastController &toast);

    bool accepts(const actions::ActionInput &input) const override;
    // Waits for the service's answer; a refusal is said in a toast and
    // answered as a failure.
    void perform(const QList<QUrl> &urls, QObject *window, QPointF point, Answer answer) const override;

    Service service() const { return m_kind; }

    // What the user is told when `kind`'s service did not take the files.
    static QString failureText(Service kind, const desktop::ShareFailure &failure);

private:
    Service m_kind;
    desktop::SharingService *m_service;
    run::ToastController &m_toast;
};

} // namespace ostrel::runner
