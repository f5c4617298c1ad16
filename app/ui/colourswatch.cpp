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
    const QRectF circle(0, 0, m_side, m_side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(m_colour.red(), m_colour.green(), m_colour.blue()));
    painter.drawEllipse(circle);
    // The ring lies inside the circle: its pen is centred half a width in.
    const qreal ring = m_chosen ? chosenRingWidth : ringWidth;
    painter.setPen(QPen(Palette::withOpacity(Qt::white, m_chosen ? chosenRingOpacity : ringOpacity), ring));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
}

bool ColourSwatch::hitButton(const QPoint &pos) const
{
    const QPointF offset = QPointF(pos) - QRectF(rect()).center();
    return offset.x() * offset.x() + offset.y() * offset.y() <= (m_side / 2.0) * (m_side / 2.0);
}

} // namespace ostrel::ui
