#pragma once

#include "orbpanelview.h"

#include <QWidget>

namespace ostrel::orb {

class OrbModel;

// The orb's larger companion window, the size of its view (340 wide, as tall
// as the content up to 500): a frameless tool window
// above normal windows that may take the keyboard focus (for its link
// field), though it never comes forward by itself: the controller places,
// shows and activates it. Translucent where a compositor runs (with the
// desktop's blur behind it where offered); elsewhere cut to its rounded
// shape. Escape hides it at once, without the exit animation and without
// telling the model. Built once and kept. Main thread only.
class OrbExpandedPanel final : public QWidget {
    Q_OBJECT

public:
    OrbExpandedPanel(OrbModel &model,
                     MotionLevel motion,
                     OrbPanelActions actions,
                     OrbPanelServices services,
                     bool translucent);
    ~OrbExpandedPanel() override;

    OrbPanelView &view() const { return *m_view; }

Q_SIGNALS:
    // The panel went off the screen, however it went.
    void hidden();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void fitView();

    OrbPanelView *m_view;
};

} // namespace ostrel::orb
