#pragma once

class QPoint;
class QRect;
class QWidget;

namespace ostrel::ui {

// Centres `window` on the screen under the pointer (else the primary screen),
// shows it, raises it and gives it the focus: the application comes to the
// front with it.
void presentCentred(QWidget &window);

// Where a window of `frame` stands wholly on a screen: the screen under its
// centre, else the nearest one, inside the part no panel covers. The
// smallest move that gets it there (a window larger than that part keeps
// its top-left corner at the part's); `frame` as it is without any screen.
QPoint placeOnScreen(const QRect &frame);

} // namespace ostrel::ui
