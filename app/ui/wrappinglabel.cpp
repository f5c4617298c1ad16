/*
 * Measures and paints wrapped plain text through one shared layout routine, so the height reported
 * to the parent's layout matches the lines drawn. Size queries and painting each build a fresh
 * QTextLayout from the label's current text, font, alignment and direction; nothing is cached
 * between them. Contents margins are taken off before the layout and added back to the sizes.
 */
#include "wrappinglabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace ostrel::ui {

WrappingLabel::WrappingLabel(const QFont &font, QWidget *parent)
    : QLabel(parent)
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

qreal WrappingLabel::layOut(QTextLayout &layout, qreal width) const
{
    // A line break of the text starts a new line, as in a label.
    QString lines = text();
    // QTextLayout breaks lines at the line separator, not at '\n'. The replacement works on a
    // copy, so text() stays as it was.
    layout.setText(lines.replace(u'\n', QChar::LineSeparator));
    // visualAlignment has already turned leading and trailing into left and right for the
    // direction; AlignAbsolute keeps the layout from mirroring them a second time.
    QTextOption option(
        QStyle::visualAlignment(layoutDirection(), alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute);
    option.setTextDirection(layoutDirection());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setFont(font());
    layout.setTextOption(option);
    const qreal leading = QFontMetricsF(font()).leading();
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Margins can leave a width of zero or less; one pixel is the least a line gets.
        line.setLineWidth(std::max<qreal>(width, 1));
        if (height > 0) {
            height += leading;
        }
        // Lines on whole pixels, as a label sets them.
        height = std::ceil(height);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

int WrappingLabel::heightForWidth(int width) const
{
    QTextLayout layout;
    const QMargins margins = contentsMargins();
    const qreal height = layOut(layout, width - margins.left() - margins.right());
    return int(std::ceil(height)) + margins.top() + margins.bottom();
}

QSize WrappingLabel::sizeHint() const
{
    // As wide as the text on one line, as a label asks; the layout gives
    // less and takes the height for that.
    const QMargins margins = contentsMargins();
    const int width
        = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + margins.left() + margins.right();
    return { width, heightForWidth(width) };
}

QSize WrappingLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return { 0, int(std::ceil(QFontMetricsF(font()).height())) + margins.top() + margins.bottom() };
}

void WrappingLabel::paintEvent(QPaintEvent *)
{
    const QRect area = contentsRect();
    QTextLayout layout;
    const qreal height = layOut(layout, area.width());
    qreal top = area.top();
    if (alignment() & Qt::AlignVCenter) {
        // Text taller than the area starts at its top and is clipped below, so the first line
        // stays visible.
        top += std::max<qreal>(0, (area.height() - height) / 2);
    } else if (alignment() & Qt::AlignBottom) {
        top += std::max<qreal>(0, area.height() - height);
    }
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.setClipRect(area);
    layout.draw(&painter, QPointF(area.left(), top));
}

} // namespace ostrel::ui
