#pragma once

#include "actions/fileaction.h"

namespace ostrel::pdf {

// "Sign": stamps the signature the signing editor made ("signature", a
// Base64 PNG) on the places the user chose ("placements") of one dropped
// PDF, into "<name>-signed.pdf". A picture of the signature, drawn over the
// pages; not a certificate signature.
class SignPDFAction final : public actions::DeclaredAction {
public:
    explicit SignPDFAction(actions::ActionDeclaration declaration);

    actions::ActionInteraction interaction() const override;
    // Exactly one file, a PDF.
    bool accepts(const actions::ActionInput &input) const override;
    // Throws ActionError::unsupportedInput without a file, nothingToDo
    // without a usable picture or placement, and PDFSigner::sign's errors.
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;
};

} // namespace ostrel::pdf
