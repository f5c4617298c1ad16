#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace ostrel::ui {

class SpringAnimation;

// The tab bar of a window: a row of segments, 2 px apart, on a capsule of the
// label colour at 0.06 with 3 px of padding. Each segment shows its symbol and
// title in semibold 12 px with 10 px of padding left and right and 6 px above
// and below. The chosen segment sits on a green capsule (0.22, with a 1-px
// green border at 0.5 inside its edge) that slides to a newly chosen one with
// a spring (response 0.3 s, damping 0.8); the others have no background.
// Segments follow the layout direction: right to left, the first stands at
// the right. `selectionChanged` follows every click on a segment.
class GlassSegmented final : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QVariant value;
        QString title;
        QString symbol;
    };

    GlassSegmented(QList<Item> items, QVariant selection, QWidget *parent = nullptr);
    ~GlassSegmented() override;

    QVariant selection() const { return m_selection; }
    // Moves the marker to the segment of `value` (sliding while shown).
    // Emits nothing.
    void setSelection(const QVariant &value);
    const QList<Item> &items() const { return m_items; }

    // The segments' buttons, in item order.
    QList<QWidget *> segments() const;
    // Where the marker lies now.
    QRectF markerRect() const { return m_marker; }

    static constexpr int trackPadding = 3;
    static constexpr int segmentSpacing = 2;

Q_SIGNALS:
    void selectionChanged(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    class Segment;

    int selectedIndex() const;
    QRectF targetMarker() const;
    void moveMarker(bool animated);

    QList<Item> m_items;
    QVariant m_selection;
    QList<Segment *> m_segments;
    QRectF m_marker;
    SpringAnimation *m_animation;
};

} // namespace ostrel::ui
