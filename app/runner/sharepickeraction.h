#pragma once

#include "run/appperformedaction.h"

namespace ostrel::runner {

class SharePickerHost;

// "Share…": the share picker at the drop point. Always succeeds: what the
// user then picks, or whether they pick at all, is theirs.
class SharePickerAction final : public run::AppPerformedAction {
public:
    // `host` must outlive the action.
    SharePickerAction(actions::ActionDeclaration declaration, SharePickerHost &host);

    bool accepts(const actions::ActionInput &input) const override { return !input.urls().isEmpty(); }
    bool perform(const QList<QUrl> &urls, QObject *window, QPointF point) const override;

private:
    SharePickerHost &m_host;
};

} // namespace ostrel::runner
