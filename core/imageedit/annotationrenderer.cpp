#include "annotationrenderer.h"

#include "image/colourtext.h"

#include "image/imageiokit.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ostrel::imageedit {
namespace {

constexpr double highlightAlpha = 0.35;

double lineWidth(const Annotation &mark, int width, int height)
{
    return mark.width * double(std::min(width, height));
}

// Drawing happens with the origin at the top-left, so a mark's fractions map
// straight onto the canvas.
QPointF pointOf(const Annotation &mark, qsizetype index, int width, int height)
{
    return QPointF(mark.pointX(index) * width, mark.pointY(index) * height);
}

QRectF boxOf(const Annotation &mark, int width, int height)
{
    const QPointF a = pointOf(mark, 0, width, height);
    const QPointF b = pointOf(mark, 1, width, height);
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
}

void drawArrow(QPainter &painter, const Annotation &mark, int width, int height)
{
    const QPointF from = pointOf(mark, 0, width, height);
    const QPointF to = pointOf(mark, 1, width, height);
    painter.drawLine(from, to);
    const double theta = std::atan2(to.y() - from.y(), to.x() - from.x());
    const double head = AnnotationRenderer::arrowHeadLength(mark, width, height);
    const double spread = std::numbers::pi / 7;
    const QPointF barb1 = to - QPointF(std::cos(theta - spread), std::sin(theta - spread)) * head;
    const QPointF barb2 = to - QPointF(std::cos(theta + spread), std::sin(theta + spread)) * head;
    QPainterPath triangle;
    triangle.setFillRule(Qt::WindingFill);
    triangle.addPolygon(QPolygonF({ to, barb1, barb2, to }));
    triangle.closeSubpath();
    painter.fillPath(triangle, painter.pen().color());
}

void drawPen(QPainter &painter, const Annotation &mark, int width, int height)
{
    QPainterPath path(pointOf(mark, 0, width, height));
    for (qsizetype i = 1; i < mark.points.size(); ++i) {
        path.lineTo(pointOf(mark, i, width, height));
    }
    if (mark.points.size() > 1) {
        painter.drawPath(path);
    }
}

void drawText(QPainter &painter, const Annotation &mark, int width, int height)
{
    const double size = AnnotationRenderer::textSize(mark, width, height);
    QFont font(QStringLiteral("Helvetica"));
    font.setBold(true);
    font.setPixelSize(std::max(1, int(std::lround(size))));
    painter.setFont(font);
    // The point is the top-left of the words: the baseline starts one font
    // size below it.
    const QPointF at = pointOf(mark, 0, width, height);
    painter.drawText(QPointF(at.x(), at.y() + size), *mark.text);
}

void drawMark(QPainter &painter, const Annotation &mark, int width, int height)
{
    const QColor colour = image::colorFromHex(mark.color, 1.0);
    painter.setPen(
        QPen(colour, AnnotationRenderer::strokeWidth(mark, width, height), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (mark.kind) {
    case Annotation::Kind::rect:
    case Annotation::Kind::ellipse:
    case Annotation::Kind::highlight:
        if (mark.points.size() < 2) {
            return;
        }
        if (mark.kind == Annotation::Kind::rect) {
            painter.drawRect(boxOf(mark, width, height));
        } else if (mark.kind == Annotation::Kind::ellipse) {
            painter.drawEllipse(boxOf(mark, width, height));
        } else {
            painter.fillRect(boxOf(mark, width, height), image::colorFromHex(mark.color, highlightAlpha));
        }
        return;
    case Annotation::Kind::arrow:
        if (mark.points.size() >= 2) {
            drawArrow(painter, mark, width, height);
        }
        return;
    case Annotation::Kind::pen:
        if (!mark.points.isEmpty()) {
            drawPen(painter, mark, width, height);
        }
        return;
    case Annotation::Kind::text:
        if (!mark.points.isEmpty() && mark.text && !mark.text->isEmpty()) {
            drawText(painter, mark, width, height);
        }
        return;
    }
}

} // namespace

double AnnotationRenderer::strokeWidth(const Annotation &mark, int width, int height)
{
    return std::max(lineWidth(mark, width, height), 1.0);
}

double AnnotationRenderer::arrowHeadLength(const Annotation &mark, int width, int height)
{
    return 4 * strokeWidth(mark, width, height);
}

double AnnotationRenderer::textSize(const Annotation &mark, int width, int height)
{
    return std::max(6 * lineWidth(mark, width, height), 10.0);
}

std::optional<image::Image> AnnotationRenderer::render(const QList<Annotation> &marks, const image::Image &picture)
{
    const int width = picture.width();
    const int height = picture.height();
    QImage canvas = image::ImageIOKit::bitmapContext(width, height, !image::ImageIOKit::hasAlpha(picture));
    const QImage source = picture.toQImage();
    if (canvas.isNull() || source.isNull()) {
        return std::nullopt;
    }
    {
        QPainter painter(&canvas);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.drawImage(QPointF(0, 0), source);
        for (const Annotation &mark : marks) {
            drawMark(painter, mark, width, height);
        }
    }
    const image::Image result = image::Image::fromQImage(canvas);
    if (result.isNull()) {
        return std::nullopt;
    }
    return result;
}

} // namespace ostrel::imageedit
