#pragma once

#include "chargedaction.h"
#include "imageconverter.h"
#include "imageformat.h"

#include "actions/fileaction.h"

namespace ostrel::image {

// A convert petal: every dropped picture to one format of the table, beside
// its source (or where the planner says), named like it with the format's
// extension; pictures already in that format are skipped. The PDF petal puts
// all dropped pictures into one PDF instead, a page each.
class ImageConvertAction final : public actions::FileAction, public ChargedAction {
public:
    explicit ImageConvertAction(ImageFormat format, actions::ActionMode mode = actions::ActionMode::convert);

    const ImageFormat &format() const { return m_format; }

    QString id() const override;
    actions::ActionMode mode() const override { return m_mode; }
    QString titleKey() const override;
    std::optional<QString> titleOverride() const override { return m_format.label; }
    QString symbol() const override;
    int sortOrder() const override;
    // Pictures this program reads, not all already in the target format
    // (the PDF petal takes PDFs-to-be of any picture).
    bool accepts(const actions::ActionInput &input) const override;
    // Whether this build writes the format (its writer is tried on first
    // asking, so building the petals starts no encoder).
    bool isAvailable() const override;
    // Conversions run on several cores with the outcome of one file after
    // another (see OrderedBatch): cancellation checked before each file,
    // progress (i + 1) ÷ n after each converted one, the first failure ends
    // the run keeping earlier outputs. No output at all is
    // ActionError::nothingToDo. The PDF petal writes "<first>.pdf", or
    // "<first>-<combined>.pdf" for several pictures, and is not cancelled
    // once started. Each picture is admitted by MemoryBudget::shared() with
    // its charge (PictureBatch), the PDF petal's run with its largest
    // picture's; a picture that cannot fit it alone fails the run with a
    // text that says so.
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context,
                              MemoryBudget &budget) const override;
    // ImageConverter::charge in this petal's format.
    qint64 charge(const QUrl &source, const actions::ActionOptions &options) const override;

private:
    actions::ActionResult runPDF(const actions::ActionInput &input,
                                 const actions::ActionOptions &options,
                                 const actions::ActionContext &context,
                                 MemoryBudget &budget) const;

    ImageFormat m_format;
    actions::ActionMode m_mode;
};

// The convert petals, one per row of the format table, in table order; built
// anew on every call. A petal whose format this build cannot write is not
// available, so it is never listed.
class ImageConvertActions final {
public:
    ImageConvertActions() = delete;
    static QList<actions::ActionPtr> all();
};

} // namespace ostrel::image
