#pragma once

#include <QWidget>

namespace ostrel::ui {

// The application's brand mark, as large a square as fits the space the view
// is given, centred in it.
class BrandMarkView final : public QWidget {
    Q_OBJECT
public:
    explicit BrandMarkView(QWidget *parent = nullptr);

    // Draws the mark into the largest square centred in `rect`.
    static void paint(QPainter &painter, const QRectF &rect);
    static QRectF fittedSquare(const QRectF &rect);
    // The mark's resource (an SVG picture).
    static QString resourcePath();

    QSize sizeHint() const override { return { 92, 92 }; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ostrel::ui
