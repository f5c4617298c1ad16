/*
 * Turns pen strokes or a typed name into a cropped picture with a transparent ground. Both ways
 * measure the ink first, size the picture from that box plus a margin, and then paint with the box
 * moved in by the margin. The typed way also picks a font by the script of the text. Where there
 * is nothing to show, or the size is not allowed, the caller gets no picture instead of a blank
 * one.
 */
#include "signatureink.h"

#include "pdf/pdfsigner.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace ostrel::editors {

namespace {

// A picture is made only when its pixels are within the cap every signature
// is held to.
std::optional<QImage> transparentImage(qint64 width, qint64 height)
{
    // The sides come in as 64-bit values, so the product of two int-sized sides is compared
    // without overflowing.
    if (width < 1 || height < 1 || width * height > pdf::PDFSigner::maxSignaturePixels) {
        return std::nullopt;
    }
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    // QImage is null when its memory could not be allocated.
    if (image.isNull()) {
        return std::nullopt;
    }
    // A new QImage has undefined pixels, so it must be filled before anything is painted on it.
    image.fill(Qt::transparent);
    return image;
}

} // namespace

const QStringList &SignatureInk::palette()
{
    static const QStringList colours { QStringLiteral("#14213D"), QStringLiteral("#111111"), QStringLiteral("#1E40AF") };
    return colours;
}

bool SignatureInk::isArabic(QStringView text)
{
    // One matching character decides for the whole text, so a name in mixed scripts is treated as
    // Arabic.
    for (const char32_t c : text.toUcs4()) {
        if (c >= 0x0600 && c <= 0x06FF) {
            return true;
        }
    }
    return false;
}

QString SignatureInk::typedDisplayText(const QString &text)
{
    if (!isArabic(text)) {
        return text;
    }
    QString display = text;
    display.replace(u' ', QChar(0x2003));
    return display;
}

QStringList SignatureInk::fontCandidates(QStringView text)
{
    if (isArabic(text)) {
        return { QStringLiteral("Amiri"), QStringLiteral("Noto Naskh Arabic"), QStringLiteral("Scheherazade") };
    }
    return { QStringLiteral("Dancing Script"), QStringLiteral("Z003"), QStringLiteral("TeX Gyre Chorus") };
}

bool SignatureInk::isInstalled(const QString &family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

const QString &SignatureInk::fallbackFamily()
{
    static const QString family = QStringLiteral("sans-serif");
    return family;
}

QString SignatureInk::signatureFontName(QStringView text, const FontCheck &installed)
{
    for (const QString &family : fontCandidates(text)) {
        // An empty checker counts every candidate as missing; calling it would throw.
        if (installed && installed(family)) {
            return family;
        }
    }
    return fallbackFamily();
}

QFont SignatureInk::signatureFont(QStringView text, qreal pixelSize, const FontCheck &installed)
{
    QFont font(signatureFontName(text, installed));
    font.setStyleHint(QFont::SansSerif);
    // Qt refuses pixel sizes of zero or less, so small values are raised to 1.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    return font;
}

std::optional<QImage> SignatureInk::typedImage(const QString &name, const QColor &ink, const FontCheck &installed)
{
    // The cut comes before the trim, so leading spaces use up the limit: 100 spaces followed by a
    // name give no picture.
    const QString trimmed = name.left(nameLimit).trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QString text = typedDisplayText(trimmed);
    QPainterPath path;
    path.addText(QPointF(0, 0), signatureFont(text, typedPixelSize, installed), text);
    const QRectF bounds = path.boundingRect();
    // Characters without an outline leave the path empty even though the name is not blank.
    if (bounds.isEmpty()) {
        return std::nullopt;
    }
    // The fraction is dropped: ink 200.7 wide gives 260 pixels, taking less than a pixel from the
    // far margin and none from the ink.
    const auto width = static_cast<qint64>(bounds.width() + 2 * typedMargin);
    const auto height = static_cast<qint64>(bounds.height() + 2 * typedMargin);
    std::optional<QImage> image = transparentImage(width, height);
    if (!image) {
        return std::nullopt;
    }
    QPainter painter(&*image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The path starts on the baseline at the origin, so its box usually reaches above zero. With a
    // left edge of -3 the shift is 33, which puts the ink at x = 30.
    painter.translate(typedMargin - bounds.left(), typedMargin - bounds.top());
    painter.fillPath(path, ink.isValid() ? ink : QColor(Qt::black));
    painter.end();
    return image;
}

std::optional<QImage> SignatureInk::drawnImage(const QList<Stroke> &strokes, const QColor &ink)
{
    bool any = false;
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
    for (const Stroke &stroke : strokes) {
        for (const QPointF &p : stroke) {
            // The first point sets the box, so the starting zeros never stretch it towards the
            // origin.
            if (!any) {
                minX = maxX = p.x();
                minY = maxY = p.y();
                any = true;
            }
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    }
    if (!any) {
        return std::nullopt;
    }
    // A level stroke from (100, 50) to (200, 50) has no height, so 4 is used: the frame is 116 ×
    // 20 points and the picture 348 × 60 pixels.
    const QRectF frame(minX - drawnMargin,
                       minY - drawnMargin,
                       std::max(maxX - minX, drawnMinimumInk) + 2 * drawnMargin,
                       std::max(maxY - minY, drawnMinimumInk) + 2 * drawnMargin);
    std::optional<QImage> image = transparentImage(static_cast<qint64>(frame.width() * drawnScale),
                                                   static_cast<qint64>(frame.height() * drawnScale));
    if (!image) {
        return std::nullopt;
    }
    QPainter painter(&*image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter is not scaled, so the pen width is multiplied here and the points below: 3.2
    // points become 9.6 pixels.
    QPen pen(ink, strokeWidth * drawnScale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    for (const Stroke &stroke : strokes) {
        if (stroke.size() < 2) {
            continue;
        }
        QPolygonF line;
        line.reserve(stroke.size());
        for (const QPointF &p : stroke) {
            line.append(QPointF((p.x() - frame.left()) * drawnScale, (p.y() - frame.top()) * drawnScale));
        }
        painter.drawPolyline(line);
    }
    painter.end();
    return image;
}

} // namespace ostrel::editors
