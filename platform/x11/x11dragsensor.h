#pragma once

#include "dragsensor.h"

#include <memory>

namespace ostrel::x11 {

class XConnection;

// The desktop seen through a private X connection, with no grab and no
// special permission:
// - a drag is counted when a drag source takes the XdndSelection, seen as an
//   XFixes owner notification (owner not None: Qt sources keep the
//   selection between drags, GTK sources give it up at the end);
// - the pointer's buttons and modifiers come from XQueryPointer, which keeps
//   answering while the drag source holds its pointer grab;
// - presses and releases come from XInput2 raw button events on the root;
// - raw key events on the root say only that one of the wheel's modifier
//   keys moved, so that a poll runs at once instead of at its next tick,
//   and, while a wheel shows, that Escape went down (other keys are dropped
//   unread); while Escape is taken, a passive grab of it on the root (once
//   for each state of Caps Lock and Num Lock) keeps it from the focused
//   window, and is let go as soon as it is no longer wanted;
// - the offer is read from the owner's XdndTypeList, then each wanted type
//   is converted with the selection's own timestamp, each into its own
//   property, with a time-out. A Qt source serves only the time of the last
//   motion it handled over a drop target (CurrentTime while over none), so
//   when every type is refused it is asked again with CurrentTime and the
//   newest pointer motions' times, then with each millisecond since the
//   selection's time (raw motion is followed only while the left button is
//   held).
// Main thread only.
class X11DragSensor final : public DragSensor {
    Q_OBJECT

public:
    // How long the source has to answer the conversions of one offer.
    static constexpr std::chrono::milliseconds defaultReadTimeout { 1000 };

    explicit X11DragSensor(QObject *parent = nullptr, std::chrono::milliseconds readTimeout = defaultReadTimeout);
    ~X11DragSensor() override;

    // The modifier keys held in an X11 key-and-button state (XQueryPointer's
    // mask or an event's state): Shift, Control, and Alt and Super on the
    // modifier bits `altMask` and `superMask` the server's modifier map gives
    // them (Super is Qt's Meta). Locks and buttons are dropped.
    static Qt::KeyboardModifiers modifiersOf(quint32 state, quint32 altMask, quint32 superMask);

    bool start() override;
    PointerState pointer() override;
    qint64 changeCount() override;
    void readOffer(OfferCallback done) override;
    void cancelRead() override;
    quint32 lastEventTime() override;
    void watchEscape(EscapeWatch watch) override;

private:
    struct State;
    void drainEvents();
    void askForData(unsigned long time, bool probeOnly);
    bool askAgain();
    void finishRead();
    void holdEscape(bool hold);

    std::unique_ptr<State> d;
};

} // namespace ostrel::x11
