#pragma once

#include "videoactions.h"

#include "actions/fileaction.h"

#include <QUrl>

namespace ostrel::media {

// A video petal declared by a row of VideoActions::rows(): its declaration,
// title and interaction are the row's, and it accepts movies only (at least
// one dropped item, every one a video; the files are not opened).
class VideoRowAction : public actions::DeclaredAction {
public:
    explicit VideoRowAction(const VideoActionRow &row);

    std::optional<QString> titleOverride() const override { return m_titleOverride; }
    actions::ActionInteraction interaction() const override { return m_interaction; }
    bool accepts(const actions::ActionInput &input) const override;

protected:
    // The file name of a reserved output, as errors name it.
    static QString outputName(const QUrl &output);

private:
    std::optional<QString> m_titleOverride;
    actions::ActionInteraction m_interaction;
};

} // namespace ostrel::media
