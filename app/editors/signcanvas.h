#pragma once

#include <QWidget>

#include <optional>

namespace ostrel::editors {

class SignEditorModel;

// The signing editor's page: the page picture with a soft shadow, as large
// as fits, and the signature's stamps over it, the selected one outlined
// strongly. A press on a stamp selects and drags it; a click on the page
// places a stamp. Always laid out left to right, so stamps never mirror.
// Main thread; the model outlives it.
class SignCanvas final : public QWidget {
    Q_OBJECT
public:
    explicit SignCanvas(SignEditorModel *model, QWidget *parent = nullptr);

    // Where the page lies now, in the canvas's points.
    QRectF pageRect() const;
    // The frame of stamp `index` on the canvas.
    QRectF stampRect(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class PageView;
    class StampLayer;

    void sync();

    SignEditorModel *m_model;
    PageView *m_page;
    StampLayer *m_stamps;
    std::optional<QPointF> m_pressStart;
};

} // namespace ostrel::editors
