#pragma once

#include "actions/fileaction.h"

#include <QList>

namespace ostrel::pdf {

// The convert petals for PDF files: one per picture format (PNG, JPEG, HEIC,
// WebP, TIFF, in the format table's order; available when this build writes
// it), then one per text target (plain text, rich text, Word, HTML).
class PDFConvertActions final {
public:
    PDFConvertActions() = delete;
    static QList<actions::ActionPtr> all();
};

} // namespace ostrel::pdf
