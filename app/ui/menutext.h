#pragma once

#include <QString>

namespace ostrel::ui {

// A title for a menu item or a button made of outside text (the tables, a
// file name, another application's name): every "&" doubled, so that Qt
// shows it instead of taking it for the mark of a keyboard mnemonic.
QString menuText(const QString &text);

} // namespace ostrel::ui
