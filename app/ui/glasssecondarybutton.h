#pragma once

#include <QAbstractButton>

namespace ostrel::ui {

// A secondary action: semibold 13-px text (and an optional symbol, or only a
// symbol) in the label colour, 14 px of padding left and right and 8 px above
// and below, on a rounded rectangle (radius 11) filled with the label colour
// at 0.07, 0.14 while pressed (at once, not animated), with a border of the
// label colour at 0.14 inside its edge. It has no separate disabled look.
class GlassSecondaryButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit GlassSecondaryButton(const QString &text = {}, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int radius = 11;
    static constexpr int horizontalPadding = 14;
    static constexpr int verticalPadding = 8;
    static constexpr qreal fillOpacity = 0.07;
    static constexpr qreal pressedFillOpacity = 0.14;
    static constexpr qreal borderOpacity = 0.14;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

} // namespace ostrel::ui
