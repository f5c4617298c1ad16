/*
 * Paints one symbol as a whole button, choosing its ink afresh at each paint from the given colour
 * or the palette, then from the button's state. Size and drawing both come from Symbols, so they
 * agree on the scale.
 */
#include "symbolbutton.h"

#include "palette.h"
#include "symbols.h"

#include <QPainter>

namespace ostrel::ui {

SymbolButton::SymbolButton(const QString &symbol, qreal pointSize, const QColor &color, const QString &help, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_pointSize(pointSize)
    , m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setToolTip(help);
    setAccessibleName(help);
}

void SymbolButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

QSize SymbolButton::sizeHint() const
{
    // Two pixels of room on each side: a point size of 13 gives 16 + 4 = 20.
    const int side = qRound(Symbols::side(m_pointSize)) + 4;
    return { side, side };
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
    // Disabled is tested first, so it wins over pressed.
    if (!isEnabled()) {
        ink = Palette::withOpacity(ink, 0.35);
    } else if (isDown()) {
        ink = Palette::withOpacity(ink, 0.5);
    }
    Symbols::paint(painter, m_symbol, rect(), ink, m_pointSize, layoutDirection());
}

} // namespace ostrel::ui
