#pragma once

#include <QColor>

class QPalette;

namespace ostrel::ui {

// The eight shared colours of every window and panel, sRGB at full opacity.
// Each is built once, on first use (safe against concurrent first use), and
// every user applies its own opacity with `withOpacity`.
class Palette final {
public:
    Palette() = delete;

    static const QColor &green();     // #34D399: accent and tint
    static const QColor &greenDeep(); // #10B981
    static const QColor &sky();       // #0EA5E9
    static const QColor &goldLight(); // #F5D78E
    static const QColor &gold();      // #D4A84B
    static const QColor &navyDeep();  // #0B1220
    static const QColor &navy();      // #111A2E
    static const QColor &card();      // #131E33: glass card fill

    // `color` with its opacity multiplied by `opacity` (0 to 1).
    static QColor withOpacity(const QColor &color, qreal opacity);
    // `color` with its saturation scaled by `amount` (1 keeps it, 0 is grey),
    // mixing towards its Rec. 709 luminance as a saturation filter does.
    static QColor saturated(const QColor &color, qreal amount);
    // The colour `t` of the way from `a` to `b` (clamped to 0 to 1), every
    // channel and the opacity mixed linearly.
    static QColor mix(const QColor &a, const QColor &b, qreal t);

    // The roles Qt's styles draw standard controls with (scroll bars, combo
    // boxes and their lists, text fields, spin boxes, tool tips), in opaque
    // colours of the dark look, so that whatever style Qt picks (Fusion on a
    // plain X session) draws them dark. Highlight colours are left to the
    // text-selection colouring.
    static void applyDarkControls(QPalette &palette);
};

} // namespace ostrel::ui
