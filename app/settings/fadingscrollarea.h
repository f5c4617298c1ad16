#pragma once

#include <QScrollArea>

class QGraphicsOpacityEffect;

namespace ostrel::settings {

// A vertical scroll area without a frame or background whose content fades
// out at both edges: transparent to opaque over the top `topFade` pixels and
// back to transparent over the bottom `bottomFade` pixels. The scroll bar
// shows whenever the content is taller than the area.
class FadingScrollArea final : public QScrollArea {
    Q_OBJECT
public:
    FadingScrollArea(int topFade, int bottomFade, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateMask();

    int m_topFade;
    int m_bottomFade;
    QGraphicsOpacityEffect *m_effect;
};

} // namespace ostrel::settings
