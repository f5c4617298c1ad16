#pragma once

#include <QList>
#include <QUrl>

namespace ostrel::x11 {

// What a drag (or a drop) carries: the dragged file URLs in their order, or
// exactly one web link; or, when the source only promises files that it
// writes at the drop, no URLs and `isPromise`.
struct DraggedItems {
    QList<QUrl> urls;
    bool isPromise = false;

    bool operator==(const DraggedItems &) const = default;
};

} // namespace ostrel::x11
