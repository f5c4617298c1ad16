/*
 * Builds petals for tests that need something to show but no work done. A PetalAction hands its
 * id, mode and symbol to the DeclaredAction base and keeps the title itself, returned as an
 * override; it accepts whatever input it is given, and its run does nothing. petalActions makes a
 * numbered list of them from two fixed tables.
 */
#pragma once

#include "actions/fileaction.h"

#include <memory>

namespace ostrel::test {

// A petal with the title and symbol a test chooses.
class PetalAction final : public actions::DeclaredAction {
public:
    PetalAction(QString id, QString title, QString symbol, actions::ActionMode mode = actions::ActionMode::convert)
        : DeclaredAction({ std::move(id), mode, QStringLiteral("convert.to"), std::move(symbol), 0 })
        , m_title(std::move(title))
    {
    }
    std::optional<QString> titleOverride() const override { return m_title; }
    bool accepts(const actions::ActionInput &) const override { return true; }
    actions::ActionResult run(const actions::ActionInput &,
                              const actions::ActionOptions &,
                              const actions::ActionContext &) const override
    {
        return {};
    }

private:
    QString m_title;
};

// `count` petals "p0", "p1", ... titled after formats, with real symbols.
inline QList<actions::ActionPtr> petalActions(int count)
{
    static const char *const titles[] = { "PNG", "JPEG", "HEIC", "WebP", "PDF", "TIFF", "GIF", "AVIF", "ICO",
                                          "ICNS", "BMP", "JPEG 2000", "Resize", "Crop", "Rotate", "Cut Out",
                                          "OCR", "Copy Text", "Metadata", "Tags", "Annotate", "Redact", "Add BG",
                                          "Mono", "Watermark", "Sign", "Merge", "Split", "Zip", "Extract" };
    static const char *const symbols[] = { "photo", "film", "waveform", "doc.text", "crop", "rotate.right",
                                           "scissors", "tag", "signature", "archivebox" };
    QList<actions::ActionPtr> actions;
    for (int i = 0; i < count; ++i) {
        // The tables repeat separately, after 30 titles and 10 symbols: p12 is "Resize" with
        // "waveform", and p30 is "PNG" with "photo" again. A table that grows or shrinks needs its
        // divisor changed too, or entries go unused or are read past the end.
        actions << std::make_shared<PetalAction>(u"p"_qs + QString::number(i),
                                                 QString::fromUtf8(titles[i % 30]),
                                                 QString::fromUtf8(symbols[i % 10]));
    }
    return actions;
}

} // namespace ostrel::test
