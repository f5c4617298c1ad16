/*
 * Changes only the two selection roles in a copy of the application's palette and sets that copy
 * back, so its other colours stay; the disabled group is left alone too.
 */
#include "greentextselection.h"

#include "palette.h"

#include <QGuiApplication>
#include <QPalette>

namespace ostrel::ui {

void installGreenTextSelection()
{
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    QPalette palette = QGuiApplication::palette();
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::Highlight, Palette::withOpacity(Palette::green(), selectionOpacity));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    QGuiApplication::setPalette(palette);
}

} // namespace ostrel::ui
