#pragma once

#include <QWidget>

class QPainter;

namespace ostrel::ui {

// The rounded card that panels, rows and tiles sit on. Back to front: the
// rounded rectangle filled with white at `whiteOpacity`, then with the card
// colour at 0.78, then the content, then a 1-px white border at 0.1 drawn
// inside the edge. As a widget it is a container: put the content in it (or
// in a layout set on it); the border stays above every child.
class GlassCard final : public QWidget {
    Q_OBJECT
public:
    GlassCard(qreal radius, qreal whiteOpacity, QWidget *parent = nullptr);
    ~GlassCard() override;

    qreal radius() const { return m_radius; }
    qreal whiteOpacity() const { return m_whiteOpacity; }

    // For custom-painted views: the layers behind the content, and the border
    // to draw after it.
    static void paintBackground(QPainter &painter, const QRectF &rect, qreal radius, qreal whiteOpacity);
    static void paintBorder(QPainter &painter, const QRectF &rect, qreal radius);

    static constexpr qreal cardOpacity = 0.78;
    static constexpr qreal borderOpacity = 0.1;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    class Border;

    qreal m_radius;
    qreal m_whiteOpacity;
    Border *m_border = nullptr;
};

} // namespace ostrel::ui
