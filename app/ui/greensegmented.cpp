/*
 * A picker made of checkable buttons in a row, with one highlight that the parent draws behind
 * them. m_selection decides everything: the segments' checks and the highlight's target are both
 * derived from it through selectedIndex. A click runs through choose and setSelection to
 * moveHighlight, and the signal comes last. The animation writes its steps into m_highlight, which
 * paintEvent draws as it stands; while no animation runs, event() sets it again from the laid-out
 * segments.
 */
#include "greensegmented.h"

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
constexpr int verticalPadding = 5;
constexpr int padding = 11;
constexpr int compactPadding = 8;
constexpr qreal trackFillOpacity = 0.06;
constexpr qreal trackBorderOpacity = 0.1;
constexpr qreal highlightFillOpacity = 0.24;
constexpr qreal highlightBorderOpacity = 0.6;
constexpr qreal otherTextOpacity = 0.75;

} // namespace

// One segment: a chrome-less button that draws its symbol and title; the
// highlight behind it is drawn by the picker, so that it can slide.
class GreenSegmented::Segment final : public QAbstractButton {
public:
    Segment(const Item &item, bool compact, QWidget *parent)
        : QAbstractButton(parent)
        , m_item(item)
        , m_compact(compact)
    {
        setCheckable(true);
        // The picker alone decides which segment is checked, and it may be none. A click toggles
        // the button first, so the chosen segment unchecks itself until choose() sets all the
        // checks again.
        setAutoExclusive(false);
        // Focus comes by Tab only; a click leaves it where it was.
        setFocusPolicy(Qt::TabFocus);
        setFont(systemFont(fontSize, QFont::DemiBold));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        if (item.title) {
            setText(*item.title);
        }
        // The tool tip prefers the help and the accessible name the title. Each falls back to the
        // other, so a segment with only a symbol and a help text still has a name.
        setToolTip(item.help.value_or(item.title.value_or(QString())));
        setAccessibleName(item.title.value_or(item.help.value_or(QString())));
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        int width = 0;
        int height = metrics.height();
        if (m_item.symbol) {
            const int side = qRound(Symbols::side(fontSize));
            width += side;
            height = std::max(height, side);
        }
        if (m_item.title) {
            width += (m_item.symbol ? symbolSpacing : 0) + metrics.horizontalAdvance(*m_item.title);
        }
        // A 40-px title without a symbol asks for 40 + 2 × 11 = 62 px, or 56 px when compact.
        return { width + 2 * (m_compact ? compactPadding : padding), height + 2 * verticalPadding };
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = isChecked() ? QColor(Qt::white) : Palette::withOpacity(Qt::white, otherTextOpacity);
        const QFontMetrics metrics = fontMetrics();
        const qreal side = m_item.symbol ? Symbols::side(fontSize) : 0;
        const qreal gap = (m_item.symbol && m_item.title) ? symbolSpacing : 0;
        const qreal textWidth = m_item.title ? metrics.horizontalAdvance(*m_item.title) : 0;
        const qreal content = side + gap + textWidth;
        const QRectF box = rect();
        // Symbol, gap and title are centred as one block, and right-to-left only swaps their order
        // within it. A 12-px symbol and a 40-px title make 57 px; in a segment 79 px wide the
        // block starts at 11.
        const qreal left = box.center().x() - content / 2;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        if (m_item.symbol) {
            const qreal x = rtl ? left + content - side : left;
            Symbols::paint(painter,
                           *m_item.symbol,
                           QRectF(x, box.center().y() - side / 2, side, side),
                           ink,
                           fontSize,
                           layoutDirection());
        }
        if (m_item.title) {
            const qreal x = rtl ? left : left + side + gap;
            painter.setPen(ink);
            painter.drawText(QRectF(x, box.top(), textWidth, box.height()), Qt::AlignCenter | Qt::TextSingleLine, *m_item.title);
        }
    }
    // The corners outside the capsule belong to the widget but take no click.
    bool hitButton(const QPoint &pos) const override { return capsuleShape(rect()).contains(pos); }

private:
    Item m_item;
    bool m_compact;
};

