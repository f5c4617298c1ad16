#pragma once

#include <QAbstractButton>
#include <QColor>

namespace ostrel::ui {

// A round colour well, `side` across, filled with its colour at full opacity
// and edged in white at 0.55 (1 px inside its circle), so that a dark ink on
// the dark panel and a white one on a white picture both show. While chosen
// the well shrinks inside a 2-px ring of white at 0.95, 2 px apart from it.
// A click chooses it; the colour text is its accessible name.
class ColourSwatch final : public QAbstractButton {
    Q_OBJECT
public:
    ColourSwatch(const QString &colourText, const QColor &colour, int side = 18, QWidget *parent = nullptr);

    const QString &colourText() const { return m_colourText; }
    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen);

    QSize sizeHint() const override { return { m_side, m_side }; }

    static constexpr qreal chosenRingWidth = 2;
    static constexpr qreal chosenRingOpacity = 0.95;
    static constexpr qreal ringWidth = 1;
    static constexpr qreal ringOpacity = 0.55;
    static constexpr qreal chosenGap = 2;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QString m_colourText;
    QColor m_colour;
    int m_side;
    bool m_chosen = false;
};

} // namespace ostrel::ui
