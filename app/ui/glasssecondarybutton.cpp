/*
 * Draws the button from its current state at each paint: the colours come from the widget's
 * palette and the fill strength from isDown(), with no animation and no stored colours. Setting a
 * symbol invalidates the size hint as well as the picture, because the hint adds up the same
 * symbol, gap and text that the paint event centres in the body.
 */
#include "glasssecondarybutton.h"

#include "fonts.h"
#include "palette.h"
#include "shapes.h"
#include "symbols.h"

#include <QPainter>

namespace ostrel::ui {
namespace {

constexpr qreal fontSize = 13;
constexpr int symbolSpacing = 6;

} // namespace

GlassSecondaryButton::GlassSecondaryButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setFont(systemFont(fontSize, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The fill depends on isDown(), so both changes ask for a repaint; qOverload<>() picks the
    // update() without arguments.
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

void GlassSecondaryButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

QSize GlassSecondaryButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    int content = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    int height = metrics.height();
    if (!m_symbol.isEmpty()) {
        const int side = qRound(Symbols::side(fontSize));
        content += side + (text().isEmpty() ? 0 : symbolSpacing);
        // The symbol may be taller than the line of text; without this it would reach into the
        // vertical padding.
        height = std::max(height, side);
    }
    // With a symbol side of 16 and text of 50 the width is 16 + 6 + 50 + 2 * 14 = 100.
    return { content + 2 * horizontalPadding, height + 2 * verticalPadding };
}

QSize GlassSecondaryButton::minimumSizeHint() const
{
    return sizeHint();
}

void GlassSecondaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor label = palette().color(QPalette::WindowText);
    const QRectF body = rect();
    painter.fillPath(roundedShape(body, radius), Palette::withOpacity(label, isDown() ? pressedFillOpacity : fillOpacity));
    strokeInside(painter, body, radius, Palette::withOpacity(label, borderOpacity));

    const QFontMetrics metrics = fontMetrics();
    const qreal symbolSide = m_symbol.isEmpty() ? 0 : Symbols::side(fontSize);
    // The gap counts only between two things: with a symbol alone the content is just the symbol's
    // side, and the symbol sits in the middle in both layout directions.
    const qreal gap = (m_symbol.isEmpty() || text().isEmpty()) ? 0 : symbolSpacing;
    const qreal textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const qreal contentWidth = symbolSide + gap + textWidth;
    const qreal left = body.center().x() - contentWidth / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal symbolLeft = rtl ? left + contentWidth - symbolSide : left;
    const qreal textLeft = rtl ? left : left + symbolSide + gap;
    if (!m_symbol.isEmpty()) {
        Symbols::paint(painter,
                       m_symbol,
                       QRectF(symbolLeft, body.center().y() - symbolSide / 2, symbolSide, symbolSide),
                       label,
                       fontSize,
                       layoutDirection());
    }
    if (!text().isEmpty()) {
        painter.setPen(label);
        painter.drawText(QRectF(textLeft, body.top(), textWidth, body.height()), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
}

} // namespace ostrel::ui
