#pragma once

#include "softshadow.h"
#include "stripedimage.h"
#include "wheelanimation.h"
#include "wheelmodel.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPainterPath>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace ostrel::wheelui {

// Draws the wheel from its model: the translucent backdrop disc, one glass
// petal per action on its slot, and the centre disc with what is dragged
// and a caption (the mode, the hovered title, a message or the progress).
// Every change follows from the model; every animation is chosen by the
// model's motion level. It takes no mouse or drag events (the drop view
// lies above it); a petal's accessibility action activates it.
// The wheel is always laid out left to right, also in Arabic.
// Main thread only.
class WheelView final : public QWidget {
    Q_OBJECT

public:
    explicit WheelView(WheelModel &model, QWidget *parent = nullptr);

    // Without a compositor the panel cannot be translucent: the wheel then
    // sits on an opaque ground filling its outline, and draws no shadow
    // beyond it (the panel is cut to the outline).
    void setOpaqueBackdrop(bool opaque);
    bool opaqueBackdrop() const { return m_opaque; }
    // The outline of the drawn wheel for a layout, centred on the origin in
    // drawing coordinates (y down): the backdrop disc, the centre disc and
    // every petal, the one at `lifted` (the hovered one) as large as it
    // grows under the pointer. opaqueArea is the same area as overlapping
    // shapes filled by winding (enough to fill or to cut a window to);
    // opaqueOutline merges them into one outline that can be stroked.
    static QPainterPath opaqueArea(const wheel::WheelGeometry &geometry, std::optional<qsizetype> lifted = {});
    static QPainterPath opaqueOutline(const wheel::WheelGeometry &geometry, std::optional<qsizetype> lifted = {});
    // The index of the hovered petal in the model's list, if any.
    static std::optional<qsizetype> hoveredIndex(const WheelModel &model);

    WheelModel &model() const { return m_model; }

    // The one pixel size every petal title of a wheel of `geometry` takes,
    // in the interface's language (the size its smallest petals allow).
    static int titlePixelSize(const wheel::WheelGeometry &geometry);
    // How a petal `diameter` across, on a wheel of `geometry`, sets `title`
    // in the interface's language: the font's pixel size, the lines (one,
    // two broken between words, an ellipsis ending the last where two do
    // not hold it) and the box the text takes in the petal's square (its
    // top-left corner at the origin), whole and line by line.
    struct TitleSetting {
        int pixelSize = 0;
        QStringList lines;
        QRectF box;
        QList<QRectF> lineBoxes;
    };
    static TitleSetting petalTitle(const QString &title, double diameter, const wheel::WheelGeometry &geometry);
    // Whether a petal shows `title` otherwise than whole on one line
    // (on two lines, or cut short): it then names it whole in its tool tip.
    static bool isTitleCut(const QString &title, double diameter, const wheel::WheelGeometry &geometry);

    // Calls the model's onActivate with the petal's id (the petal's
    // accessibility action).
    void activatePetal(const QString &petalID);

    // Ends every running animation at its final value and stops the clock
    // (tests and benchmarks draw still frames).
    void settle();
    bool isAnimating() const { return m_frameTimer.isActive(); }

    // The caption under the centre disc's first line, as the model reads now.
    QString caption() const;
    // The first line of the centre disc.
    QString headline() const;

    // Draws one frame into `painter` (the widget's paint event and tests).
    void paintWheel(QPainter &painter);

    // Makes ahead of time, at `scale` device pixels per point, the drawings
    // a wheel's first frames need: the fonts and icons, the backdrop disc of
    // every petal count, the centre disc, the petal shadows, and the face
    // and resting and hovered looks of the first few `actions` on each ring
    // size. The first frame then draws from the caches instead of making
    // them (over 200 ms on a cold start). Changes nothing shown.
    void prepare(const QList<actions::ActionPtr> &actions, qreal scale);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double now() const;
    void bloomChanged();
    void hoverChanged();
    void petalsChanged();
    void phaseChanged();
    void startFrames();
    void frame();
    bool animating() const;

    void paintBackdrop(QPainter &painter, QPointF centre);
    void paintPetal(QPainter &painter, QPointF centre, const WheelModel::Petal &petal);
    void paintCentre(QPainter &painter, QPointF centre);
    void paintPulse(QPainter &painter, QPointF centre, double diameter);
    const StripedImage &petalFace(const WheelModel::Petal &petal, int titleSize, bool finished, qreal scale);
    const StripedImage &petalLook(double d, const StripedImage &face, bool green, bool lifted, qreal dpr);
    const StripedImage &backdropLayer(double r, bool minimal, qreal dpr);
    const StripedImage &centreDisc(double c, bool rim, qreal dpr);
    const StripedImage &centreFace(const QString &line1, const QString &line2, qreal scale);
    // A drawing that does not change from frame to frame, made once: `draw`
    // paints it centred on the origin of a `side` square.
    const StripedImage &layer(const QString &key,
                              qreal side,
                              qreal scale,
                              const std::function<void(QPainter &)> &draw);

    WheelModel &m_model;
    bool m_opaque = false;
    QElapsedTimer m_clock;
    std::optional<double> m_frozen;
    QTimer m_frameTimer;

    Tween m_backdropBloom = Tween::at(0);
    Tween m_centreBloom = Tween::at(0);
    QHash<QString, Tween> m_petalBloom;
    QHash<QString, Tween> m_hover;
    Tween m_captionFade = Tween::at(1);
    QString m_previousCaption;
    QString m_shownCaption;
    std::optional<double> m_pulseStart;

    SoftShadow m_shadows;
    QHash<QString, StripedImage> m_faces;
    QHash<QString, StripedImage> m_layers;
};

} // namespace ostrel::wheelui
