#pragma once

#include "styledtext.h"

#include <QString>

namespace ostrel::pdf {

// A text document format the PDF text petals write: its short id, shown
// label, written extension and type identifier.
struct TextTarget {
    QString id;
    QString label;
    QString ext;
    QString utType;
    bool operator==(const TextTarget &) const = default;

    static TextTarget txt();
    static TextTarget rtf();
    static TextTarget docx();
    static TextTarget html();
};

// Writes `text` to the file at `path` in `target`'s format: plain text as
// UTF-8 (styles dropped), the rich formats with their styles. Throws
// ActionError::encoderUnavailable naming the target's label when it cannot be
// written, or the file system's error.
void writeTextDocument(const StyledText &text, const TextTarget &target, const QString &path);

} // namespace ostrel::pdf
