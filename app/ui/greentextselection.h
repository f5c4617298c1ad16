#pragma once

namespace ostrel::ui {

// Colours text selections in every window green: the application palette's
// highlight becomes the palette green at 0.35 with white selected text, in
// active and inactive windows alike, so every text field and text view, and
// every one created later, selects in green. Main thread; call it once at
// launch; later calls do nothing. (The caret keeps the text colour: Qt draws
// it in the text's colour and has no separate caret colour.)
void installGreenTextSelection();

inline constexpr double selectionOpacity = 0.35;

} // namespace ostrel::ui
