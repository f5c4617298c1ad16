#pragma once

#include "run/appperformedaction.h"

namespace ostrel::desktop {
class ClipboardWriter;
}
namespace ostrel::run {
class ToastController;
}

namespace ostrel::runner {

// "Copy path": puts the dropped items' paths on the clipboard as plain text,
// one per line, and says "Path copied" with the first path.
class CopyPathAction final : public run::AppPerformedAction {
public:
    // Both must outlive the action.
    CopyPathAction(actions::ActionDeclaration declaration, desktop::ClipboardWriter &clipboard, run::ToastController &toast);

    bool accepts(const actions::ActionInput &input) const override { return !input.urls().isEmpty(); }
    void perform(const QList<QUrl> &urls, QObject *window, QPointF point, Answer answer) const override;

    // The paths joined by line feeds, without a final one.
    static QString pathText(const QList<QUrl> &urls);

private:
    desktop::ClipboardWriter &m_clipboard;
    run::ToastController &m_toast;
};

} // namespace ostrel::runner
