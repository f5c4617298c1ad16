#include "glassbackdrop.h"

#include "palette.h"
#include "visualeffectblur.h"

#include <QLinearGradient>
#include <QPainter>

namespace ostrel::ui {

GlassBackdrop::GlassBackdrop(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

void GlassBackdrop::paint(QPainter &painter, const QRectF &rect)
{
    VisualEffectBlur::paintMaterial(painter, rect, VisualEffectBlur::Material::hudWindow);
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, Palette::withOpacity(Palette::navy(), topOpacity));
    gradient.setColorAt(1, Palette::withOpacity(Palette::navyDeep(), bottomOpacity));
    painter.fillRect(rect, gradient);
}

void GlassBackdrop::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect());
}

} // namespace ostrel::ui
