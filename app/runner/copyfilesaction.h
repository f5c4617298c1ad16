#pragma once

#include "run/appperformedaction.h"

namespace ostrel::desktop {
class ClipboardWriter;
}
namespace ostrel::run {
class ToastController;
}

namespace ostrel::runner {

// "Copy": puts the dropped files on the clipboard so a file manager can paste
// them, and says "Copied N files".
class CopyFilesAction final : public run::AppPerformedAction {
public:
    // Both must outlive the action.
    CopyFilesAction(actions::ActionDeclaration declaration, desktop::ClipboardWriter &clipboard, run::ToastController &toast);

    bool accepts(const actions::ActionInput &input) const override { return !input.urls().isEmpty(); }
    void perform(const QList<QUrl> &urls, QObject *window, QPointF point, Answer answer) const override;

private:
    desktop::ClipboardWriter &m_clipboard;
    run::ToastController &m_toast;
};

} // namespace ostrel::runner
