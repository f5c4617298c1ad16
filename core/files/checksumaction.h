#pragma once

#include "actions/fileaction.h"

#include <QByteArray>
#include <QString>

namespace ostrel::files {

// The tools petal that writes one list of the SHA-256 of every dropped file,
// in drop order, in the form `sha256sum -c` checks: for one file "photo.jpg"
// the list "photo.jpg.sha256", for several "checksums.sha256".
class ChecksumAction final : public actions::DeclaredAction {
public:
    explicit ChecksumAction(actions::ActionDeclaration declaration);

    bool accepts(const actions::ActionInput &input) const override;
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;

    // One line of the list, line feed included: the digest, two spaces and
    // the name. A name holding a backslash, line feed or carriage return is
    // written with those escaped ("\\", "\n", "\r") and the line starts with
    // a backslash, as coreutils writes and reads it.
    static QByteArray listLine(const QString &hexDigest, const QString &fileName);
};

} // namespace ostrel::files
