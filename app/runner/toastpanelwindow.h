#pragma once

#include "toastview.h"

#include "run/toastpanel.h"

#include <QWidget>

class QScreen;

namespace ostrel::run {
class ToastController;
}

namespace ostrel::runner {

// The toast's floating panel: frameless, above other windows, on every
// desktop, never taking focus or activating the application, translucent where
// a compositor runs. It holds one ToastView over the controller's model and is
// moved by dragging its background. Made once, kept for the process.
class ToastPanelWindow final : public QWidget, public run::ToastPanel {
    Q_OBJECT
public:
    // `controller` must outlive the panel; the view's close button hides it.
    ToastPanelWindow(run::ToastController &controller, ToastActions actions);
    ~ToastPanelWindow() override;

    void present(int height) override;
    void orderOut() override;

    ToastView *view() const { return m_view; }

    // The screen under the pointer: the first whose frame holds it, else the
    // primary screen, else none.
    static QScreen *screenUnderPointer(const QPoint &pointer);
    // The card's top-left corner: 18 in from the right and bottom edges of
    // the screen's area that panels and docks leave free.
    static QPoint placement(const QRect &availableArea, const QSize &size);

    static constexpr int margin = 18;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    ToastView *m_view;
    QPoint m_dragOffset;
};

} // namespace ostrel::runner
