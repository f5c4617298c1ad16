/*
 * Covers one screen with its frozen picture and turns mouse and keyboard into a choice. A press
 * sets m_origin, moves beyond the tolerance grow m_selection, and the release emits clicked or
 * selected depending on whether that selection is empty. Painting follows the same two fields: the
 * dimmed picture everywhere, the clear one inside the selection, and the hint while there is
 * neither. Positions are kept in window coordinates and become global only in the signals; the
 * picture is addressed in pixels.
 */
#include "selectionoverlay.h"

#include "localisation/l10n.h"
#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/shapes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTextOption>

#include <cmath>
#include <utility>

namespace ostrel::orb {
namespace {

// The frozen picture at half its brightness, made once: painting it is then a
// plain copy, however often the selection moves.
QImage dimmed(const QPixmap &frozen)
{
    QImage image = frozen.toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Halves three channels in one step. The shift pushes each channel's lowest bit into
            // its neighbour, and the mask removes it: 0xffff8001 becomes 0xff7f4000, where green
            // would otherwise come out as c0 instead of 40.
            line[x] = 0xff000000u | ((line[x] >> 1) & 0x007f7f7fu);
        }
    }
    image.setDevicePixelRatio(frozen.devicePixelRatio());
    return image;
}

// The part of a picture of this window's ratio under `area` of the window.
QRectF pictureRect(const QRect &area, qreal ratio)
{
    // At a ratio of 1.5, an area at (10, 20) of 30 by 40 is the picture's part at (15, 30) of 45
    // by 60.
    return QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio);
}

QFont hintFont()
{
    return ui::systemFont(13, QFont::DemiBold);
}

} // namespace

// The dimmed copy is made from the member, as the parameter has been moved from by then; m_frozen
// must therefore be declared before m_dimmed. A window that bypasses the window manager is not
// given the focus by it, which is why the selector grabs the keyboard.
SelectionOverlay::SelectionOverlay(QScreen &screen, QPixmap frozen)
    : QWidget(nullptr,
              Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint
                  | Qt::NoDropShadowWindowHint)
    , m_frozen(std::move(frozen))
    , m_dimmed(dimmed(m_frozen))
{
    setObjectName(QStringLiteral("screenshotOverlay"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Qt does not clear the background first, so paintEvent() has to fill each exposed part
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setScreen(&screen);
    setGeometry(screen.geometry());
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_hint = localisation::L10n::text(u"screenshot.hint");
}

QRect SelectionOverlay::hintRect() const
{
    // One line near the top, in the middle of the screen.
    const QFontMetricsF metrics(hintFont());
    // The spare 2 keeps rounding from making paintHint() shorten a text that just fits.
    const int text = int(std::ceil(metrics.horizontalAdvance(m_hint))) + 2;
    // On a narrow screen the box stops at the margins and the text is elided instead.
    const int width = std::min(text + 2 * hintPadding, this->width() - 2 * hintMargin);
    const int height = int(std::ceil(metrics.height())) + hintPadding;
    return { (this->width() - width) / 2, hintMargin, width, height };
}

bool SelectionOverlay::isHintShown() const
{
    // Both are tested because a press hides the hint before the drag is long enough to make a
    // selection.
    return !m_origin && m_selection.isEmpty();
}

void SelectionOverlay::paintHint(QPainter &painter) const
{
    const QRectF box = hintRect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath capsule = ui::capsuleShape(box);
    painter.fillPath(capsule, ui::Palette::withOpacity(ui::Palette::navyDeep(), 0.88));
    // Inset by half the pen's width, so the line stays inside hintRect() and repainting that area
    // removes all of it.
    painter.strokePath(ui::capsuleShape(box.adjusted(0.5, 0.5, -0.5, -0.5)), QPen(ui::Palette::withOpacity(Qt::white, 0.25), 1));
    painter.setFont(hintFont());
    painter.setPen(Qt::white);
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(localisation::L10n::uiLanguageCode() == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
    const QString shown = QFontMetricsF(painter.font()).elidedText(m_hint, Qt::ElideRight, box.width() - 2 * hintPadding);
    painter.drawText(box, shown, option);
    painter.restore();
}

void SelectionOverlay::paintEvent(QPaintEvent *event)
{
    // Everything but the selection is dimmed; the selection shows as it is.
    QPainter painter(this);
    const qreal ratio = m_frozen.devicePixelRatio();
    // Only the exposed parts are copied, which keeps a drag cheap on a large screen.
    for (const QRect &part : event->region()) {
        painter.drawImage(QRectF(part), m_dimmed, pictureRect(part, ratio));
    }
    if (m_selection.isEmpty()) {
        if (isHintShown() && event->rect().intersects(hintRect())) {
            paintHint(painter);
        }
        return;
    }
    const QRect shown = m_selection.intersected(event->rect());
    painter.drawPixmap(QRectF(shown), m_frozen, pictureRect(shown, ratio));
    painter.setPen(QPen(ui::Palette::green(), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen of width 1 would draw one unit past the right and bottom edges; the smaller rectangle
    // keeps the outline within the area that is repainted when the selection changes.
    painter.drawRect(m_selection.adjusted(0, 0, -1, -1));
}

void SelectionOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The hint steps aside for the selection.
        update(hintRect());
        m_origin = event->position().toPoint();
        // Clears an earlier selection and repaints where it was.
        update(std::exchange(m_selection, {}));
    }
}

void SelectionOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_origin) {
        return;
    }
    const QPoint at = event->position().toPoint();
    // The tolerance holds only until there is a selection; after that small moves adjust it too.
    if (m_selection.isEmpty() && (at - *m_origin).manhattanLength() < clickTolerance) {
        return;
    }
    // The rectangle spans the distance dragged and stays on this screen.
    const QPoint from(qMin(m_origin->x(), at.x()), qMin(m_origin->y(), at.y()));
    // From (50, 40) to (20, 70) this gives 30 by 30 at (20, 40). A QRect built from the two
    // corners would include both and be 31 wide.
    const QSize size(qAbs(at.x() - m_origin->x()), qAbs(at.y() - m_origin->y()));
    const QRect before = m_selection;
    // While the button is held, positions beyond the window's edge still arrive and have to be cut
    // off.
    m_selection = QRect(from, size).intersected(rect());
    // The old area is included so that parts the selection has left become dim again.
    update(before.united(m_selection));
}

void SelectionOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_origin) {
        return;
    }
    // Counts the release point as the last move; this needs m_origin, so it comes before the
    // reset.
    mouseMoveEvent(event);
    const QPoint origin = *m_origin;
    m_origin.reset();
    if (m_selection.isEmpty()) {
        // A click reports where the button went down, not where a slightly moved pointer let go.
        Q_EMIT clicked(mapToGlobal(origin));
    } else {
        Q_EMIT selected(m_selection.translated(geometry().topLeft()));
    }
}

void SelectionOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT cancelled();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace ostrel::orb
