#pragma once

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <optional>

class QPainter;
class QScreen;

namespace ostrel::orb {

// One screen's part of the screenshot selector: a borderless window that the
// window manager leaves alone (override-redirect), over the whole screen,
// showing the frozen picture of that screen at half its brightness, and near
// its top a one-line hint in the interface's language (drag for an area,
// click for a window, Escape cancels) until the button goes down. Dragging
// draws the chosen rectangle undimmed; a press and release without moving is
// a click. The hint is never part of the picture taken.
// Main thread only; made and deleted by the region selector.
class SelectionOverlay final : public QWidget {
    Q_OBJECT

public:
    // Moving less than this many pixels between press and release is a click.
    static constexpr int clickTolerance = 3;

    SelectionOverlay(QScreen &screen, QPixmap frozen);

    // Where the hint stands, and whether it shows now.
    QRect hintRect() const;
    bool isHintShown() const;

Q_SIGNALS:
    // A rectangle was dragged, in global (logical) coordinates.
    void selected(const QRect &area);
    // A click without movement, at a global (logical) point.
    void clicked(const QPoint &point);
    // Escape.
    void cancelled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    static constexpr int hintMargin = 24;
    static constexpr int hintPadding = 14;

    void paintHint(QPainter &painter) const;

    QString m_hint;
    QPixmap m_frozen;
    QImage m_dimmed;
    std::optional<QPoint> m_origin;
    QRect m_selection;
};

} // namespace ostrel::orb
