/*
 * Paints a check box and its label by hand on top of QAbstractButton, which keeps the checked
 * state and toggles it on a click. Measuring and painting share boxSide and spacing, so the size
 * asked for is the size the drawing fills. Everything is laid out left to right first, then
 * mirrored through QStyle for right-to-left.
 */
#include "greencheckbox.h"

#include "palette.h"
#include "shapes.h"
#include "symbols.h"

#include <QPainter>
#include <QStyle>

namespace ostrel::ui {
namespace {

constexpr qreal offFillOpacity = 0.08;
constexpr qreal offBorderOpacity = 0.35;
constexpr qreal checkSize = 10;

} // namespace

GreenCheckbox::GreenCheckbox(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(label);
    setCheckable(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QColor GreenCheckbox::checkColor()
{
    QColor color;
    color.setRgbF(0.04f, 0.07f, 0.13f);
    return color;
}

QSize GreenCheckbox::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int label = text().isEmpty() ? 0 : spacing + metrics.horizontalAdvance(text());
    // Without a label the gap goes too, leaving just the box. A label 60 px wide gives 16 + 8 + 60
    // = 84.
    return { boxSide + label, std::max(boxSide, metrics.height()) };
}

QSize GreenCheckbox::minimumSizeHint() const
{
    return sizeHint();
}

QRect GreenCheckbox::boxRect() const
{
    // In a right-to-left row 100 px wide, the box moves from x 0 to x 84.
    return QStyle::visualRect(layoutDirection(), rect(), QRect(0, (height() - boxSide) / 2, boxSide, boxSide));
}

bool GreenCheckbox::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void GreenCheckbox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    const bool on = isChecked();
    painter.fillPath(roundedShape(box, boxRadius), on ? Palette::green() : Palette::withOpacity(Qt::white, offFillOpacity));
    strokeInside(painter, box, boxRadius, on ? Palette::green() : Palette::withOpacity(Qt::white, offBorderOpacity));
    if (on) {
        Symbols::paint(painter, QStringLiteral("checkmark"), box, checkColor(), checkSize);
    }
    if (!text().isEmpty()) {
        // The label gets what the box and the gap leave: at a width of 100, 76 px from x 24, or
        // from x 0 once mirrored.
        const QRect logical(boxSide + spacing, 0, width() - boxSide - spacing, height());
        const QRect textRect = QStyle::visualRect(layoutDirection(), rect(), logical);
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(textRect, static_cast<int>(align) | Qt::TextSingleLine, text());
    }
}

} // namespace ostrel::ui
