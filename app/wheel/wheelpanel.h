#pragma once

#include "wheeldropview.h"

#include <QWidget>

#include <functional>

namespace ostrel::wheel {
class WheelGeometry;
}

namespace ostrel::wheelui {

class WheelModel;
class WheelView;

// The frameless, always-on-top window that floats the wheel above every
// window. It never takes focus or activates (the drag source and the active
// application keep theirs), and it is a drop target. Its window always has
// an alpha channel; each time the wheel opens, and whenever a compositor
// starts or stops, it asks whether one runs: with one the wheel is
// translucent and the window unshaped; without one the window is cut to the
// drawn wheel's outline (its disc and petals, without shadows), which the
// view fills opaque, so no pixel inside the shape is left transparent. Sized once for the largest
// wheel; moved to the pointer each time the wheel opens. Drawing below, drop
// view above. Main thread only.
class WheelPanel final : public QWidget {
    Q_OBJECT

public:
    // `translucent` tells whether a compositor shows the window's alpha now;
    // empty: compositorRunning().
    WheelPanel(WheelModel &model,
               WheelDropView::Handler handler,
               std::function<bool()> translucent = {},
               QWidget *parent = nullptr);

    // Centres the panel on `screenPoint`, moved so that the drawn wheel of
    // `geometry` stays 8 px inside the available area of the screen under
    // the point (the primary screen when none holds it), and chooses the
    // translucent or the opaque, shaped look for this opening.
    void place(QPoint screenPoint, const wheel::WheelGeometry &geometry);

    WheelView &view() const { return *m_view; }
    WheelDropView &dropView() const { return *m_dropView; }
    bool translucent() const { return m_translucent; }

    // Whether a compositing manager runs on the application's X display
    // (false on any other platform), as the shared compositor watch knows.
    static bool compositorRunning();

private:
    void updateLook(const wheel::WheelGeometry &geometry);

    WheelModel &m_model;
    WheelView *m_view = nullptr;
    WheelDropView *m_dropView = nullptr;
    std::function<bool()> m_translucentNow;
    bool m_translucent = true;
};

} // namespace ostrel::wheelui
