#pragma once

#include "run/appperformedaction.h"

namespace ostrel::run {
class ToastController;
}

namespace ostrel::runner {

class SharePickerHost;

// "Share…": the share picker at the drop point. Succeeds once a chooser or a
// list of applications is shown: what the user then picks, or whether they
// pick at all, is theirs. Fails, saying so, when no application opens the
// dropped items.
class SharePickerAction final : public run::AppPerformedAction {
public:
    // Both must outlive the action.
    SharePickerAction(actions::ActionDeclaration declaration, SharePickerHost &host, run::ToastController &toast);

    bool accepts(const actions::ActionInput &input) const override { return !input.urls().isEmpty(); }
    void perform(const QList<QUrl> &urls, QObject *window, QPointF point, Answer answer) const override;

private:
    SharePickerHost &m_host;
    run::ToastController &m_toast;
};

} // namespace ostrel::runner
