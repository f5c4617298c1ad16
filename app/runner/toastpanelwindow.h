#pragma once

#include "toastview.h"

#include "run/toastpanel.h"

#include <QWidget>

#include <optional>

class QScreen;

namespace ostrel::run {
class ToastController;
}

namespace ostrel::runner {

// The toast's floating panel: frameless, above other windows, on every
// desktop, never taking focus or activating the application. Its window
// always has an alpha channel: where a compositor runs the card is
// translucent with soft corners; where none does (asked at every
// presentation, and again whenever one starts or stops) the card is drawn
// opaque and the window is cut to its outline. It holds one ToastView over
// the controller's model and is moved by dragging its background. Made once,
// kept for the process.
class ToastPanelWindow final : public QWidget, public run::ToastPanel {
    Q_OBJECT
public:
    // `controller` must outlive the panel; the view's close button hides it.
    ToastPanelWindow(run::ToastController &controller, ToastActions actions);
    ~ToastPanelWindow() override;

    void present(int height) override;
    void orderOut() override;
    // Sizes the card for `height` and for a screen whose free area is
    // `available` (none: no screen, the card stays where it was), places
    // and shows it.
    void presentIn(std::optional<QRect> available, int height);

    ToastView *view() const { return m_view; }

    // Chooses the translucent or the opaque, cut look for whether a
    // compositor shows the window's alpha now.
    void applyLook(bool translucent);

    // The screen under the pointer: the first whose frame holds it, else the
    // primary screen, else none.
    static QScreen *screenUnderPointer(const QPoint &pointer);
    // The card's top-left corner: 18 in from the right and bottom edges of
    // the screen's area that panels and docks leave free.
    static QPoint placement(const QRect &availableArea, const QSize &size);
    // How wide a card may grow on a screen: a third of its free area, and
    // never narrower than the card's own width.
    static int widthLimit(const QRect &availableArea);

    static constexpr int margin = 18;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    ToastView *m_view;
    QPoint m_dragOffset;
    bool m_translucent = true;
};

} // namespace ostrel::runner
