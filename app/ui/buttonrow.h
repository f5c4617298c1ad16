#pragma once

#include <initializer_list>

class QWidget;

namespace ostrel::ui {

// The buttons of one row stand one height: the tallest one's, so a secondary
// button beside a primary one (Cancel beside Apply) is as tall as it. Their
// heights come from their fonts and symbols, never from their texts, so a
// new text or language keeps them. Call it once the buttons have their
// symbols; buttons may be null (a row that lacks one).
void shareButtonHeight(std::initializer_list<QWidget *> buttons);

// The buttons of a pair that closes a panel (Cancel beside Apply) stand one
// width: the widest one's, and at least `least`, in every language.
void shareButtonWidth(std::initializer_list<QWidget *> buttons, int least);

} // namespace ostrel::ui
