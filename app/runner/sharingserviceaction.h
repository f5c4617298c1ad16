#pragma once

#include "run/appperformedaction.h"

namespace ostrel::desktop {
class SharingService;
}

namespace ostrel::runner {

// A share petal that hands the dropped items to one sharing service: a phone
// paired through KDE Connect ("share.airdrop") or the mail application
// ("share.mail").
class SharingServiceAction final : public run::AppPerformedAction {
public:
    // Which service the petal stands for; it decides when the petal is offered.
    // Both are offered for files only: neither a mail nor KDE Connect takes a
    // folder.
    enum class Service {
        nearbyDevice, // offered only while the service is there
        composeEmail,
    };

    // `service` may be null (no such service here); it must outlive the action.
    SharingServiceAction(actions::ActionDeclaration declaration, Service kind, desktop::SharingService *service);

    bool accepts(const actions::ActionInput &input) const override;
    // False when there is no service or it cannot take the items; else hands
    // them over without waiting for the outcome.
    bool perform(const QList<QUrl> &urls, QObject *window, QPointF point) const override;

    Service service() const { return m_kind; }

private:
    Service m_kind;
    desktop::SharingService *m_service;
};

} // namespace ostrel::runner
