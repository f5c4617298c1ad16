/*
 * Paints the orb and keeps its size in step with the model. A change of hover or drag reaches
 * follow(), which either sets the target scale at once or starts the spring; both ways lead
 * through setScale(), which stores the value, repaints and tells listeners. paintEvent() works in
 * unscaled units about the centre and lets the painter apply the scale, so the two shadow pictures
 * stay valid through an animation. They are made on first use and again when the pixel density
 * changes.
 */
#include "orbview.h"

#include "orbmodel.h"

#include "ui/brandmarkview.h"
#include "ui/glassorb.h"
#include "ui/palette.h"
#include "ui/spring.h"
#include "wheel/softshadow.h"

#include <QPainter>
#include <QPainterPath>

namespace ostrel::orb {
namespace {

using Level = shell::MotionPolicy::Level;

constexpr ui::Spring discSpring { 0.3, 0.6 };
// The disc's shadow, and the mark's on the disc.
constexpr qreal discShadowOpacity = 0.28;
constexpr qreal discShadowRadius = 10;
constexpr QPointF discShadowOffset { 0, 5 };
constexpr qreal markShadowOpacity = 0.25;
constexpr qreal markShadowRadius = 2;
constexpr QPointF markShadowOffset { 0, 1 };
constexpr qreal glassFill = 0.16;
constexpr qreal glassEdge = 0.5;

// A blurred black copy of what `draw` paints into a square of `side` units,
// with room for the blur around it; its centre is the square's centre.
QImage shadowOf(qreal side, qreal radius, qreal dpr, const std::function<void(QPainter &, const QRectF &)> &draw)
{
    // Leaves twice the radius free on each side for the blur. The disc takes 52 + 4 * 10 = 92
    // units, which is 138 pixels at a density of 1.5; the size is rounded up so that a fraction is
    // not cut off.
    const qreal room = side + 4 * radius;
    QImage image(QSize(int(std::ceil(room * dpr)), int(std::ceil(room * dpr))), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before blur() works on the image's pixels.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, QRectF(2 * radius, 2 * radius, side, side));
        // SourceIn keeps the alpha just drawn and replaces the colour, so the many-coloured mark
        // becomes a plain black shape.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(0, 0, room, room), Qt::black);
    }
    wheelui::SoftShadow::blur(image, radius);
    return image;
}

void drawCentred(QPainter &painter, const QImage &image, QPointF centre)
{
    // Back from pixels to units: 138 pixels at a density of 1.5 are drawn 92 wide.
    const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
    painter.drawImage(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), image);
}

} // namespace

OrbView::OrbView(OrbModel &model, MotionLevel motion, bool opaque, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_motion(std::move(motion))
    , m_opaque(opaque)
    , m_spring(new ui::SpringAnimation(discSpring, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground, !opaque);
    connect(m_spring, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { setScale(value.toReal()); });
    connect(&m_model, &OrbModel::hoveringChanged, this, &OrbView::follow);
    connect(&m_model, &OrbModel::dropTargetedChanged, this, &OrbView::follow);
    // Set directly, without spring or signal: a view made while the pointer is already over the
    // orb starts at its grown size.
    m_scale = targetScale(m_model.hovering(), m_model.dropTargeted());
}

OrbView::~OrbView() = default;

qreal OrbView::targetScale(bool hovering, bool dropTargeted)
{
    // A drag wins over hovering, so with both true the target is 1.15, not 1.06.
    return dropTargeted ? dropScale : hovering ? hoverScale : 1.0;
}

bool OrbView::isAnimating() const
{
    return m_spring->state() == QAbstractAnimation::Running;
}

void OrbView::follow()
{
    const qreal target = targetScale(m_model.hovering(), m_model.dropTargeted());
    // The tint changes at once; the size springs there.
    update();
    // An empty motion function counts as full motion.
    if (m_motion && m_motion() == Level::minimal) {
        // A spring left running would overwrite the scale with its next value.
        m_spring->stop();
        setScale(target);
        return;
    }
    // Starts from the scale drawn now, so a change of mind halfway turns round without a jump.
    m_spring->animateTo(target, m_scale);
}

void OrbView::setScale(qreal scale)
{
    if (scale == m_scale) {
        return;
    }
    m_scale = scale;
    // Asked for before the signal, which a listener may use to cut the window to the new size.
    update();
    Q_EMIT scaleChanged(scale);
}

const QImage &OrbView::discShadow(qreal dpr)
{
    if (m_discShadow.isNull() || m_discShadow.devicePixelRatio() != dpr) {
        m_discShadow = shadowOf(discDiameter, discShadowRadius, dpr, [](QPainter &p, const QRectF &r) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawEllipse(r);
        });
    }
    return m_discShadow;
}

const QImage &OrbView::markShadow(qreal dpr)
{
    if (m_markShadow.isNull() || m_markShadow.devicePixelRatio() != dpr) {
        m_markShadow = shadowOf(markSide, markShadowRadius, dpr, [](QPainter &p, const QRectF &r) {
            ui::BrandMarkView::paint(p, r);
        });
    }
    return m_markShadow;
}

void OrbView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const qreal dpr = devicePixelRatioF();
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Everything below is drawn at the disc's size about the window's centre.
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    const QRectF disc(-discDiameter / 2.0, -discDiameter / 2.0, discDiameter, discDiameter);

    if (m_opaque) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::Palette::navyDeep());
        painter.drawEllipse(disc);
    } else {
        // The shadow picture is black at full strength and gets its opacity only here; it must go
        // back to 1 or the glass and mark would fade too.
        painter.setOpacity(discShadowOpacity);
        drawCentred(painter, discShadow(dpr), discShadowOffset);
        painter.setOpacity(1);
    }
    const bool targeted = m_model.dropTargeted();
    ui::GlassOrb::paintBackground(painter, disc, targeted ? std::optional(ui::Palette::green()) : std::nullopt, glassFill);

    painter.setOpacity(markShadowOpacity);
    drawCentred(painter, markShadow(dpr), markShadowOffset);
    painter.setOpacity(1);
    ui::BrandMarkView::paint(painter, QRectF(-markSide / 2.0, -markSide / 2.0, markSide, markSide));

    // The rim comes last so that it lies over the glass and the mark.
    ui::GlassOrb::paintRim(painter, disc, glassEdge);
}

} // namespace ostrel::orb
