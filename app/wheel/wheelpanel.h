#pragma once

#include "wheeldropview.h"

#include <QWidget>

namespace ostrel::wheel {
class WheelGeometry;
}

namespace ostrel::wheelui {

class WheelModel;
class WheelView;

// The frameless, always-on-top window that floats the wheel above every
// window. It never takes focus or activates (the drag source and the active
// application keep theirs), it is a drop target, and it is translucent where
// a compositor runs; where none does it is shaped to the drawn wheel, which
// then sits on an opaque disc. Sized once for the largest wheel; moved to
// the pointer each time the wheel opens. Drawing below, drop view above.
// Main thread only.
class WheelPanel final : public QWidget {
    Q_OBJECT

public:
    // `translucent`: whether a compositor shows the window's alpha.
    WheelPanel(WheelModel &model, WheelDropView::Handler handler, bool translucent, QWidget *parent = nullptr);

    // Centres the panel on `screenPoint`, moved so that the drawn wheel of
    // `geometry` stays 8 px inside the available area of the screen under
    // the point (the primary screen when none holds it).
    void place(QPoint screenPoint, const wheel::WheelGeometry &geometry);

    WheelView &view() const { return *m_view; }
    WheelDropView &dropView() const { return *m_dropView; }
    bool translucent() const { return m_translucent; }

    // Whether a compositing manager runs on the X display.
    static bool compositorRunning();

private:
    void updateMask(const wheel::WheelGeometry &geometry);

    WheelModel &m_model;
    WheelView *m_view = nullptr;
    WheelDropView *m_dropView = nullptr;
    bool m_translucent;
};

} // namespace ostrel::wheelui
