#pragma once

#include <QWidget>

namespace ostrel::ui {

// The background of a whole window: the heads-up material, and over it a
// gradient from the navy at 0.9 (top edge) to the deep navy at 0.94 (bottom
// edge). Use it as the window's root widget and lay the content out in it.
//
// Our windows are opaque (an X11 desktop offers no blur of what lies behind
// a window), so the layers are laid over an opaque ground, the deep navy:
// every repaint covers every pixel of its area whatever was there before,
// and a page or tab that goes away leaves nothing behind.
//
// A sheet or small dialog also draws its edge, a hairline inside the
// window's border, so that it stands out from the window behind it with a
// window manager's frame or without one.
class GlassBackdrop final : public QWidget {
    Q_OBJECT
public:
    enum class Edge { none, visible };

    explicit GlassBackdrop(QWidget *parent = nullptr, Edge edge = Edge::none);

    Edge edge() const { return m_edge; }
    void setEdge(Edge edge);

    static void paint(QPainter &painter, const QRectF &rect, Edge edge = Edge::none);

    static constexpr qreal topOpacity = 0.9;
    static constexpr qreal bottomOpacity = 0.94;
    static constexpr qreal edgeOpacity = 0.22;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Edge m_edge;
};

} // namespace ostrel::ui
