#pragma once

#include <QAbstractButton>

namespace ostrel::ui {

class SpringAnimation;

// The main action of a group: bold 15-px text in a dark green (#052E22) on a
// rounded rectangle (radius 14) filled with a gradient from the green at the
// top to the deep green at the bottom, a white border at 0.4 inside its edge
// and a deep-green shadow (0.45, 12 px soft, 6 px down). It takes the full
// width offered, with 12 px above and below its text. Pressed it shrinks to
// 0.97 about its centre with a spring (response 0.2 s, damping 0.7).
// Disabled, itself or through a disabled parent, it cannot be pressed and
// takes the neutral look of the desktop's disabled buttons: no green, no
// shadow, a faint white fill and edge, and its text in a dimmed white that
// stays readable against that fill. An optional symbol stands before the
// text.
class GlassPrimaryButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit GlassPrimaryButton(const QString &text = {}, QWidget *parent = nullptr);
    ~GlassPrimaryButton() override;

    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The scale the body is drawn at now.
    qreal pressScale() const { return m_scale; }

    static constexpr int radius = 14;
    static constexpr int verticalPadding = 12;
    static constexpr qreal pressedScale = 0.97;
    static constexpr qreal disabledFillOpacity = 0.08;
    static constexpr qreal disabledEdgeOpacity = 0.14;
    static constexpr qreal disabledTextOpacity = 0.55;
    static QColor textColor() { return QColor(5, 46, 34); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateShadow();

    QString m_symbol;
    qreal m_scale = 1;
    SpringAnimation *m_animation;
};

} // namespace ostrel::ui
