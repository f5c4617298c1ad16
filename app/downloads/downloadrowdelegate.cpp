/*
 * Draws the rows of the download list. paint() finds the item through the filter model, takes the
 * spacing off the rectangle and passes both to the static paintRow(), which needs neither model
 * nor view. paintRow() works from the top down: the icon at the leading edge, then name, bar and
 * status line in the column beside it, each placed by the measured height of what stands above.
 * paintSegmentBar() fills the bar with rectangles that DownloadTexts works out. barRect() repeats
 * the vertical arithmetic of paintRow(), so a change to one has to be made in the other.
 */
#include "downloadrowdelegate.h"

#include "downloadlistmodel.h"
#include "downloadtexts.h"

#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/shapes.h"
#include "ui/symbols.h"
#include "ui/textstyle.h"

#include <QFontMetricsF>
#include <QPainter>

namespace ostrel::downloadsui {

using downloads::DownloadItem;
using downloads::DownloadState;
using ui::Palette;

namespace {

constexpr qreal nameSize = 13;
constexpr qreal statusSize = 11;
// Row height is fixed while text is measured: 66 less the padding of 2 * 10 leaves 46, and 4 + 6 +
// 4 go to the bar and its gaps, so both text lines together have 32.
constexpr qreal barHeight = 6;
constexpr qreal lineGap = 4;
constexpr qreal statusGap = 10;

QFont nameFont()
{
    return ui::systemFont(nameSize, QFont::DemiBold);
}

QFont statusFont()
{
    return ui::systemFont(statusSize);
}

} // namespace

DownloadRowDelegate::DownloadRowDelegate(const DownloadFilterModel &model, std::function<QUuid()> selection, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_selection(std::move(selection))
{
}

QSize DownloadRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // 66 + 6 = 72 high; paint() takes the spacing off again, 3 above and 3 below.
    return { option.rect.width(), rowHeight + rowSpacing };
}

void DownloadRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const DownloadItem *item = m_model.item(index);
    // Null when the mirror no longer reaches this row; the row then stays blank.
    if (!item) {
        return;
    }
    const QRectF rect = QRectF(option.rect).adjusted(0, rowSpacing / 2.0, 0, -rowSpacing / 2.0);
    painter->save();
    // The selection is asked for at every paint and not kept here, so a change shows once the rows
    // concerned are repainted. The function must not be empty: calling an empty std::function
    // throws.
    paintRow(*painter, rect, *item, item->id == m_selection(), option.direction);
    painter->restore();
}

QRectF DownloadRowDelegate::barRect(const QRectF &rect)
{
    const QRectF content = rect.adjusted(padding, padding, -padding, -padding);
    const qreal nameHeight = QFontMetricsF(nameFont()).height();
    // For a row 400 wide at x = 0 the content runs from 10 to 390; the bar starts at 10 + 26 + 12
    // = 48 and is 380 - 38 = 342 wide.
    return { content.left() + iconWidth + 12, content.top() + nameHeight + lineGap, content.width() - iconWidth - 12, barHeight };
}

