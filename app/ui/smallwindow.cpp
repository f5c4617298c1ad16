#include "smallwindow.h"

#include "windowplacement.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace ostrel::ui {
namespace {

// Keeps a small window where it was put: where the application showed it,
// where the window manager moved it (a drag that started on its background,
// the keyboard, snapping), or where the user dragged it by hand when no
// window manager moves windows.
//
// A window without decorations can be told a wrong place of its own: when
// the window manager reparents it, Qt asks the server where the window is
// while the new frame may still stand at the screen's corner, and keeps
// that answer. The next resize would then move the window there. So what the
// window system reports before the window is first on the screen is not
// taken; what it reports afterwards is where the window really went. A
// resize (a sheet that grows with its content) puts the window back at the
// place kept.
//
// The place kept is always wholly on a screen: a window shown, grown or
// dragged by hand past a screen's edge comes back inside at once, and one
// the window manager moved there comes back once it has rested a moment
// (a move of the window manager's own is not fought while it goes on).
class PlaceKeeper final : public QObject
{
public:
    static constexpr const char *name = "ostrel-small-window-place";
    // How long a window the window manager moved must rest before it is
    // brought back on the screen.
    static constexpr int restMs = 300;

    explicit PlaceKeeper(QWidget &window)
        : QObject(&window)
        , m_window(window)
    {
        setObjectName(QString::fromLatin1(name));
        window.installEventFilter(this);
        m_rest.setSingleShot(true);
        m_rest.setInterval(restMs);
        connect(&m_rest, &QTimer::timeout, this, &PlaceKeeper::keepOnScreen);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &m_window) {
            return false;
        }
        switch (event->type()) {
        case QEvent::Move:
            // Where the application put it (a dialog centres itself as it
            // shows), or where the window manager took it once the window
            // is on the screen.
            if (!event->spontaneous() || isOnScreen()) {
                m_place = m_window.pos();
                if (event->spontaneous()) {
                    m_rest.start();
                } else if (!m_grab) {
                    keepOnScreen();
                }
            }
            break;
        case QEvent::Show:
            if (!m_place) {
                m_place = m_window.pos();
            }
            keepOnScreen();
            break;
        case QEvent::Hide:
            m_grab.reset();
            m_rest.stop();
            break;
        case QEvent::Resize:
            // The widget and its native window may each hold the wrong place.
            if (m_place && m_window.isVisible()) {
                m_place = onScreen(*m_place);
                QWindow *handle = m_window.windowHandle();
                if (m_window.pos() != *m_place) {
                    m_window.move(*m_place);
                } else if (handle && handle->position() != *m_place) {
                    handle->setPosition(*m_place);
                }
            }
            break;
        case QEvent::MouseButtonPress: {
            const auto *press = static_cast<QMouseEvent *>(event);
            if (press->button() != Qt::LeftButton || !m_place) {
                break;
            }
            // The window manager's own move, as a title bar would start it:
            // it snaps and follows its own rules, and says where the window
            // went. Without a window manager that moves windows, by hand.
            QWindow *handle = m_window.windowHandle();
            if (handle && handle->startSystemMove()) {
                m_grab.reset();
                return true;
            }
            m_grab = press->globalPosition().toPoint() - *m_place;
            break;
        }
        case QEvent::MouseMove: {
            const auto *move = static_cast<QMouseEvent *>(event);
            if (m_grab && (move->buttons() & Qt::LeftButton)) {
                m_place = move->globalPosition().toPoint() - *m_grab;
                m_window.move(*m_place);
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            if (m_grab) {
                m_grab.reset();
                keepOnScreen();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // `place` moved as little as it takes to have the window wholly on a screen.
    QPoint onScreen(QPoint place) const { return placeOnScreen(QRect(place, m_window.frameGeometry().size())); }

    void keepOnScreen()
    {
        if (!m_place || !m_window.isVisible()) {
            return;
        }
        const QPoint inside = onScreen(*m_place);
        if (inside != *m_place || m_window.pos() != inside) {
            m_place = inside;
            m_window.move(inside);
        }
    }

    bool isOnScreen() const
    {
        const QWindow *handle = m_window.windowHandle();
        return handle && handle->isExposed();
    }

    QWidget &m_window;
    std::optional<QPoint> m_place;
    std::optional<QPoint> m_grab;
    QTimer m_rest;
};

} // namespace

void makeSmallWindow(QWidget &window, SmallWindowKind kind)
{
    const Qt::WindowFlags flags = kind == SmallWindowKind::sheet
        ? Qt::Dialog | Qt::FramelessWindowHint
        : Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    window.setWindowFlags(flags);
    if (!window.findChild<QObject *>(QString::fromLatin1(PlaceKeeper::name), Qt::FindDirectChildrenOnly)) {
        new PlaceKeeper(window);
    }
}

} // namespace ostrel::ui
