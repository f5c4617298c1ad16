#pragma once

#include <QString>

class QFont;

namespace ostrel::ui
{

// A title for a menu item or a button made of outside text (the tables, a
// file name, another application's name): every "&" doubled, so that Qt
// shows it instead of taking it for the mark of a keyboard mnemonic.
QString menuText(const QString &text);

// The widest an item's text stands in any menu, in pixels of the menu's
// font, in both languages: about a third of a small screen.
constexpr int menuTextWidth = 320;

// `name` (a file's, a queue's, another application's) as a menu of `font`
// shows it: whole when it is at most `width` wide, else cut in its middle
// with an ellipsis, so that its beginning and its end (a file's extension)
// stay.
QString elidedMenuName(const QString &name, const QFont &font, int width = menuTextWidth);

} // namespace ostrel::ui
