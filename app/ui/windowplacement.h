#pragma once

class QWidget;

namespace ostrel::ui {

// Centres `window` on the screen under the pointer (else the primary screen),
// shows it, raises it and gives it the focus: the application comes to the
// front with it.
void presentCentred(QWidget &window);

} // namespace ostrel::ui