void DownloadRowDelegate::paintRow(QPainter &painter,
                                   const QRectF &rect,
                                   const DownloadItem &item,
                                   bool selected,
                                   Qt::LayoutDirection direction)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillPath(ui::roundedShape(rect, 12), selected ? Palette::withOpacity(Palette::green(), 0.14) : QColor(255, 255, 255, 8));
    ui::strokeInside(painter,
                     rect,
                     12,
                     selected ? Palette::withOpacity(Palette::green(), 0.5) : QColor(255, 255, 255, 15));

    const QRectF content = rect.adjusted(padding, padding, -padding, -padding);
    const bool rtl = direction == Qt::RightToLeft;
    // The icon stands at the leading edge; the text column beside it.
    const QRectF icon(rtl ? content.right() - iconWidth : content.left(), content.top(), iconWidth, content.height());
    ui::Symbols::paint(painter, downloads::DownloadCategories::symbol(item.category), icon, Palette::green(), 18);
    // Both directions give the column the same width; only its side differs. In a row 400 wide it
    // spans 48 to 390, or 10 to 352 with the icon at 364 from right to left.
    const QRectF column(rtl ? content.left() : content.left() + iconWidth + 12,
                        content.top(),
                        content.width() - iconWidth - 12,
                        content.height());

    // The name: a left-to-right island, set at the leading edge.
    painter.setFont(nameFont());
    painter.setPen(ui::TextStyle::primary());
    // Measured from the painter's font, so setFont() has to come first.
    const qreal nameHeight = QFontMetricsF(painter.font()).height();
    ui::TextStyle::drawLine(painter,
        QRectF(column.left(), column.top(), column.width(), nameHeight),
        DownloadTexts::nameText(item),
        rtl ? Qt::AlignRight : Qt::AlignLeft,
        Qt::LeftToRight);

    const QRectF bar(column.left(), column.top() + nameHeight + lineGap, column.width(), barHeight);
    paintSegmentBar(painter, bar, item, direction);

    painter.setFont(statusFont());
    const QFontMetricsF metrics(painter.font());
    const QRectF status(column.left(), bar.bottom() + lineGap, column.width(), metrics.height());
    // Trailing texts: sizes, then the time left and the speed before them.
    QStringList trailing;
    if (const auto speed = DownloadTexts::speedText(item)) {
        trailing.append(*speed);
        // Time left is asked for only when there is a speed.
        if (const auto left = DownloadTexts::timeLeftText(item)) {
            trailing.append(*left);
        }
    }
    trailing.append(DownloadTexts::sizesText(item));
    painter.setPen(ui::TextStyle::secondary());
    qreal used = 0;
    // Walked from the last entry, so the sizes take the outer edge and the others line up inwards.
    // With sizes 80 wide, used becomes 90 and the next text ends 90 from that edge.
    for (qsizetype i = trailing.size() - 1; i >= 0; --i) {
        const qreal width = metrics.horizontalAdvance(trailing.at(i));
        const QRectF box = rtl ? QRectF(status.left() + used, status.top(), width + 1, status.height())
                               : QRectF(status.right() - used - width - 1, status.top(), width + 1, status.height());
        ui::TextStyle::drawLine(painter, box, trailing.at(i), Qt::AlignHCenter, Qt::LeftToRight);
        used += width + statusGap;
    }
    painter.setPen(item.state == DownloadState::failed ? Palette::goldLight() : ui::TextStyle::secondary());
    // The state text gets what the trailing texts left over; in a narrow row that could fall below
    // zero, hence the floor.
    const qreal stateWidth = std::max<qreal>(0, status.width() - used);
    ui::TextStyle::drawLine(painter,
        rtl ? QRectF(status.right() - stateWidth, status.top(), stateWidth, status.height())
            : QRectF(status.left(), status.top(), stateWidth, status.height()),
        DownloadTexts::stateText(item),
        rtl ? Qt::AlignRight : Qt::AlignLeft,
        direction);
}

void DownloadRowDelegate::paintSegmentBar(
    QPainter &painter, const QRectF &bar, const DownloadItem &item, Qt::LayoutDirection direction)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath capsule = ui::capsuleShape(bar);
    // The clip rounds the outer ends of square segments. It replaces the painter's clip until
    // restore().
    painter.setClipPath(capsule);
    painter.fillPath(capsule, QColor(255, 255, 255, 20));
    const DownloadTexts::BarFill fill = DownloadTexts::barFill(item, bar, direction);
    for (const QRectF &part : fill.rects) {
        if (part.width() <= 0) {
            continue;
        }
        // Segments stay square so that neighbours meet without notches; a single fill gets round
        // ends of its own.
        if (fill.segmented) {
            painter.fillRect(part, fill.color);
        } else {
            painter.fillPath(ui::capsuleShape(part), fill.color);
        }
    }
    painter.restore();
}

} // namespace ostrel::downloadsui
