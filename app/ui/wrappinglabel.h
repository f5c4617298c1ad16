#pragma once

#include <QLabel>

class QTextLayout;

namespace ostrel::ui {

// Plain text wrapped to the label's width, at word boundaries and inside a
// word longer than a line, each line set at the edge the label's alignment
// names (the leading one by default) as a paragraph of the label's
// direction, in its foreground colour.
//
// A word-wrapped QLabel sets a right-to-left line that ends in a
// left-to-right word (a variable's name, an address) partly beyond its left
// edge, so that the word loses its first letter. This one lays its lines out
// and draws them with Qt's text layout, which places them whole, and asks
// for the height of those same lines.
class WrappingLabel final : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QFont &font, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the text out in `layout`, in lines `width` wide, one under the
    // other from 0, and gives the height they take.
    qreal layOut(QTextLayout &layout, qreal width) const;
};

} // namespace ostrel::ui
