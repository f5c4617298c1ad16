/*
 * Builds a movie action from its table row: the declaration goes to the base class, title and
 * interaction are kept here, and input is judged by kind alone.
 */
#include "videorowaction.h"
#include "foundation/localpath.h"

#include <QFileInfo>

namespace ostrel::media {

VideoRowAction::VideoRowAction(const VideoActionRow &row)
    : DeclaredAction(row.declaration)
    , m_titleOverride(row.titleOverride)
    , m_interaction(row.interaction)
{
}

bool VideoRowAction::accepts(const actions::ActionInput &input) const
{
    return VideoActions::acceptsOnlyKinds(input, { actions::FileKind::video });
}

QString VideoRowAction::outputName(const QUrl &output)
{
    return QFileInfo(foundation::LocalPath::ofUrl(output)).fileName();
}

} // namespace ostrel::media
