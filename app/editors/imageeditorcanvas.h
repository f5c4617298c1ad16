#pragma once

#include <QPixmap>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace ostrel::editors {

class EditorModel;

// The picture area of the crop, redact and annotate editor: on a glass card,
// the picture fitted into the area with the marks over it, the drag in
// progress and, for crop, the shade outside the chosen rectangle. Pointer
// drags (a plain click counts) become normalised picture positions in the
// model; a drag that starts or runs outside the picture works on its nearest
// edge. The crosshair is the pointer over it. Keeps no state of its own but
// what it has drawn: the picture scaled to the size it is shown at and, over
// it, the still marks, redrawn when the marks, the tools or the size change;
// a frame during a drag draws only the live marks over that.
// Main thread only.
class ImageEditorCanvas final : public QWidget {
    Q_OBJECT
public:
    explicit ImageEditorCanvas(EditorModel &model, QWidget *parent = nullptr);
    ~ImageEditorCanvas() override;

    // Where a picture of `picture` pixels lies in an area of `area`: the
    // area less 12 on every side (at least 10 by 10), filled as far as the
    // picture's aspect allows (small pictures grow, large ones shrink), and
    // centred.
    static QRectF fittedRect(const QSizeF &area, const QSizeF &picture);
    QRectF fittedRect() const;
    // `point` as a fraction of `picture`'s width and height from its
    // top-left corner, each clamped to 0…1.
    static QPointF normalized(const QPointF &point, const QRectF &picture);

    // Draws the model's marks for its kind over a picture shown at `picture`:
    // the still ones (finished redactions and shapes), then the live ones
    // (the mark being dragged, and the crop rectangle, which a drag replaces).
    static void drawMarks(QPainter &painter, const EditorModel &model, const QRectF &picture);
    static void drawStillMarks(QPainter &painter, const EditorModel &model, const QRectF &picture);
    static void drawLiveMarks(QPainter &painter, const EditorModel &model, const QRectF &picture);
    // The whole canvas: card, picture, marks, border.
    void paint(QPainter &painter);

    static constexpr qreal cardRadius = 16;
    static constexpr qreal cardOpacity = 0.04;
    static constexpr qreal inset = 12;
    static constexpr qreal cropShadeOpacity = 0.55;
    static constexpr qreal cropOutlineWidth = 1.5;
    static constexpr qreal gridOpacity = 0.4;
    static constexpr qreal gridWidth = 0.5;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void track(const QPointF &position);
    // The card with the picture and the still marks, at the canvas's size.
    const QPixmap &layer();

    EditorModel &m_model;
    QPointF m_pressPosition;
    bool m_tracking = false;
    QImage m_scaled;
    QPixmap m_layer;
    bool m_layerValid = false;
};

} // namespace ostrel::editors
