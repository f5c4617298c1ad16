#pragma once

#include <QWidget>

namespace ostrel::ui {
class SpringAnimation;
}

namespace ostrel::settings {

// The onboarding's page dots: one capsule per page, 7 px high and 6 px apart;
// the current page's is 18 px wide in the green, every other 7 px wide in the
// secondary colour at 0.3. A change of page springs (response 0.3 s, damping
// 0.75) from the old dot to the new one.
class PageDots final : public QWidget {
    Q_OBJECT
public:
    PageDots(int count, int current, QWidget *parent = nullptr);

    int current() const { return m_current; }
    void setCurrent(int page);

    QSize sizeHint() const override;

    // Dot `index`'s width when the position (in pages) is `position`.
    static qreal dotWidth(int index, qreal position);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count;
    int m_current;
    qreal m_position;
    ui::SpringAnimation *m_animation;
};

} // namespace ostrel::settings
