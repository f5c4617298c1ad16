#pragma once

#include <QList>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace ostrel::ui {

class SpringAnimation;

// A segmented picker: a row of capsule segments, 2 px apart, inside a capsule
// track (white at 0.06 with a white border at 0.1, 3 px of padding). The
// chosen segment carries a green highlight (0.24, border 0.6) that slides to
// a newly chosen one with a spring (response 0.28 s, damping 0.85); its text
// is white, the others' white at 0.75. Segments show an optional symbol, 5 px,
// then an optional title, in semibold 12 px, with 11 px (compact: 8 px) of
// padding left and right and 5 px above and below. The height never grows.
//
// Values are QVariants compared with ==; `selectionChanged` follows every
// click, also one on the chosen segment.
class GreenSegmented final : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QVariant value;
        std::optional<QString> title;
        std::optional<QString> symbol;
        std::optional<QString> help;
    };

    GreenSegmented(QList<Item> items, QVariant selection, bool compact = false, QWidget *parent = nullptr);
    ~GreenSegmented() override;

    QVariant selection() const { return m_selection; }
    // Moves the highlight to the segment of `value` (with the spring while
    // shown). Emits nothing: only clicks do.
    void setSelection(const QVariant &value);
    const QList<Item> &items() const { return m_items; }
    bool isCompact() const { return m_compact; }

    // The segments' buttons, in item order (for tests and accessibility).
    QList<QWidget *> segments() const;
    // Where the highlight lies now.
    QRectF highlightRect() const { return m_highlight; }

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
    QRectF targetHighlight() const;
    void moveHighlight(bool animated);
    void choose(int index);

    QList<Item> m_items;
    QVariant m_selection;
    bool m_compact;
    QList<Segment *> m_segments;
    QRectF m_highlight;
    SpringAnimation *m_animation;
};

} // namespace ostrel::ui
