#pragma once

#include <QObject>

namespace ostrel::desktop {

// Whether a compositing manager runs on the application's X screen, kept
// up to date: only then does a window's alpha show what lies behind it, so
// the translucent panels (the wheel, the toast, the orb) ask it how to draw
// and redraw when it changes.
//
// `shared()` follows the X server: the owner of the "_NET_WM_CM_Sn"
// selection (n the screen of the display), read once and then watched
// through the XFixes extension on Qt's own connection, so a compositor that
// starts or stops after the application is seen at once and answering
// costs no round trip (the wheel asks while the user waits for it to open);
// a server without the extension is asked at each question, and reports no
// change. Without an X11
// connection (the offscreen platform, Wayland) nothing is watched and the
// value only changes through `setRunning` (the tests' way in). Main thread
// only; the shared watch lives until the application object ends.
class CompositorWatch final : public QObject {
    Q_OBJECT

public:
    explicit CompositorWatch(bool running = false, QObject *parent = nullptr);
    ~CompositorWatch() override;

    static CompositorWatch &shared();

    bool running() const;
    // Emits runningChanged when the value changes.
    void setRunning(bool running);

    // The selection a compositing manager of the display `displayName`
    // (such as ":0" or "host:1.2"; the screen is 0 unless named) owns.
    static QByteArray selectionName(const QByteArray &displayName);

Q_SIGNALS:
    void runningChanged(bool running);

private:
    class X11Source;

    bool m_running;
    X11Source *m_source = nullptr;
};

} // namespace ostrel::desktop
