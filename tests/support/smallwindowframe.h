#pragma once

#include <QImage>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace ostrel::test {

// What every sheet and small dialog shows, with a window manager or without
// one: no title bar of the window manager's (so nothing to minimise or
// maximise), a dialog kept above `parent`'s window when it has one (a panel
// above every window otherwise), the title `title`, and a light edge on
// every side against its dark inside. `window` is shown.
inline ::testing::AssertionResult isSmallWindow(QWidget &window, const QWidget *parent, const QString &title)
{
    const Qt::WindowFlags flags = window.windowFlags();
    const Qt::WindowType kind = parent ? Qt::Dialog : Qt::Tool;
    if ((flags & Qt::WindowType_Mask) != kind) {
        return ::testing::AssertionFailure() << "window type " << int(flags & Qt::WindowType_Mask);
    }
    if (!(flags & Qt::FramelessWindowHint) || (flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))) {
        return ::testing::AssertionFailure() << "a title bar to minimise or maximise";
    }
    if (window.windowTitle() != title) {
        return ::testing::AssertionFailure() << "titled \"" << window.windowTitle().toStdString() << "\"";
    }
    if (parent
        && (!window.windowHandle() || window.windowHandle()->transientParent() != parent->window()->windowHandle())) {
        return ::testing::AssertionFailure() << "not kept above its window";
    }
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    const QPoint edges[][2] = {
        { { 0, h / 2 }, { 4, h / 2 } },
        { { w - 1, h / 2 }, { w - 5, h / 2 } },
        { { w / 2, 0 }, { w / 2, 4 } },
        { { w / 2, h - 1 }, { w / 2, h - 5 } },
    };
    for (const auto &[edge, inside] : edges) {
        if (qGray(image.pixel(edge)) < qGray(image.pixel(inside)) + 25) {
            return ::testing::AssertionFailure() << "no edge at " << edge.x() << "," << edge.y();
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace ostrel::test
