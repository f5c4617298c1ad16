/*
 * Draws an SVG resource into the largest centred square of a rectangle, for the widget itself or
 * for any painter: paintEvent passes its own painter to the static paint, which uses one shared
 * renderer.
 */
#include "brandmarkview.h"

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

namespace ostrel::ui {
namespace {

QSvgRenderer &renderer()
{
    // Parsed once, on first use; the views live on the main thread.
    static QSvgRenderer instance(BrandMarkView::resourcePath());
    return instance;
}

} // namespace

BrandMarkView::BrandMarkView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QString BrandMarkView::resourcePath()
{
    return QStringLiteral(":/ostrel/brandmark.svg");
}

QRectF BrandMarkView::fittedSquare(const QRectF &rect)
{
    const qreal side = std::min(rect.width(), rect.height());
    // A 200 by 92 rectangle at the origin gives side 92 at x = 100 - 46 = 54, y = 0.
    return { rect.center().x() - side / 2, rect.center().y() - side / 2, side, side };
}

void BrandMarkView::paint(QPainter &painter, const QRectF &rect)
{
    // Keeps the render hints set here from leaking into the caller's later drawing.
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    renderer().render(&painter, fittedSquare(rect));
    painter.restore();
}

void BrandMarkView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect());
}

} // namespace ostrel::ui
