#pragma once

#include "image/imageformat.h"

#include "actions/fileaction.h"

namespace ostrel::pdf {

// A convert petal that renders every page of dropped PDFs at 144 dpi (at most
// 10000 pixels on the longer side) as a picture in one format: a one-page PDF
// becomes one picture beside it, a longer one a folder ("report pages")
// holding report-01.png and so on.
class PDFToImagesAction final : public actions::FileAction {
public:
    PDFToImagesAction(image::ImageFormat format, actions::ActionMode mode, QString titleKey, QString symbol);

    static constexpr int maxPixels = 10000;
    static constexpr double dpi = 144.0;

    const image::ImageFormat &format() const { return m_format; }

    QString id() const override;
    actions::ActionMode mode() const override { return m_mode; }
    QString titleKey() const override { return m_titleKey; }
    std::optional<QString> titleOverride() const override { return m_format.label; }
    QString symbol() const override { return m_symbol; }
    int sortOrder() const override;
    bool accepts(const actions::ActionInput &input) const override;
    // Whether this build writes the pictures' format.
    bool isAvailable() const override;
    // Pages are rendered and encoded on every core; each page's file name is
    // fixed by its number, so names come out in page order whichever page
    // finishes first.
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;

private:
    image::ImageFormat m_format;
    actions::ActionMode m_mode;
    QString m_titleKey;
    QString m_symbol;
};

} // namespace ostrel::pdf
