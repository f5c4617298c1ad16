#pragma once

#include <QAbstractButton>

namespace ostrel::ui {

// A checkbox: a 16-px rounded box (radius 4), 8 px, then its label. On: the
// box is green with a green border and a near-black check mark; off: white at
// 0.08 with a white border at 0.35. The whole row toggles on a click, label
// included, without animation. Accessible as a checkable button.
class GreenCheckbox final : public QAbstractButton {
    Q_OBJECT
public:
    explicit GreenCheckbox(const QString &label = {}, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QRect boxRect() const;

    static constexpr int boxSide = 16;
    static constexpr int boxRadius = 4;
    static constexpr int spacing = 8;
    static QColor checkColor();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};

} // namespace ostrel::ui
