#pragma once

#include <QWidget>

namespace ostrel::ui {

// The desktop material behind a window's content. An X11 desktop offers no
// blur of what lies behind a window (only some compositors, each in its own
// way), so this view paints the material's dark tint in its place: the
// constants of the layers drawn above it hold all the same. Always drawn as
// active, never emphasised.
class VisualEffectBlur final : public QWidget {
    Q_OBJECT
public:
    enum class Material { hudWindow };
    enum class Blending { behindWindow, withinWindow };

    VisualEffectBlur(Material material, Blending blending, QWidget *parent = nullptr);

    Material material() const { return m_material; }
    Blending blending() const { return m_blending; }
    void setMaterial(Material material);
    void setBlending(Blending blending);

    // The stand-in's fill for a material.
    static QColor tint(Material material);
    static void paintMaterial(QPainter &painter, const QRectF &rect, Material material);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Material m_material;
    Blending m_blending;
};

} // namespace ostrel::ui
