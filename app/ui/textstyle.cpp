/*
 * Gives the windows' text its fonts and inks, and two ways to show it: as a label widget, or drawn
 * by hand on a single line. Fonts are asked of systemFont at each call, so nothing is cached here.
 */
#include "textstyle.h"

#include "fonts.h"
#include "palette.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QTextOption>

namespace ostrel::ui {

QFont TextStyle::rowTitle()
{
    return systemFont(14, QFont::Medium);
}

QFont TextStyle::rowSubtitle()
{
    return systemFont(12);
}

QFont TextStyle::heading()
{
    return systemFont(20, QFont::Bold);
}

QFont TextStyle::largeTitle()
{
    return systemFont(26, QFont::Bold);
}

QFont TextStyle::title()
{
    return systemFont(22, QFont::Bold);
}

QFont TextStyle::title2()
{
    return systemFont(17, QFont::Bold);
}

QFont TextStyle::title3()
{
    return systemFont(15);
}

QFont TextStyle::headline()
{
    return systemFont(13, QFont::DemiBold);
}

QFont TextStyle::body()
{
    return systemFont(13);
}

QFont TextStyle::callout()
{
    return systemFont(12);
}

QFont TextStyle::caption()
{
    return systemFont(10);
}

QFont TextStyle::sheetTitle()
{
    // Shares title2's font, so a change there changes the sheets' titles too.
    return title2();
}

QColor TextStyle::primary()
{
    return Qt::white;
}

QColor TextStyle::secondary()
{
    return Palette::withOpacity(Qt::white, 0.6);
}

QColor TextStyle::warning()
{
    return QColor(255, 159, 10);
}

QLabel *TextStyle::label(const QString &text, const QFont &font, QWidget *parent, const QColor &color)
{
    auto *label = new QLabel(text, parent);
    // Markup in a file name or other outside text, such as "<b>", shows as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void TextStyle::drawLine(
    QPainter &painter, const QRectF &rect, const QString &text, Qt::Alignment align, Qt::LayoutDirection direction)
{
    // Measured with the painter's current font, so the caller sets the font first.
    const QString shown = QFontMetricsF(painter.font()).elidedText(text, Qt::ElideRight, rect.width());
    // AlignAbsolute keeps AlignLeft at the left even when `direction` is right to left.
    QTextOption option(align | Qt::AlignAbsolute | Qt::AlignVCenter);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    painter.drawText(rect, shown, option);
}

} // namespace ostrel::ui
