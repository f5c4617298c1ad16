#pragma once

#include "wheeldropview.h"

#include "wheel/wheelgeometry.h"

#include <QRegion>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace ostrel::wheelui {

class WheelModel;
class WheelView;

// The frameless, always-on-top window that floats the wheel above every
// window. It never takes focus or activates (the drag source and the active
// application keep theirs), and it is a drop target. Each time the wheel
// opens, and whenever a compositor starts or stops, it asks whether one runs:
// with one the wheel is translucent and the window, one with an alpha
// channel, unshaped; without one the window, one without alpha, is cut to the
// drawn wheel's outline (its disc and petals, without shadows), which the
// view fills opaque, so no pixel inside the shape is left transparent. A
// change between the two makes the window again. Sized once for the largest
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
    // translucent or the opaque, shaped look for this opening. Petals set
    // later (a wheel opened before its list was known) place it again from
    // the same point for its new size.
    void place(QPoint screenPoint, const wheel::WheelGeometry &geometry);

    // The opaque look's cut for `geometry`, with the petal `lifted` grown,
    // on a panel `side` pixels wide. Any thread.
    static QRegion cutFor(const wheel::WheelGeometry &geometry, std::optional<qsizetype> lifted, int side);
    // Keeps `region`, made ahead with cutFor, as the cut for `geometry`
    // with no petal lifted: an opening of that layout then makes none.
    void keepCut(const wheel::WheelGeometry &geometry, QRegion region);
    // Whether the wheel would open translucent now (a compositor runs).
    bool translucentNow() const;

    WheelView &view() const { return *m_view; }
    WheelDropView &dropView() const { return *m_dropView; }
    bool translucent() const { return m_translucent; }

    // Whether a compositing manager runs on the application's X display
    // (false on any other platform), as the shared compositor watch knows.
    static bool compositorRunning();

private:
    void updateLook(const wheel::WheelGeometry &geometry);
    void matchWindowAlpha();
    void moveInside(QPoint screenPoint, const wheel::WheelGeometry &geometry);

    WheelModel &m_model;
    WheelView *m_view = nullptr;
    WheelDropView *m_dropView = nullptr;
    std::function<bool()> m_translucentNow;
    bool m_translucent = true;
    // Where the wheel was last asked to open.
    std::optional<QPoint> m_anchor;
    // The cuts made so far, each for the layout and lifted petal it was made
    // for: a wheel opened again the same way, or a pointer back on a petal,
    // reuses its cut.
    struct Cut {
        wheel::WheelGeometry geometry;
        std::optional<qsizetype> lifted;
        QRegion region;
    };
    const Cut &cut(const wheel::WheelGeometry &geometry, std::optional<qsizetype> lifted);
    std::vector<Cut> m_cuts;
};

} // namespace ostrel::wheelui
