#include "glassorb.h"

#include "palette.h"
#include "visualeffectblur.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ostrel::ui {

void GlassOrb::paintBackground(QPainter &painter, const QRectF &rect, std::optional<QColor> tint, qreal fill)
{
    // The material is a plain tint here (no blur of what lies behind), so
    // it is filled in the circle's shape rather than clipped, which is cheap.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VisualEffectBlur::tint(VisualEffectBlur::Material::hudWindow));
    painter.drawEllipse(rect);
    painter.setBrush(tint ? Palette::withOpacity(*tint, 0.55) : Palette::withOpacity(Qt::white, fill));
    painter.drawEllipse(rect);
    painter.restore();
}

void GlassOrb::paintRim(QPainter &painter, const QRectF &rect, qreal edge)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, Palette::withOpacity(Qt::white, qMin(1.0, 0.2 + edge)));
    gradient.setColorAt(1, Palette::withOpacity(Qt::white, edge * 0.35));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(gradient), 1.0));
    painter.drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

} // namespace ostrel::ui
