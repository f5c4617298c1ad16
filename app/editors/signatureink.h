#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ostrel::editors {

// The signature pad's pictures: a drawn signature cropped to its ink, or a
// typed name set in a handwriting face, both transparent around the ink.
// Pure functions of their arguments and the installed fonts; main thread
// (fonts).
class SignatureInk final {
public:
    SignatureInk() = delete;

    using Stroke = QList<QPointF>;
    // Whether a font family is installed.
    using FontCheck = std::function<bool(const QString &family)>;

    // The ink colours offered, the first being the default.
    static const QStringList &palette();

    // Arabic when any character lies in U+0600…U+06FF.
    static bool isArabic(QStringView text);
    // Arabic text with its spaces widened to em spaces (the handwriting
    // faces set a plain space too narrow between joined words); other text
    // as it is.
    static QString typedDisplayText(const QString &text);

    // The handwriting faces tried for `text`, in order.
    static QStringList fontCandidates(QStringView text);
    // The first installed candidate, else the default sans.
    static QString signatureFontName(QStringView text, const FontCheck &installed = isInstalled);
    static bool isInstalled(const QString &family);
    static const QString &fallbackFamily();
    // That face at `pixelSize`.
    static QFont signatureFont(QStringView text, qreal pixelSize, const FontCheck &installed = isInstalled);

    // `name` (trimmed, at most nameLimit characters) set at 162 px with
    // `ink`, cropped to the tight outline of its glyphs plus 30 px on every
    // side. None for a blank name or a picture too large to make.
    static std::optional<QImage> typedImage(const QString &name,
                                            const QColor &ink,
                                            const FontCheck &installed = isInstalled);

    // The finished strokes (points of the drawing area, y down) in `ink`,
    // 3.2 points wide with round ends, at three pixels per point, framed by
    // 8 points around the ink and never smaller than 20 × 20 points; strokes
    // of one point are not drawn. None without any point.
    static std::optional<QImage> drawnImage(const QList<Stroke> &strokes, const QColor &ink);

    static constexpr int nameLimit = 100;
    static constexpr qreal typedPixelSize = 162;
    static constexpr int typedMargin = 30;
    static constexpr qreal strokeWidth = 3.2;
    static constexpr qreal drawnScale = 3;
    static constexpr qreal drawnMargin = 8;
    static constexpr qreal drawnMinimumInk = 4;
};

} // namespace ostrel::editors
