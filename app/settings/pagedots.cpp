/*
 * Draws the row of page capsules from one fractional position, counted in pages, which the spring
 * moves and each paint turns into widths and colours. While the position lies between two dots,
 * one shrinks by as much as the other grows, so the row keeps its width.
 */
#include "pagedots.h"

#include "textstyle.h"

#include "ui/palette.h"
#include "ui/shapes.h"
#include "ui/spring.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ostrel::settings {
namespace {

constexpr qreal dotHeight = 7;
constexpr qreal small = 7;
constexpr qreal large = 18;
constexpr qreal spacing = 6;

} // namespace

PageDots::PageDots(int count, int current, QWidget *parent)
    : QWidget(parent)
    , m_count(count)
    , m_current(current)
    , m_position(current)
    , m_animation(new ui::SpringAnimation(ui::Spring { 0.3, 0.75 }, this))
{
    setObjectName(QStringLiteral("pageDots"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_position = value.toReal();
        update();
    });
}

void PageDots::setCurrent(int page)
{
    if (page == m_current) {
        return;
    }
    m_current = page;
    if (isVisible()) {
        // The position now drawn goes along with the target, so a change made mid-spring sets off
        // from there.
        m_animation->animateTo(qreal(page), m_position);
    } else {
        m_position = page;
        update();
    }
}

QSize PageDots::sizeHint() const
{
    // One large dot, and a small dot and gap for each other page: three pages give 18 + 2 × 13 =
    // 44, and 2 spare make 46.
    const qreal width = large + (m_count - 1) * (small + spacing);
    return { int(std::ceil(width)) + 2, int(dotHeight) };
}

qreal PageDots::dotWidth(int index, qreal position)
{
    // At position 0.25, dot 0 has nearness 0.75 and is 15.25 px wide, dot 1 has 0.25 and is 9.75
    // px, and dot 2 stays at 7.
    const qreal nearness = std::max(0.0, 1.0 - std::abs(position - index));
    return small + (large - small) * nearness;
}

void PageDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor other = ui::Palette::withOpacity(TextStyle::secondary(), 0.3);
    qreal x = 0;
    const qreal y = (height() - dotHeight) / 2;
    for (int i = 0; i < m_count; ++i) {
        const qreal w = dotWidth(i, m_position);
        const qreal nearness = std::max(0.0, 1.0 - std::abs(m_position - i));
        // In a right-to-left layout x counts from the right edge, which puts dot 0 rightmost.
        const qreal left = rtl ? width() - x - w : x;
        painter.fillPath(ui::capsuleShape(QRectF(left, y, w, dotHeight)),
                         ui::Palette::mix(other, ui::Palette::green(), nearness));
        x += w + spacing;
    }
}

} // namespace ostrel::settings
