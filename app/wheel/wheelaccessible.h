#pragma once

#include <QAccessibleWidget>
#include <QHash>

namespace ostrel::wheelui {

class WheelView;

// The wheel as assistive technology sees it: a group of one button per
// petal, each named by the petal's title, whose press activates the petal.
// The drawing has no child widgets, so the petals are interfaces of their
// own, made on demand and released with the wheel. Main thread only.
class WheelAccessible final : public QAccessibleWidget {
public:
    explicit WheelAccessible(WheelView *view);
    ~WheelAccessible() override;

    // Makes Qt ask this class for every WheelView; call once.
    static void install();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

private:
    WheelView *view() const;
    mutable QHash<QString, QAccessible::Id> m_petals;
};

} // namespace ostrel::wheelui
