/*
 * Copies the application font and sets its weight and its size, rounded to whole pixels.
 */
#include "fonts.h"

#include <QGuiApplication>

namespace ostrel::ui {

QFont systemFont(qreal pixelSize, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(weight);
    return font;
}

} // namespace ostrel::ui
