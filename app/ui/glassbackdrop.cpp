/*
 * Puts all drawing in one static function that works on the painter and rectangle it is given; the
 * widget only keeps its choice of edge, passes it along at each paint event and repaints when the
 * choice changes.
 */
#include "glassbackdrop.h"

#include "palette.h"
#include "visualeffectblur.h"

#include <QLinearGradient>
#include <QPainter>

namespace ostrel::ui {

GlassBackdrop::GlassBackdrop(QWidget *parent, Edge edge)
    : QWidget(parent)
    , m_edge(edge)
{
    // The paint event covers the whole widget with opaque colour.
    setAttribute(Qt::WA_NoSystemBackground);
}

void GlassBackdrop::setEdge(Edge edge)
{
    if (m_edge != edge) {
        m_edge = edge;
        update();
    }
}

void GlassBackdrop::paint(QPainter &painter, const QRectF &rect, Edge edge)
{
    painter.save();
    painter.fillRect(rect, Palette::navyDeep());
    VisualEffectBlur::paintMaterial(painter, rect, VisualEffectBlur::Material::hudWindow);
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, Palette::withOpacity(Palette::navy(), topOpacity));
    gradient.setColorAt(1, Palette::withOpacity(Palette::navyDeep(), bottomOpacity));
    painter.fillRect(rect, gradient);
    if (edge == Edge::visible) {
        painter.setPen(QPen(Palette::withOpacity(Qt::white, edgeOpacity), 1));
        painter.setBrush(Qt::NoBrush);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // With a 1-px pen drawRect() covers one pixel more than the rectangle's width and height,
        // hence the -1: a 200 px wide widget gets its lines in columns 0 and 199, both inside.
        painter.drawRect(rect.toAlignedRect().adjusted(0, 0, -1, -1));
    }
    painter.restore();
}

void GlassBackdrop::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_edge);
}

} // namespace ostrel::ui
