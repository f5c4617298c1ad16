#pragma once

#include "compressionlevel.h"
#include "image/chargedaction.h"

#include "actions/fileaction.h"

namespace ostrel::imagetools {

// "Compress": a smaller copy of every dropped picture and PDF, named
// "<name>-compressed.<its own extension>". The tools petal asks for the
// level; the share petal (`quick`) compresses at the balanced level at once.
// A file that does not get smaller is copied unchanged, and the note says so
// when that happened to every file.
class CompressAction final : public actions::FileAction, public image::ChargedAction {
public:
    explicit CompressAction(bool quick);

    QString id() const override;
    actions::ActionMode mode() const override;
    QString titleKey() const override;
    QString symbol() const override;
    int sortOrder() const override;
    actions::ActionInteraction interaction() const override;
    bool quick() const { return m_quick; }

    bool accepts(const actions::ActionInput &input) const override;
    // Files run on several cores with the outcome of one after another:
    // cancellation before each, progress (i + 1) ÷ n after each, the first
    // failure ends the run keeping earlier outputs. The note is
    // "tool.compress.noGain", or "tool.compress.saved" with the saved size
    // and the saved share in whole percent. Each picture is admitted by
    // image::MemoryBudget::shared() with its charge (image::PictureBatch); a
    // picture that cannot fit it alone fails the run with a text that says
    // so.
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context,
                              image::MemoryBudget &budget) const override;
    // ImageCompressor::charge at the level chosen; 0 for a PDF.
    qint64 charge(const QUrl &source, const actions::ActionOptions &options) const override;

    // The input test shared with the metadata tools: at least one item, all
    // PDFs or pictures this program reads.
    static bool acceptsPicturesAndPDFs(const actions::ActionInput &input);
    // The level the options ask for; balanced when absent or unknown.
    static CompressionLevel level(const actions::ActionOptions &options);
    // A byte count as the note shows it: 1000-based units, whole kilobytes,
    // one decimal for megabytes, two from gigabytes up, in the user's
    // locale.
    static QString savedSizeText(qint64 bytes);

private:
    CompressionLevel chosenLevel(const actions::ActionOptions &options) const;

    bool m_quick;
};

} // namespace ostrel::imagetools
