#pragma once

#include "desktop/screenshotsource.h"

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>

namespace ostrel::orb {

class SelectionOverlay;

// The screenshot selector of X11, inside the application: every screen is
// grabbed at once and frozen, one overlay per screen shows its picture
// dimmed, and the user drags a rectangle (the picture under it), clicks (the
// top-level window under the pointer, with its frame) or presses Escape
// (cancelled). No sound, no shadow. A screen that cannot be grabbed makes the
// selector unavailable, so that the caller can ask the desktop portal
// instead. Main thread only; the overlays go when the choice ends or with
// the selector.
class RegionSelector final : public QObject, public desktop::ScreenshotSource {
    Q_OBJECT

public:
    explicit RegionSelector(QObject *parent = nullptr);
    ~RegionSelector() override;
    Q_DISABLE_COPY_MOVE(RegionSelector)

    void take(std::function<void(desktop::ScreenshotResult)> done) override;

    // The overlays on screen while the user chooses.
    QList<SelectionOverlay *> overlays() const;

Q_SIGNALS:
    // The overlays were shown (before the X server has mapped them).
    void overlaysShown();

private:
    struct Frozen {
        QRect geometry;
        QPixmap picture;
    };

    void end(desktop::ScreenshotResult result);
    void clicked(QPoint point);
    // The frozen pictures under `area` (global logical coordinates), in
    // device pixels.
    QImage crop(const QRect &area) const;
    QRect desktopRect() const;

    std::function<void(desktop::ScreenshotResult)> m_done;
    QList<Frozen> m_frozen;
    QList<QPointer<SelectionOverlay>> m_overlays;
};

} // namespace ostrel::orb
