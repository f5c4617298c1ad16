#include "sharepickeraction.h"

#include "sharepickerhost.h"

namespace ostrel::runner {

SharePickerAction::SharePickerAction(actions::ActionDeclaration declaration, SharePickerHost &host)
    : AppPerformedAction(std::move(declaration))
    , m_host(host)
{
}

bool SharePickerAction::perform(const QList<QUrl> &urls, QObject *, QPointF point) const
{
    m_host.show(urls, point);
    return true;
}

} // namespace ostrel::runner
