/*
 * Paints a dashed drop area and passes the URLs dropped on it to one callback. A single flag,
 * changed through setDropOn, ties the drag events to the painting. A drag is judged twice: on
 * entry only for carrying URLs, and on the drop for what the reader can use, so a zone that lit up
 * may still refuse.
 */
#include "orbdropzone.h"

#include "localisation/l10n.h"
#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/shapes.h"
#include "ui/symbols.h"
#include "wheel/linkreading.h"
#include "x11/dropcopy.h"
#include "x11/pasteboardreaders.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace ostrel::orb {

using localisation::L10n;
using ui::Palette;

namespace {

constexpr qreal radius = 16;
constexpr qreal borderWidth = 1.5;
constexpr qreal symbolSize = 20;
constexpr qreal textSize = 12;
constexpr int spacing = 4;

} // namespace

OrbDropZone::OrbDropZone(std::function<void(const QList<QUrl> &)> dropped, QWidget *parent)
    : QWidget(parent)
    , m_dropped(std::move(dropped))
{
    setObjectName(QStringLiteral("orbDropZone"));
    setAcceptDrops(true);
    setAttribute(Qt::WA_NoSystemBackground);
    // The class's static height hides QWidget::height(), so the bare height in paintEvent is this
    // same constant; the two agree only while the height stays fixed.
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(L10n::text(u"orb.drop"));
}

void OrbDropZone::setDropOn(bool on)
{
    // Repaints only on a real change.
    if (m_dropOn != on) {
        m_dropOn = on;
        update();
    }
}

void OrbDropZone::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so the area shrinks by half the pen, 0.75 on each side, to
    // keep the outer half of the line from being clipped.
    const QRectF area = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    const QPainterPath shape = ui::roundedShape(area, radius);
    painter.fillPath(shape, m_dropOn ? Palette::withOpacity(Palette::green(), 0.18) : Palette::withOpacity(Qt::white, 0.05));
    QPen dashes(m_dropOn ? Palette::green() : Palette::withOpacity(Qt::white, 0.35), borderWidth);
    // Six on, five off, in pixels (a pen's pattern counts in line widths).
    dashes.setDashPattern({ 6 / borderWidth, 5 / borderWidth });
    painter.strokePath(shape, dashes);

    const QColor ink = Palette::withOpacity(Qt::white, 0.85);
    const QFont font = ui::systemFont(textSize, QFont::Medium);
    const QFontMetricsF metrics(font);
    const qreal symbolSide = ui::Symbols::side(symbolSize);
    const qreal block = symbolSide + spacing + metrics.height();
    // Symbol, gap and text line are centred as one block: a block 40 high would start at (70 - 40)
    // / 2 = 15.
    const qreal top = (height - block) / 2;
    ui::Symbols::paint(painter,
                       QStringLiteral("tray.and.arrow.down"),
                       QRectF((width() - symbolSide) / 2, top, symbolSide, symbolSide),
                       ink,
                       symbolSize);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(0, top + symbolSide + spacing, width(), metrics.height()),
                     Qt::AlignCenter | Qt::TextSingleLine,
                     L10n::text(u"orb.drop"));
}

void OrbDropZone::dragEnterEvent(QDragEnterEvent *event)
{
    // The URL test comes first, so a drag without any is never marked as accepted.
    if (!event->mimeData()->hasUrls() || !x11::acceptAsCopy(*event)) {
        event->ignore();
        return;
    }
    setDropOn(true);
}

void OrbDropZone::dragMoveEvent(QDragMoveEvent *event)
{
    x11::acceptAsCopy(*event);
}

void OrbDropZone::dragLeaveEvent(QDragLeaveEvent *)
{
    setDropOn(false);
}

void OrbDropZone::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the highlight is cleared here, before the refusal
    // can return early.
    setDropOn(false);
    const QList<QUrl> items = x11::pasteboardURLs(*event->mimeData(), wheelui::linkReading());
    // Nothing usable: the drop is refused and the drag goes back.
    if (items.isEmpty() || !x11::acceptAsCopy(*event)) {
        event->ignore();
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, items] {
            if (m_dropped) {
                m_dropped(items);
            }
        },
        Qt::QueuedConnection);
}

} // namespace ostrel::orb
