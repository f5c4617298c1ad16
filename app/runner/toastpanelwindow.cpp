/*
 * Hosts the toast's view in a top-level window and decides where it sits, how wide it is and how
 * it is cut. A presentation picks the screen under the pointer, then settles the look, the size
 * and the corner, in that order, before showing. The last look is kept in m_translucent, so a
 * later resize knows whether the mask has to be cut again. A dragged card stays where it was
 * dropped only until the next presentation that has a screen.
 */
#include "toastpanelwindow.h"

#include "desktop/compositorwatch.h"
#include "run/toastcontroller.h"
#include "ui/shapes.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace ostrel::runner {

ToastPanelWindow::ToastPanelWindow(run::ToastController &controller, ToastActions actions)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                  | Qt::NoDropShadowWindowHint)
    , m_view(new ToastView(controller.model(),
                           std::move(actions),
                           [weak = QPointer<run::ToastController>(&controller)] {
                               // The weak pointer turns a late close into a no-op once the
                               // controller has been destroyed.
                               if (weak) {
                                   weak->hide();
                               }
                           },
                           this))
{
    setObjectName(QStringLiteral("toastPanel"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt needs this before the native window is created, since the alpha channel is chosen at
    // creation.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFixedSize(run::ToastController::width, run::ToastController::baseHeight);
    connect(&desktop::CompositorWatch::shared(),
        &desktop::CompositorWatch::runningChanged,
        this,
        &ToastPanelWindow::applyLook);
}

ToastPanelWindow::~ToastPanelWindow() = default;

QScreen *ToastPanelWindow::screenUnderPointer(const QPoint &pointer)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        if (screen->geometry().contains(pointer)) {
            return screen;
        }
    }
    // Reached when the pointer lies in no screen's geometry; the result is null when there are no
    // screens, so callers must check it.
    return QGuiApplication::primaryScreen();
}

QPoint ToastPanelWindow::placement(const QRect &availableArea, const QSize &size)
{
    // QRect's right() and bottom() are the last pixels inside; the edges are one further.
    const int rightEdge = availableArea.x() + availableArea.width();
    const int bottomEdge = availableArea.y() + availableArea.height();
    // For a free area of 1920 by 1040 at the origin and a card of 360 by 80, this gives (1542,
    // 942).
    return { rightEdge - size.width() - margin, bottomEdge - size.height() - margin };
}

void ToastPanelWindow::applyLook(bool translucent)
{
    m_translucent = translucent;
    m_view->setOpaque(!translucent);
    if (translucent) {
        clearMask();
    } else {
        // Without a compositor the alpha is not shown: the square corners
        // would come out black. The window keeps only the card.
        setMask(ui::shapeRegion(m_view->outline()));
    }
}

void ToastPanelWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A mask keeps the shape of the size it was cut for, so the opaque look must cut it anew; the
    // translucent look has none.
    if (!m_translucent) {
        applyLook(false);
    }
}

int ToastPanelWindow::widthLimit(const QRect &availableArea)
{
    return std::max(run::ToastController::width, availableArea.width() / 3);
}

void ToastPanelWindow::present(int height)
{
    const QScreen *screen = screenUnderPointer(QCursor::pos());
    presentIn(screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt, height);
}

void ToastPanelWindow::presentIn(std::optional<QRect> available, int height)
{
    applyLook(desktop::CompositorWatch::shared().running());
    const int limit = available ? widthLimit(*available) : run::ToastController::width;
    // The width comes from what the view shows now, so the model's state must be set before
    // presenting.
    setFixedSize(m_view->preferredWidth(limit), height);
    if (available) {
        // size() is already the new size here; moving before resizing would place the corner for
        // the old card.
        move(placement(*available, size()));
    }
    setWindowOpacity(1.0);
    show();
    raise();
}

void ToastPanelWindow::orderOut()
{
    hide();
}

void ToastPanelWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Pressing at (1600, 960) on a window at (1542, 942) stores (58, 18); dragging to (1500,
        // 900) then puts the window at (1442, 882).
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QWidget::mousePressEvent(event);
}

void ToastPanelWindow::mouseMoveEvent(QMouseEvent *event)
{
    // Move events report held buttons through buttons(); button() is NoButton for them.
    if (event->buttons() & Qt::LeftButton) {
        move(event->globalPosition().toPoint() - m_dragOffset);
    }
    QWidget::mouseMoveEvent(event);
}

} // namespace ostrel::runner
