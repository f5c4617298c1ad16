#include "colourswatch.h"

#include "palette.h"

#include <QPainter>

namespace ostrel::ui {

ColourSwatch::ColourSwatch(const QString &colourText, const QColor &colour, int side, QWidget *parent)
    : QAbstractButton(parent)
    , m_colourText(colourText)
    , m_colour(colour)
    , m_side(side)
{
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(colourText);
}

void ColourSwatch::setChosen(bool chosen)
{
    if (m_chosen != chosen) {
        m_chosen = chosen;
        update();
    }
}

void ColourSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF disc(0, 0, m_side, m_side);
    if (m_chosen) {
        // The chosen well stands inside a ring, apart from it by a gap, so a
        // dark ink on the dark panel still reads as a filled well.
        painter.setPen(QPen(Palette::withOpacity(Qt::white, chosenRingOpacity), chosenRingWidth));
        painter.setBrush(Qt::NoBrush);
        const qreal half = chosenRingWidth / 2;
        painter.drawEllipse(disc.adjusted(half, half, -half, -half));
        const qreal inset = chosenRingWidth + chosenGap;
        disc.adjust(inset, inset, -inset, -inset);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(m_colour.red(), m_colour.green(), m_colour.blue()));
    painter.drawEllipse(disc);
    // Every well has its own light edge inside its circle: dark inks show on
    // the dark panel, a white one on a white picture.
    painter.setPen(QPen(Palette::withOpacity(Qt::white, ringOpacity), ringWidth));
    painter.setBrush(Qt::NoBrush);
    const qreal half = ringWidth / 2;
    painter.drawEllipse(disc.adjusted(half, half, -half, -half));
}

bool ColourSwatch::hitButton(const QPoint &pos) const
{
    const QPointF offset = QPointF(pos) - QRectF(rect()).center();
    return offset.x() * offset.x() + offset.y() * offset.y() <= (m_side / 2.0) * (m_side / 2.0);
}

} // namespace ostrel::ui
