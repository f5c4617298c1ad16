#include "sharingserviceaction.h"

#include "desktop/sharingservice.h"

namespace ostrel::runner {

SharingServiceAction::SharingServiceAction(actions::ActionDeclaration declaration,
                                           Service kind,
                                           desktop::SharingService *service)
    : AppPerformedAction(std::move(declaration))
    , m_kind(kind)
    , m_service(service)
{
}

bool SharingServiceAction::accepts(const actions::ActionInput &input) const
{
    if (input.urls().isEmpty()) {
        return false;
    }
    // Without a phone service there is no phone petal at all.
    if (m_kind == Service::nearbyDevice && !(m_service && m_service->isAvailable())) {
        return false;
    }
    // Neither a mail nor KDE Connect can take a folder.
    return !input.kinds().contains(actions::FileKind::folder);
}

bool SharingServiceAction::perform(const QList<QUrl> &urls, QObject *, QPointF) const
{
    if (!m_service || !m_service->canPerform(urls)) {
        return false;
    }
    return m_service->perform(urls);
}

} // namespace ostrel::runner
