#pragma once

#include <QWidget>

namespace ostrel::ui {

// The background of a whole window: the heads-up material, and over it a
// gradient from the navy at 0.9 (top edge) to the deep navy at 0.94 (bottom
// edge). Use it as the window's root widget and lay the content out in it.
class GlassBackdrop final : public QWidget {
    Q_OBJECT
public:
    explicit GlassBackdrop(QWidget *parent = nullptr);

    static void paint(QPainter &painter, const QRectF &rect);

    static constexpr qreal topOpacity = 0.9;
    static constexpr qreal bottomOpacity = 0.94;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ostrel::ui
