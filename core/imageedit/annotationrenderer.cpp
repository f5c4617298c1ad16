/*
 * Maps marks held as fractions onto a rectangle and strokes, fills or writes them with QPainter.
 * render makes the working canvas and hands it to the list form of paint, which passes the marks
 * on one by one; the single form sets the pen and picks the drawing for the kind. The drawing
 * helpers index points unchecked and rely on the counts tested in that switch. Stroke, arrow head
 * and text size all derive from lineWidth, so a mark keeps its proportions at different display
 * sizes until a minimum takes over.
 */
#include "annotationrenderer.h"

#include "image/colourtext.h"

#include "image/paintcanvas.h"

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

double lineWidth(const Annotation &mark, double width, double height)
{
    // No minimum is applied here, because strokes and text each have their own. A width of 0.005
    // on a 4000 × 3000 area gives 15.
    return mark.width * std::min(width, height);
}

// Fractions are measured from the area's top-left corner, as the painter's
// own coordinates are.
QPointF pointOf(const Annotation &mark, qsizetype index, const QRectF &area)
{
    return QPointF(area.x() + mark.pointX(index) * area.width(), area.y() + mark.pointY(index) * area.height());
}

QRectF boxOf(const Annotation &mark, const QRectF &area)
{
    // The points may be either pair of opposite corners, in either order: (80, 10) and (20, 50)
    // give a box at (20, 10), 60 wide and 40 high.
    const QPointF a = pointOf(mark, 0, area);
    const QPointF b = pointOf(mark, 1, area);
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
}

void drawArrow(QPainter &painter, const Annotation &mark, const QRectF &area)
{
    const QPointF from = pointOf(mark, 0, area);
    const QPointF to = pointOf(mark, 1, area);
    painter.drawLine(from, to);
    QPainterPath triangle;
    triangle.setFillRule(Qt::WindingFill);
    QPolygonF head = AnnotationRenderer::arrowHead(
        from, to, AnnotationRenderer::arrowHeadLength(mark, area.width(), area.height()));
    head.append(to);
    triangle.addPolygon(head);
    triangle.closeSubpath();
    // fillPath takes its own brush, so the head is filled although paint has set no brush, and its
    // outline is not stroked.
    painter.fillPath(triangle, painter.pen().color());
}

void drawPen(QPainter &painter, const Annotation &mark, const QRectF &area)
{
    QPainterPath path(pointOf(mark, 0, area));
    for (qsizetype i = 1; i < mark.points.size(); ++i) {
        path.lineTo(pointOf(mark, i, area));
    }
    // With a single point the path has a start but no lines, so there is nothing to stroke.
    if (mark.points.size() > 1) {
        painter.drawPath(path);
    }
}

void drawText(QPainter &painter, const Annotation &mark, const QRectF &area)
{
    const double size = AnnotationRenderer::textSize(mark, area.width(), area.height());
    QFont font(QStringLiteral("Helvetica"));
    font.setBold(true);
    // The font takes whole pixels, so a size of 37.6 becomes 38, while the baseline below is
    // placed with the unrounded size.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    painter.setFont(font);
    // The point is the top-left of the words: the baseline starts one font
    // size below it.
    const QPointF at = pointOf(mark, 0, area);
    // The text is dereferenced unchecked: paint comes here only when it is set and not empty.
    painter.drawText(QPointF(at.x(), at.y() + size), *mark.text);
}

} // namespace

double AnnotationRenderer::strokeWidth(const Annotation &mark, double width, double height)
{
    return std::max(lineWidth(mark, width, height), 1.0);
}

double AnnotationRenderer::arrowHeadLength(const Annotation &mark, double width, double height)
{
    // This builds on the stroke after its minimum: a width of 0.002 on a 300 × 200 area is 0.4,
    // raised to 1, so the head is 4 long.
    return 4 * strokeWidth(mark, width, height);
}

double AnnotationRenderer::textSize(const Annotation &mark, double width, double height)
{
    // With a line width of 1.5 the product is 9 and is raised to 10; with 5 it is 30.
    return std::max(6 * lineWidth(mark, width, height), 10.0);
}

QPolygonF AnnotationRenderer::arrowHead(const QPointF &tail, const QPointF &tip, double length)
{
    // atan2 copes with a vertical shaft, and gives 0 when tail and tip coincide, so such an arrow
    // still gets a head, pointing right.
    const double theta = std::atan2(tip.y() - tail.y(), tip.x() - tail.x());
    const double spread = std::numbers::pi / 7;
    // For a tail at (0, 0), a tip at (100, 0) and a length of 14, the corners are about (87.4,
    // 6.1) and (87.4, -6.1).
    return QPolygonF({
        tip,
        tip - QPointF(std::cos(theta - spread), std::sin(theta - spread)) * length,
        tip - QPointF(std::cos(theta + spread), std::sin(theta + spread)) * length,
    });
}

void AnnotationRenderer::paint(QPainter &painter, const Annotation &mark, const QRectF &area)
{
    // Pen, brush and font changes are undone by the restore at the end, so the cases must leave
    // the switch with break, not return.
    painter.save();
    const QColor colour = image::colorFromHex(mark.color, 1.0);
    const double stroke = strokeWidth(mark, area.width(), area.height());
    painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (mark.kind) {
    case Annotation::Kind::rect:
    case Annotation::Kind::ellipse:
    case Annotation::Kind::highlight:
        if (mark.points.size() < 2) {
            break;
        }
        if (mark.kind == Annotation::Kind::rect) {
            painter.drawRect(boxOf(mark, area));
        } else if (mark.kind == Annotation::Kind::ellipse) {
            painter.drawEllipse(boxOf(mark, area));
        } else {
            // The colour text is read again for the lower alpha. fillRect does not use the pen, so
            // the mark's width has no effect on a highlight.
            painter.fillRect(boxOf(mark, area), image::colorFromHex(mark.color, highlightAlpha));
        }
        break;
    case Annotation::Kind::arrow:
        if (mark.points.size() >= 2) {
            drawArrow(painter, mark, area);
        }
        break;
    case Annotation::Kind::pen:
        if (!mark.points.isEmpty()) {
            drawPen(painter, mark, area);
        }
        break;
    case Annotation::Kind::text:
        if (!mark.points.isEmpty() && mark.text && !mark.text->isEmpty()) {
            drawText(painter, mark, area);
        }
        break;
    }
    painter.restore();
}

void AnnotationRenderer::paint(QPainter &painter, const QList<Annotation> &marks, const QRectF &area)
{
    for (const Annotation &mark : marks) {
        paint(painter, mark, area);
    }
}

std::optional<image::Image> AnnotationRenderer::render(const QList<Annotation> &marks, const image::Image &picture)
{
    // The marks are drawn straight into the one working copy of the picture,
    // which becomes the result without being copied again.
    image::PaintCanvas canvas(picture);
    if (canvas.isNull()) {
        return std::nullopt;
    }
    {
        // The inner scope destroys the painter before take() is called, so no painter is still
        // active on the pixels when they are handed over.
        QPainter painter(&canvas.image());
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        paint(painter, marks, QRectF(0, 0, canvas.image().width(), canvas.image().height()));
    }
    const image::Image result = canvas.take();
    if (result.isNull()) {
        return std::nullopt;
    }
    return result;
}

} // namespace ostrel::imageedit
