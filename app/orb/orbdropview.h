#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

namespace ostrel::orb {

class OrbModel;
class OrbPanel;

// The layer that fills the orb window: it reports the pointer or a drag
// over the orb (hover), and takes drops. A drag is always welcome while it
// moves over the orb (so that the orb comes out and lights up) and is taken
// as a copy; what is dropped counts only when it holds local files (one
// link file standing for its link) or else a web link. File promises and
// anything else are refused, and the drag goes back. The dropped items
// reach the window's onDrop on the next turn of the event loop, after the
// drag has ended. Mouse presses go on to the window. Main thread only.
class OrbDropView final : public QWidget {
    Q_OBJECT

public:
    OrbDropView(OrbModel &model, OrbPanel &owner);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void hover(bool inside);

    OrbModel &m_model;
    OrbPanel &m_owner;
};

} // namespace ostrel::orb
