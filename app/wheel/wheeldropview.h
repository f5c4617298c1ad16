#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QMimeData;

namespace ostrel::wheelui {

class WheelModel;

// The transparent layer over the wheel's drawing: the drag destination of
// the wheel (hover while a drag moves over the petals, the drop) and, in
// click mode, its mouse target. Every event becomes a point relative to the
// wheel's centre (y upward), which the model hit-tests; the outcome goes to
// the controller through the handler. It never changes the model itself.
// In click mode a petal whose face cuts its title short shows the whole
// title as a tool tip.
//
// Every drop is taken as a copy, never a move or a link, whatever keys are
// held: with Shift held, Qt and GTK sources propose a move, and a file
// manager deletes the user's file after one. A source that offers no copy
// is refused. Main thread only.
class WheelDropView final : public QWidget {
    Q_OBJECT

public:
    struct Handler {
        // A drag dropped on a petal; the answer is whether the drop was taken.
        std::function<bool(const QString &petalID, const QMimeData &data, QPoint screenPoint)> drop;
        // The petal under the pointer changed (none when it left the petals).
        std::function<void(const std::optional<QString> &petalID)> hoverChanged;
        // Click mode: a press on a petal.
        std::function<void(const QString &petalID)> click;
        // Click mode: a press outside the wheel or on the centre disc.
        std::function<void()> clickOutside;
    };

    WheelDropView(WheelModel &model, Handler handler, QWidget *parent = nullptr);

    bool clickMode() const { return m_clickMode; }
    void setClickMode(bool on);

    // The point relative to the wheel's centre, y upward.
    QPointF relativePoint(QPointF widgetPoint) const;

protected:
    bool event(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    std::optional<QString> petalIDAt(QPointF widgetPoint) const;
    void reportHover(const std::optional<QString> &id);

    WheelModel &m_model;
    Handler m_handler;
    bool m_clickMode = false;
};

} // namespace ostrel::wheelui
