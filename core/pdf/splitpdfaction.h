#pragma once

#include "actions/fileaction.h"

#include <QList>

namespace ostrel::pdf {

// A closed range of page indices counted from 0 (first <= last).
struct PageRange {
    int first = 0;
    int last = 0;
    bool operator==(const PageRange &) const = default;
};

// The tools petal that writes the pages of each dropped PDF into separate
// PDFs inside a new folder: one per page, or one per typed page range.
// Options: "mode" ("each" or "ranges") and "ranges" (the range text).
class SplitPDFAction final : public actions::DeclaredAction {
public:
    explicit SplitPDFAction(actions::ActionDeclaration declaration);

    actions::ActionInteraction interaction() const override;
    bool accepts(const actions::ActionInput &input) const override;
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;

    // Reads typed page ranges such as "1-3, 5, 8-" for a document of
    // `pageCount` pages. Items are separated by ",", "،" or ";"; each is a
    // page number or two numbers around "-", either side of which may be left
    // open ("-4", "7-", and "-" alone for every page); reversed ranges are
    // turned round and ranges are clamped to the document. An item that is
    // blank, that holds text but no digit, or that lies wholly outside the
    // document gives no range. Ranges come back in the order typed,
    // duplicates and overlaps kept.
    static QList<PageRange> parseRanges(const QString &text, int pageCount);
};

} // namespace ostrel::pdf
