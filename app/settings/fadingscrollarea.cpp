/*
 * Fades the scroll area's edges with a vertical gradient used as the opacity mask of a graphics
 * effect, and rebuilds that gradient whenever the area is resized.
 */
#include "fadingscrollarea.h"

#include "ui/palette.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QScrollBar>

namespace ostrel::settings {

FadingScrollArea::FadingScrollArea(int topFade, int bottomFade, QWidget *parent)
    : QScrollArea(parent)
    , m_topFade(topFade)
    , m_bottomFade(bottomFade)
    , m_effect(new QGraphicsOpacityEffect(this))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_effect->setOpacity(1.0);
    setGraphicsEffect(m_effect);
    updateMask();
}

void FadingScrollArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    updateMask();
}

void FadingScrollArea::updateMask()
{
    // At least 1, since the fades are divided by it.
    const qreal h = std::max(1, height());
    QLinearGradient gradient(0, 0, 0, h);
    // Stops are fractions of the height: at 400 px, fades of 20 and 40 give 0.05 and 0.9. Both are
    // held at the middle, so the stops do not cross in an area shorter than its fades.
    const qreal top = std::min(0.5, m_topFade / h);
    const qreal bottom = std::max(0.5, 1.0 - m_bottomFade / h);
    gradient.setColorAt(0, Qt::transparent);
    gradient.setColorAt(top, Qt::black);
    gradient.setColorAt(bottom, Qt::black);
    gradient.setColorAt(1, Qt::transparent);
    m_effect->setOpacityMask(QBrush(gradient));
}

} // namespace ostrel::settings
