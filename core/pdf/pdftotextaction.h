#pragma once

#include "styledtext.h"

#include "documents/documentformat.h"

#include "actions/fileaction.h"

namespace ostrel::pdf {

// A convert petal that writes the text layer of dropped PDFs as one text
// document each (plain text, rich text, Word or HTML), beside each source:
// plain text as it is read, the rich formats with the look of the text
// through the document converter.
class PDFToTextAction final : public actions::FileAction {
public:
    PDFToTextAction(documents::DocumentFormat target, actions::ActionMode mode, QString titleKey, QString symbol);

    const documents::DocumentFormat &target() const { return m_target; }

    QString id() const override;
    actions::ActionMode mode() const override { return m_mode; }
    QString titleKey() const override { return m_titleKey; }
    std::optional<QString> titleOverride() const override { return m_target.label(); }
    QString symbol() const override { return m_symbol; }
    int sortOrder() const override;
    bool accepts(const actions::ActionInput &input) const override;
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;

    // The text of every page of the PDF at `path`, in page order, joined by
    // line feed, form feed, line feed between pages that gave text; styled
    // when `styled` is set. Pages are read in parallel. Throws ActionError
    // (through PDFInput's rules) and CancelledError.
    static StyledText documentText(const QUrl &url,
                                   bool styled,
                                   const actions::ActionContext &context,
                                   const std::function<void(double)> &pageProgress = {});

private:
    documents::DocumentFormat m_target;
    actions::ActionMode m_mode;
    QString m_titleKey;
    QString m_symbol;
};

} // namespace ostrel::pdf
