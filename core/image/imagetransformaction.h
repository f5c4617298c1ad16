#pragma once

#include "chargedaction.h"
#include "image.h"

#include "actions/fileaction.h"

#include <QSize>

namespace ostrel::image {

class MemoryBudget;

// A single-picture edit (resize, rotate, crop, redact, annotate, background,
// grayscale, watermark). A subclass says how to transform one picture and how
// to suffix the output's name; this class accepts the input and runs the
// whole load-transform-write pipeline for every file, one after another.
class ImageTransformAction : public actions::DeclaredAction, public ChargedAction {
public:
    using DeclaredAction::DeclaredAction;

    // The text joined to the output's base name with "-".
    virtual QString outputSuffix(const actions::ActionOptions &options) const = 0;
    // The edit itself, on the upright picture. An error ends the run. Called
    // from worker threads, several files at once: keep it free of shared
    // mutable state.
    virtual Image transform(const Image &image, const actions::ActionOptions &options) const = 0;
    // True when the result must keep transparency: a source format without
    // alpha then gives PNG.
    virtual bool needsAlpha() const { return false; }
    // The bytes `transform` holds for a picture of `size` beyond the
    // picture itself (a full-size working copy it draws on); 0 for an edit
    // that streams from the picture to the writer.
    virtual qint64 workingBytes(QSize size, const actions::ActionOptions &options) const;
    // The size of the result for a picture of `size`, as far as the options
    // tell it before a pixel is read: what the writer is charged for.
    virtual QSize resultSize(QSize size, const actions::ActionOptions &options) const;

    // Only pictures this program reads, and nothing else.
    bool accepts(const actions::ActionInput &input) const override;
    // Every file with the outcome of one after another, in input order
    // (several run at once on the CPU pool, see OrderedBatch, so `transform`
    // may run on any thread): cancellation checked before each, each
    // output's name reserved in input order, progress (i + 1) ÷ n after
    // each. The first failure ends the run and leaves no output of its own;
    // earlier outputs stay. Outputs in input order, no note.
    // Files are admitted by MemoryBudget::shared() with their charge
    // (PictureBatch); a file that cannot fit it alone fails the run with a
    // text that says so.
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context,
                              MemoryBudget &budget) const override;
    // The decoded first picture, `workingBytes` and the writer of the
    // format the result is written in, for a picture of `resultSize`.
    qint64 charge(const QUrl &source, const actions::ActionOptions &options) const override;
};

} // namespace ostrel::image
