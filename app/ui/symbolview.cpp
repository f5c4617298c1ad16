/*
 * Shows one symbol in a fixed square of exactly the side Symbols gives for its text size, with no
 * margin. The ink is chosen at paint time, so without a colour of its own the view takes the
 * palette's current text colour.
 */
#include "symbolview.h"

#include "symbols.h"

#include <QPainter>

namespace ostrel::ui {

SymbolView::SymbolView(const QString &symbol, qreal pointSize, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_pointSize(pointSize)
    , m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(symbol);
}

QSize SymbolView::sizeHint() const
{
    const int side = qRound(Symbols::side(m_pointSize));
    return { side, side };
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
    Symbols::paint(painter, m_symbol, rect(), ink, m_pointSize, layoutDirection());
}

} // namespace ostrel::ui
