#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace ostrel::test {

// A window of the dark look (deep navy, white text) that lays one control out
// inside `margins`, in one layout direction, with the interface language of
// that direction (Arabic for right to left).
class RenderHost final : public QWidget {
public:
    RenderHost(Qt::LayoutDirection direction, QSize size, QMargins margins = {});
    ~RenderHost() override;
    // Takes `control` into the host's layout.
    template <typename W>
    W *place(W *control)
    {
        addControl(control);
        return control;
    }
    // Shows the host (for animations) and lays it out.
    void showAndSettle();
    QImage grabImage();

    static QColor background();

private:
    void addControl(QWidget *control);
};

// Saves a render for review as <build>/test-renders/<name>-<ltr|rtl>.png.
void saveRender(const QImage &image, const QString &name, Qt::LayoutDirection direction);

// `top` (with its alpha) over the opaque `bottom`.
QColor over(const QColor &bottom, const QColor &top);

::testing::AssertionResult colorNear(const QColor &actual, const QColor &expected, int tolerance = 3);

inline const char *directionName(Qt::LayoutDirection direction)
{
    return direction == Qt::RightToLeft ? "rtl" : "ltr";
}

// Whether any pixel of `area` differs clearly from `color` (text ink, a glyph).
bool hasInk(const QImage &image, const QRect &area, const QColor &color, int threshold = 60);

// Both directions, for parameterised tests.
class BothDirections : public ::testing::TestWithParam<Qt::LayoutDirection> {
protected:
    void TearDown() override;
};

} // namespace ostrel::test