GreenSegmented::GreenSegmented(QList<Item> items, QVariant selection, bool compact, QWidget *parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_selection(std::move(selection))
    , m_compact(compact)
    , m_animation(new SpringAnimation(Spring { 0.28, 0.85 }, this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(trackPadding, trackPadding, trackPadding, trackPadding);
    row->setSpacing(segmentSpacing);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        auto *segment = new Segment(m_items[i], m_compact, this);
        m_segments.append(segment);
        row->addWidget(segment);
        // The captured index is used on m_items later. That holds because m_segments is filled in
        // the same order and neither list changes after construction.
        connect(segment, &QAbstractButton::clicked, this, [this, i] { choose(static_cast<int>(i)); });
    }
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        // setChecked does not emit clicked, so setting the checks here or in setSelection never
        // leads back into choose().
        m_segments[i]->setChecked(static_cast<int>(i) == selectedIndex());
    }
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_highlight = value.toRectF();
        update();
    });
}

GreenSegmented::~GreenSegmented() = default;

QList<QWidget *> GreenSegmented::segments() const
{
    QList<QWidget *> list;
    for (Segment *segment : m_segments) {
        list.append(segment);
    }
    return list;
}

int GreenSegmented::selectedIndex() const
{
    // With duplicate values the first item wins, even when a later one was clicked. A value that
    // matches no item gives -1, which leaves every segment unchecked and the highlight empty.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].value == m_selection) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QRectF GreenSegmented::targetHighlight() const
{
    const int index = selectedIndex();
    // The segments are direct children, so their geometry is already in the coordinates paintEvent
    // draws in. It is meaningful only after the layout has run.
    return index < 0 ? QRectF() : QRectF(m_segments[index]->geometry());
}

void GreenSegmented::setSelection(const QVariant &value)
{
    m_selection = value;
    const int index = selectedIndex();
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        m_segments[i]->setChecked(static_cast<int>(i) == index);
    }
    moveHighlight(isVisible());
}

void GreenSegmented::choose(int index)
{
    // The selection and the checks are settled before the signal, so a slot that reads selection()
    // gets the new value.
    setSelection(m_items[index].value);
    Q_EMIT selectionChanged(m_selection);
}

void GreenSegmented::moveHighlight(bool animated)
{
    const QRectF target = targetHighlight();
    // Without a place to slide from or to, the highlight jumps, or vanishes if nothing is
    // selected. The animation is stopped first, as its next step would otherwise overwrite
    // m_highlight.
    if (!animated || m_highlight.isEmpty() || target.isEmpty()) {
        m_animation->stop();
        m_highlight = target;
        update();
        return;
    }
    // Starts from where the highlight is now, so a second click in the middle of a slide continues
    // from there instead of jumping back.
    m_animation->animateTo(target, m_highlight);
}

bool GreenSegmented::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // The segments' geometry is final once the layout ran: place the highlight
    // there without animating.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize || event->type() == QEvent::Show
        || event->type() == QEvent::LayoutDirectionChange) {
        // A running slide is left alone: its next valueChanged would replace whatever is written
        // here.
        if (m_animation->state() != QAbstractAnimation::Running) {
            m_highlight = targetHighlight();
        }
    }
    return handled;
}

void GreenSegmented::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    painter.fillPath(capsuleShape(track), Palette::withOpacity(Qt::white, trackFillOpacity));
    strokeInside(painter, track, track.height() / 2, Palette::withOpacity(Qt::white, trackBorderOpacity));
    // Child widgets paint after their parent, so the symbols and titles stay on top of the
    // highlight.
    if (!m_highlight.isEmpty()) {
        painter.fillPath(capsuleShape(m_highlight), Palette::withOpacity(Palette::green(), highlightFillOpacity));
        strokeInside(painter,
                     m_highlight,
                     m_highlight.height() / 2,
                     Palette::withOpacity(Palette::green(), highlightBorderOpacity));
    }
}

} // namespace ostrel::ui
