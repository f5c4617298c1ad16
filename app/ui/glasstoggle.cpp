/*
 * Derives the look from one number, m_position, 0 for off and 1 for on: it places the knob and
 * mixes the track's colour, so both stay in step. Changes from code and clicks arrive by two
 * different overrides and meet in animateTo(), which jumps while the widget is hidden and
 * otherwise starts the spring, whose values are written to m_position. Track and knob are placed
 * for left to right first, then mirrored for the other direction.
 */
#include "glasstoggle.h"

#include "palette.h"
#include "shapes.h"
#include "spring.h"

#include <QPainter>
#include <QRadialGradient>
#include <QStyle>

#include <algorithm>

namespace ostrel::ui {
namespace {

constexpr qreal trackOnOpacity = 0.9;
constexpr qreal trackOffOpacity = 0.15;
constexpr qreal trackBorderOpacity = 0.18;
constexpr int knobPadding = 3;

} // namespace

GlassToggle::GlassToggle(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_animation(new SpringAnimation(Spring { 0.25, 0.8 }, this))
{
    setText(label);
    setCheckable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_position = value.toReal();
        update();
    });
}

GlassToggle::~GlassToggle() = default;

QSize GlassToggle::sizeHint() const
{
    return minimumSizeHint();
}

QSize GlassToggle::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int label = text().isEmpty() ? 0 : metrics.horizontalAdvance(text()) + spacing;
    // Matches the text area in paintEvent(): there one gap and two spacings are taken off beside
    // the track, which at this width leaves exactly the text's own width.
    return { label + minimumGap + spacing + trackWidth, std::max(trackHeight, metrics.height()) };
}

QRect GlassToggle::trackRect() const
{
    const QRect logical(width() - trackWidth, (height() - trackHeight) / 2, trackWidth, trackHeight);
    return QStyle::visualRect(layoutDirection(), rect(), logical);
}

QRectF GlassToggle::knobRect() const
{
    const QRect track(width() - trackWidth, (height() - trackHeight) / 2, trackWidth, trackHeight);
    // The padding is kept at both ends. A track of 44 and a knob of 20, for example, would give a
    // travel of 44 - 20 - 6 = 18: the knob starts 3 px in and ends at 21, with 3 px left.
    const qreal travel = trackWidth - knobDiameter - 2 * knobPadding;
    const QRectF logical(track.left() + knobPadding + travel * m_position,
                         track.top() + knobPadding,
                         knobDiameter,
                         knobDiameter);
    if (layoutDirection() == Qt::LeftToRight) {
        return logical;
    }
    // Mirrored by hand, since QStyle::visualRect() works on whole pixels and the knob stands
    // between them during a slide. In a width of 200 a right edge at 197 becomes a left edge at 3.
    return QRectF(width() - logical.right(), logical.top(), logical.width(), logical.height());
}

bool GlassToggle::hitButton(const QPoint &pos) const
{
    // A click on the label does nothing; only the track switches.
    return trackRect().contains(pos);
}

void GlassToggle::checkStateSet()
{
    // A change from code.
    animateTo(isChecked());
}

void GlassToggle::nextCheckState()
{
    // A click: QAbstractButton does not call checkStateSet() for it.
    QAbstractButton::nextCheckState();
    // After the base call, which is what changes isChecked().
    animateTo(isChecked());
}

void GlassToggle::animateTo(bool on)
{
    const qreal target = on ? 1.0 : 0.0;
    if (!isVisible()) {
        m_animation->stop();
        m_position = target;
        update();
        return;
    }
    m_animation->animateTo(target, m_position);
}

void GlassToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor label = palette().color(QPalette::WindowText);

    if (!text().isEmpty()) {
        const QRect logical(0, 0, width() - trackWidth - spacing - minimumGap - spacing, height());
        const QRect textRect = QStyle::visualRect(layoutDirection(), rect(), logical);
        painter.setPen(label);
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter);
        painter.drawText(textRect, static_cast<int>(align), text());
    }

    const QRectF track = trackRect();
    const QColor off = Palette::withOpacity(label, trackOffOpacity);
    const QColor on = Palette::withOpacity(Palette::green(), trackOnOpacity);
    painter.setPen(Qt::NoPen);
    painter.fillPath(capsuleShape(track), Palette::mix(off, on, m_position));
    strokeInside(painter, track, track.height() / 2, Palette::withOpacity(label, trackBorderOpacity));

    // The knob's shadow: black at 0.3, 2 px soft, 1 px down.
    const QRectF knob = knobRect();
    const QPointF shadowCentre = knob.center() + QPointF(0, 1);
    const qreal radius = knob.width() / 2;
    const qreal blur = 2;
    QRadialGradient shadow(shadowCentre, radius + blur);
    // Full shade up to 2 px inside the knob's radius, then fading to nothing 2 px outside it: for
    // a radius of 10 the stop is 8 / 12, about 0.67.
    shadow.setColorAt((radius - blur) / (radius + blur), QColor(0, 0, 0, 77));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.setBrush(shadow);
    painter.drawEllipse(shadowCentre, radius + blur, radius + blur);

    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}

} // namespace ostrel::ui
