/*
 * Supplies the fonts and colours of the windows' texts and the labels that use them. The font and
 * colour methods hold no state and make a new value on each call; label() applies one of each to a
 * plain-text label.
 */
#include "textstyle.h"

#include "ui/fonts.h"
#include "ui/palette.h"

#include <QLabel>

namespace ostrel::settings {

QFont TextStyle::rowTitle()
{
    return ui::systemFont(14, QFont::Medium);
}

QFont TextStyle::rowSubtitle()
{
    return ui::systemFont(12);
}

QFont TextStyle::heading()
{
    return ui::systemFont(20, QFont::Bold);
}

QFont TextStyle::largeTitle()
{
    return ui::systemFont(26, QFont::Bold);
}

QFont TextStyle::title()
{
    return ui::systemFont(22, QFont::Bold);
}

QFont TextStyle::title2()
{
    return ui::systemFont(17, QFont::Bold);
}

QFont TextStyle::title3()
{
    return ui::systemFont(15);
}

QFont TextStyle::headline()
{
    return ui::systemFont(13, QFont::DemiBold);
}

QFont TextStyle::body()
{
    return ui::systemFont(13);
}

// The warning symbol on the wheels tab is drawn at this same size of 12, so the two should change
// together.
QFont TextStyle::callout()
{
    return ui::systemFont(12);
}

QFont TextStyle::caption()
{
    return ui::systemFont(10);
}

QColor TextStyle::primary()
{
    return Qt::white;
}

QColor TextStyle::secondary()
{
    return ui::Palette::withOpacity(Qt::white, 0.6);
}

QColor TextStyle::warning()
{
    return QColor(255, 159, 10);
}

QLabel *TextStyle::label(const QString &text, const QFont &font, QWidget *parent, const QColor &color)
{
    auto *label = new QLabel(text, parent);
    // By default a label guesses the format, and a text containing tags would be rendered as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // Starting from the label's own palette leaves its other colours alone; WindowText is the one
    // a label draws its text in.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace ostrel::settings
