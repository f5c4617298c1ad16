/*
 * Paints a landscape from fixed fractions of the canvas size and keeps one JPEG of it on disk.
 * render() lays its layers from back to front (sky, glow and sun, ridges, lake), so the order of
 * the drawing calls decides what covers what. Nothing in it is random: the same size gives the
 * same picture. ensureSampleFile() calls it only when the file is missing.
 */
#include "samplelandscape.h"

#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>

#include <cmath>
#include <numbers>

namespace ostrel::settings {
namespace {

QColor rgb(double r, double g, double b, double a = 1.0)
{
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a));
}

struct Ridge {
    double base;
    double amplitude;
    double frequency;
    double phase;
    double phase2;
    QColor color;
};

} // namespace

std::optional<QImage> SampleLandscape::render(int w, int h)
{
    if (w <= 0 || h <= 0) {
        return std::nullopt;
    }
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) {
        return std::nullopt;
    }
    image.setColorSpace(QColorSpace::SRgb);
    const double W = w;
    const double H = h;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The drawing space has its origin at the bottom-left, y growing upwards.
    painter.translate(0, H);
    // The flip must follow the move, so that a height y lands on row H - y; the other way round it
    // would land at -H - y, off the canvas.
    painter.scale(1, -1);

    // Sky, extended beyond both ends so that it covers the whole canvas.
    QLinearGradient sky(QPointF(0, 0.35 * H), QPointF(0, H));
    sky.setSpread(QGradient::PadSpread);
    sky.setColorAt(0, rgb(0.98, 0.78, 0.55));
    sky.setColorAt(0.45, rgb(0.55, 0.70, 0.92));
    sky.setColorAt(1, rgb(0.25, 0.42, 0.75));
    painter.fillRect(QRectF(0, 0, W, H), sky);

    // The sun's glow, only inside its radius.
    const QPointF sun(0.68 * W, 0.5 * H);
    const double glowRadius = 0.28 * H;
    QRadialGradient glow(sun, glowRadius);
    glow.setColorAt(0, rgb(1, 0.95, 0.80, 0.95));
    glow.setColorAt(1, rgb(1, 0.85, 0.60, 0));
    painter.setBrush(glow);
    painter.drawEllipse(sun, glowRadius, glowRadius);

    painter.setBrush(rgb(1, 0.97, 0.88));
    painter.drawEllipse(sun, 0.05 * H, 0.05 * H);

    // Farthest first: each following ridge has a lower base and a darker colour and is painted
    // over the one before.
    const Ridge ridges[] = {
        { 0.42, 0.06, 2.2, 0.4, 0.52, rgb(0.42, 0.50, 0.70) },
        { 0.36, 0.05, 3.1, 1.7, 2.21, rgb(0.28, 0.40, 0.55) },
        { 0.30, 0.04, 2.6, 2.9, 3.77, rgb(0.18, 0.32, 0.36) },
    };
    for (const Ridge &ridge : ridges) {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.moveTo(0, 0);
        for (int x = 0; x <= w; x += 8) {
            const double t = x / W * std::numbers::pi * ridge.frequency;
            // The second sine adds at most 0.35 of the amplitude, so a ridge stays within 1.35
            // amplitudes of its base. The nearest one never falls below 0.30 - 0.054 = 0.246 of
            // the height and so stays above the lake's edge at 0.22.
            const double y = ridge.base * H + ridge.amplitude * H * std::sin(t + ridge.phase)
                + 0.35 * ridge.amplitude * H * std::sin(2.7 * t + ridge.phase2);
            path.lineTo(x, y);
        }
        path.lineTo(W, 0);
        path.closeSubpath();
        painter.fillPath(path, ridge.color);
    }

    // The lake and its glints under the sun.
    painter.save();
    const QRectF lake(0, 0, W, 0.22 * H);
    painter.setClipRect(lake);
    QLinearGradient water(QPointF(0, 0.22 * H), QPointF(0, 0));
    water.setColorAt(0, rgb(0.30, 0.48, 0.72));
    water.setColorAt(1, rgb(0.12, 0.22, 0.38));
    painter.fillRect(lake, water);
    const QColor glint = rgb(1, 0.92, 0.75, 0.35);
    for (int k = 0; k <= 8; ++k) {
        // The glints narrow as they come nearer: from 0.12 of the width (192 px of 1600) at k = 0
        // to 0.04 (64 px) at k = 8.
        const double streak = (0.12 - 0.01 * k) * W;
        painter.fillRect(QRectF(0.68 * W - streak / 2, (0.2 - 0.022 * k) * H, streak, 0.006 * H), glint);
    }
    painter.restore();
    // Ended before the return, so that no painter is active on the image when it passes into the
    // result.
    painter.end();
    return image;
}

QString SampleLandscape::ensureSampleFile(const QString &dataFolder)
{
    const QString folder = QDir(dataFolder).filePath(QStringLiteral("Try"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("sample-landscape.jpg"));
    if (QFileInfo::exists(path)) {
        return path;
    }
    const std::optional<QImage> picture = render(width, height);
    if (!picture) {
        return path;
    }
    QSaveFile file(path);
    // Without commit() the save file discards what was written, so a half-encoded JPEG never
    // appears under the final name.
    if (file.open(QIODevice::WriteOnly) && picture->save(&file, "JPEG", quality)) {
        file.commit();
    }
    return path;
}

} // namespace ostrel::settings
