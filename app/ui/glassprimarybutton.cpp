/*
 * Draws a button whose body, symbol and text are scaled together by one factor, m_scale. Press and
 * release start the spring towards 0.97 or 1; each value it reports is stored in m_scale and asks
 * for a repaint, and the paint event builds its transform from it. The drop shadow is a graphics
 * effect that follows the enabled state, and disabling also halts the spring. The size hint adds
 * up the same symbol, gap and text that the paint event centres.
 */
#include "glassprimarybutton.h"

#include "fonts.h"
#include "palette.h"
#include "shapes.h"
#include "spring.h"
#include "symbols.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>

namespace ostrel::ui {
namespace {

constexpr qreal fontSize = 15;
constexpr int symbolSpacing = 6;
constexpr int horizontalPadding = 16;
constexpr qreal shadowOpacity = 0.45;
constexpr qreal shadowBlur = 12;
constexpr qreal shadowOffset = 6;
constexpr qreal borderOpacity = 0.4;

} // namespace

GlassPrimaryButton::GlassPrimaryButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
    , m_animation(new SpringAnimation(Spring { 0.2, 0.7 }, this))
{
    setText(text);
    setFont(systemFont(fontSize, QFont::Bold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(shadowBlur);
    shadow->setOffset(0, shadowOffset);
    setGraphicsEffect(shadow);
    // Must follow setGraphicsEffect(), since updateShadow() finds the effect through
    // graphicsEffect().
    updateShadow();

    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scale = value.toReal();
        update();
    });
    // The scale drawn now goes along with the target because a press or release can come while the
    // previous movement is still under way.
    connect(this, &QAbstractButton::pressed, this, [this] { m_animation->animateTo(pressedScale, m_scale); });
    connect(this, &QAbstractButton::released, this, [this] { m_animation->animateTo(1.0, m_scale); });
}

GlassPrimaryButton::~GlassPrimaryButton() = default;

void GlassPrimaryButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

QSize GlassPrimaryButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    int content = metrics.horizontalAdvance(text());
    if (!m_symbol.isEmpty()) {
        content += qRound(Symbols::side(fontSize)) + (text().isEmpty() ? 0 : symbolSpacing);
    }
    return { content + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding };
}

QSize GlassPrimaryButton::minimumSizeHint() const
{
    return sizeHint();
}

void GlassPrimaryButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        updateShadow();
        if (!isEnabled()) {
            // Stopped before the scale is reset, as a further value from the spring would
            // overwrite the 1.
            m_animation->stop();
            m_scale = 1;
        }
    }
    QAbstractButton::changeEvent(event);
}

void GlassPrimaryButton::updateShadow()
{
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect());
    if (!shadow) {
        return;
    }
    // A disabled button lies flat: it casts no shadow.
    shadow->setEnabled(isEnabled());
    shadow->setColor(Palette::withOpacity(Palette::greenDeep(), shadowOpacity));
}

void GlassPrimaryButton::paintEvent(QPaintEvent *)
{
    const bool enabled = isEnabled();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // QRectF halves the full height: 40 px give 20, where QRect::center() would give 19 and the
    // shrinking would be off centre.
    const QPointF centre = QRectF(rect()).center();
    // The calls act on points in reverse order: centre to origin, scale, and back. At 0.97 a 200
    // px wide body leaves 3 px free on either side.
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.translate(-centre);

    const QRectF body = rect();
    if (enabled) {
        QLinearGradient fill(body.topLeft(), body.bottomLeft());
        fill.setColorAt(0, Palette::green());
        fill.setColorAt(1, Palette::greenDeep());
        painter.fillPath(roundedShape(body, radius), fill);
        strokeInside(painter, body, radius, Palette::withOpacity(Qt::white, borderOpacity));
    } else {
        painter.fillPath(roundedShape(body, radius), Palette::withOpacity(Qt::white, disabledFillOpacity));
        strokeInside(painter, body, radius, Palette::withOpacity(Qt::white, disabledEdgeOpacity));
    }

    const QColor ink = enabled ? textColor() : Palette::withOpacity(Qt::white, disabledTextOpacity);
    const QFontMetrics metrics = fontMetrics();
    const qreal symbolSide = m_symbol.isEmpty() ? 0 : Symbols::side(fontSize);
    const qreal gap = (m_symbol.isEmpty() || text().isEmpty()) ? 0 : symbolSpacing;
    const qreal textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const qreal contentWidth = symbolSide + gap + textWidth;
    // Symbol, gap and text are centred as one block. With a symbol of 18, text of 60 and a body of
    // 200, the block is 18 + 6 + 60 = 84 wide and starts at 58, with the text at 82. Right to
    // left, the text starts at 58 and the symbol at 124.
    const qreal left = body.center().x() - contentWidth / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal symbolLeft = rtl ? left + contentWidth - symbolSide : left;
    const qreal textLeft = rtl ? left : left + symbolSide + gap;
    if (!m_symbol.isEmpty()) {
        Symbols::paint(painter,
                       m_symbol,
                       QRectF(symbolLeft, body.center().y() - symbolSide / 2, symbolSide, symbolSide),
                       ink,
                       fontSize,
                       layoutDirection());
    }
    if (!text().isEmpty()) {
        painter.setPen(ink);
        painter.drawText(QRectF(textLeft, body.top(), textWidth, body.height()), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
}

} // namespace ostrel::ui
