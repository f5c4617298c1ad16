#pragma once

#include "actions/fileaction.h"

#include <memory>

namespace ostrel::desktop {
class ClipboardWriter;
}

namespace ostrel::ocr {

// "Copy Text": puts the text of all dropped pictures and PDFs, joined by
// blank lines and trimmed, on the clipboard. The clipboard is written on the
// application's main thread.
class CopyTextAction final : public actions::DeclaredAction {
public:
    CopyTextAction(actions::ActionDeclaration declaration, std::shared_ptr<desktop::ClipboardWriter> clipboard);

    bool accepts(const actions::ActionInput &input) const override;
    // No outputs; the note "tool.copyText.done" with the number of characters
    // copied. Fails with the localised "No text was found." when there is no
    // text, and with ActionError::cannotWrite naming the clipboard when the
    // clipboard does not take it.
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;

private:
    std::shared_ptr<desktop::ClipboardWriter> m_clipboard;
};

} // namespace ostrel::ocr
