/*
 * Fills its whole area with the translucent tint of its material, letting part of what was painted
 * behind show through. The same fill is open to other painters through paintMaterial, which needs
 * no widget.
 */
#include "visualeffectblur.h"

#include <QPainter>

namespace ostrel::ui {

VisualEffectBlur::VisualEffectBlur(Material material, Blending blending, QWidget *parent)
    : QWidget(parent)
    , m_material(material)
    , m_blending(blending)
{
    // No background is erased first, and the mouse passes through this widget and its children.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VisualEffectBlur::setMaterial(Material material)
{
    m_material = material;
    update();
}

void VisualEffectBlur::setBlending(Blending blending)
{
    m_blending = blending;
    update();
}

QColor VisualEffectBlur::tint(Material material)
{
    switch (material) {
    case Material::hudWindow:
        break;
    }
    // The heads-up material: a dark, slightly cool grey over what lies behind.
    return QColor(22, 24, 28, 199);
}

void VisualEffectBlur::paintMaterial(QPainter &painter, const QRectF &rect, Material material)
{
    painter.fillRect(rect, tint(material));
}

// At alpha 199 of 255 the tint covers about 78 percent.
void VisualEffectBlur::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintMaterial(painter, rect(), m_material);
}

} // namespace ostrel::ui
