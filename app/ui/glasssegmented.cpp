/*
 * Keeps one button per item in a row and draws the selection marker itself, beneath them, since a
 * parent paints before its children. A click goes through setSelection(), which stores the value,
 * rewrites the checked states and moves the marker; only then is selectionChanged emitted. The
 * marker is a rectangle in the bar's coordinates, m_marker, either set at once from the chosen
 * segment's geometry or written step by step by the spring. Until the layout has placed the
 * segments those geometries are not final, so event() sets the marker again afterwards.
 */
#include "glasssegmented.h"

#include "fonts.h"
#include "palette.h"
#include "shapes.h"
#include "spring.h"
#include "symbols.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace ostrel::ui {
namespace {

constexpr qreal fontSize = 12;
constexpr int symbolSpacing = 5;
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 6;
constexpr qreal trackOpacity = 0.06;
constexpr qreal markerFillOpacity = 0.22;
constexpr qreal markerBorderOpacity = 0.5;

} // namespace

// One segment: a chrome-less button drawing its symbol and title; the marker
// behind it is drawn by the bar, so that it can slide between segments.
class GlassSegmented::Segment final : public QAbstractButton {
public:
    Segment(const Item &item, QWidget *parent)
        : QAbstractButton(parent)
        , m_item(item)
    {
        setCheckable(true);
        // Reached with Tab, but a click does not take the keyboard focus away from another widget.
        setFocusPolicy(Qt::TabFocus);
        setFont(systemFont(fontSize, QFont::DemiBold));
        setText(item.title);
        setAccessibleName(item.title);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        const int side = m_item.symbol.isEmpty() ? 0 : qRound(Symbols::side(fontSize));
        const int gap = side > 0 && !m_item.title.isEmpty() ? symbolSpacing : 0;
        const int width = side + gap + metrics.horizontalAdvance(m_item.title);
        // A symbol side of 14 and a title of 40 give a width of 14 + 5 + 40 + 2 * 10 = 79; the
        // taller of text and symbol sets the height.
        return { width + 2 * horizontalPadding, std::max(metrics.height(), side) + 2 * verticalPadding };
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::WindowText);
        const qreal side = m_item.symbol.isEmpty() ? 0 : Symbols::side(fontSize);
        const qreal gap = side > 0 && !m_item.title.isEmpty() ? symbolSpacing : 0;
        const qreal textWidth = fontMetrics().horizontalAdvance(m_item.title);
        const qreal content = side + gap + textWidth;
        const QRectF box = rect();
        const qreal left = box.center().x() - content / 2;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        if (side > 0) {
            const qreal x = rtl ? left + content - side : left;
            Symbols::paint(painter,
                           m_item.symbol,
                           QRectF(x, box.center().y() - side / 2, side, side),
                           ink,
                           fontSize,
                           layoutDirection());
        }
        const qreal x = rtl ? left : left + side + gap;
        painter.setPen(ink);
        painter.drawText(QRectF(x, box.top(), textWidth, box.height()), Qt::AlignCenter | Qt::TextSingleLine, m_item.title);
    }
    // The corners outside the capsule take no clicks, matching the marker's shape, which has the
    // segment's geometry.
    bool hitButton(const QPoint &pos) const override { return capsuleShape(rect()).contains(pos); }

private:
    Item m_item;
};

GlassSegmented::GlassSegmented(QList<Item> items, QVariant selection, QWidget *parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_selection(std::move(selection))
    , m_animation(new SpringAnimation(Spring { 0.3, 0.8 }, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(trackPadding, trackPadding, trackPadding, trackPadding);
    row->setSpacing(segmentSpacing);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        auto *segment = new Segment(m_items[i], this);
        segment->setObjectName(QStringLiteral("segment:") + m_items[i].value.toString());
        m_segments.append(segment);
        row->addWidget(segment);
        // The captured index stays valid because m_items is not changed after construction.
        connect(segment, &QAbstractButton::clicked, this, [this, i] {
            setSelection(m_items[i].value);
            Q_EMIT selectionChanged(m_selection);
        });
    }
    // Assigning the member to itself changes nothing; the call is made for the checked states. The
    // bar is not visible yet, so nothing slides.
    setSelection(m_selection);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_marker = value.toRectF();
        update();
    });
}

GlassSegmented::~GlassSegmented() = default;

QList<QWidget *> GlassSegmented::segments() const
{
    QList<QWidget *> list;
    for (Segment *segment : m_segments) {
        list.append(segment);
    }
    return list;
}

int GlassSegmented::selectedIndex() const
{
    // Of several items with an equal value the first is found.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].value == m_selection) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QRectF GlassSegmented::targetMarker() const
{
    const int index = selectedIndex();
    // Without a match the rectangle is empty, which paintEvent() takes as no marker to draw.
    return index < 0 ? QRectF() : QRectF(m_segments[index]->geometry());
}

void GlassSegmented::setSelection(const QVariant &value)
{
    m_selection = value;
    const int index = selectedIndex();
    // A click on the chosen segment has just unchecked it, as the buttons are checkable and in no
    // exclusive group; writing every state checks it again.
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        m_segments[i]->setChecked(static_cast<int>(i) == index);
    }
    moveMarker(isVisible());
}

void GlassSegmented::moveMarker(bool animated)
{
    const QRectF target = targetMarker();
    // A slide needs two real ends: with no marker yet, or no segment to go to, the marker jumps.
    // The spring is stopped first so that it cannot write its older values into m_marker.
    if (!animated || m_marker.isEmpty() || target.isEmpty()) {
        m_animation->stop();
        m_marker = target;
        update();
        return;
    }
    // Left to right, with a first segment 60 px wide, going to the second moves the left edge from
    // 3 to 3 + 60 + 2 = 65.
    m_animation->animateTo(target, m_marker);
}

bool GlassSegmented::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // Once the layout has placed the segments, the marker lies under the
    // chosen one without sliding.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize || event->type() == QEvent::Show
        || event->type() == QEvent::LayoutDirectionChange) {
        // During a slide m_marker belongs to the spring, whose next value would overwrite one set
        // here.
        if (m_animation->state() != QAbstractAnimation::Running) {
            m_marker = targetMarker();
        }
    }
    return handled;
}

void GlassSegmented::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor label = palette().color(QPalette::WindowText);
    painter.fillPath(capsuleShape(rect()), Palette::withOpacity(label, trackOpacity));
    if (!m_marker.isEmpty()) {
        painter.fillPath(capsuleShape(m_marker), Palette::withOpacity(Palette::green(), markerFillOpacity));
        strokeInside(painter, m_marker, m_marker.height() / 2, Palette::withOpacity(Palette::green(), markerBorderOpacity));
    }
}

} // namespace ostrel::ui
