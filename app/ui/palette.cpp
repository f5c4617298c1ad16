/*
 * Holds the shared colours and derives others from them by scaling opacity, mixing or changing
 * saturation. Each shared colour is a static inside its function, so it is ready even when another
 * file's static initialisation asks for it. The helpers return new colours and leave their
 * arguments unchanged; applyDarkControls writes only to the palette it is handed.
 */
#include "palette.h"

#include <QPalette>

#include <algorithm>

namespace ostrel::ui {

const QColor &Palette::green()
{
    static const QColor color(52, 211, 153);
    return color;
}

const QColor &Palette::greenDeep()
{
    static const QColor color(16, 185, 129);
    return color;
}

const QColor &Palette::sky()
{
    static const QColor color(14, 165, 233);
    return color;
}

const QColor &Palette::goldLight()
{
    static const QColor color(245, 215, 142);
    return color;
}

const QColor &Palette::gold()
{
    static const QColor color(212, 168, 75);
    return color;
}

const QColor &Palette::navyDeep()
{
    static const QColor color(11, 18, 32);
    return color;
}

const QColor &Palette::navy()
{
    static const QColor color(17, 26, 46);
    return color;
}

const QColor &Palette::card()
{
    static const QColor color(19, 30, 51);
    return color;
}

QColor Palette::withOpacity(const QColor &color, qreal opacity)
{
    QColor result = color;
    // Opacities multiply: a colour already at 0.5, asked for 0.5, ends at 0.25.
    result.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return result;
}

QColor Palette::mix(const QColor &a, const QColor &b, qreal t)
{
    const qreal u = std::clamp(t, 0.0, 1.0);
    QColor c;
    c.setRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * u),
              static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * u),
              static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * u),
              static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * u));
    return c;
}

QColor Palette::saturated(const QColor &color, qreal amount)
{
    const qreal r = color.redF();
    const qreal g = color.greenF();
    const qreal b = color.blueF();
    // The weights add up to 1, so a grey input keeps its value whatever the amount.
    const qreal grey = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    // Moves a channel away from or towards the grey; this local name hides Palette::mix here. Pure
    // red at an amount of 0.5 has a grey of 0.2126, so red becomes about 0.606 and the others
    // 0.106. Amounts above 1 can leave the range, hence the clamp.
    const auto mix = [&](qreal c) { return static_cast<float>(std::clamp(grey + amount * (c - grey), 0.0, 1.0)); };
    QColor result;
    result.setRgbF(mix(r), mix(g), mix(b), color.alphaF());
    return result;
}

void Palette::applyDarkControls(QPalette &palette)
{
    const QColor white(Qt::white);
    const QColor text = white;
    // Mixed rather than made translucent, because two opaque colours mix to an opaque one. 0.4 of
    // the way from navy (17, 26, 46) to white is about (112, 118, 130).
    const QColor dimText = mix(navy(), white, 0.4);
    const QColor control = mix(card(), white, 0.08);
    struct Role {
        QPalette::ColorRole role;
        QColor active;
        QColor disabled;
    };
    const Role roles[] = {
        { QPalette::Window, navyDeep(), navyDeep() },
        { QPalette::WindowText, text, dimText },
        { QPalette::Base, navy(), navy() },
        { QPalette::AlternateBase, card(), card() },
        { QPalette::Text, text, dimText },
        { QPalette::PlaceholderText, mix(navy(), white, 0.5), dimText },
        { QPalette::Button, control, card() },
        { QPalette::ButtonText, text, dimText },
        { QPalette::BrightText, white, white },
        { QPalette::Light, mix(card(), white, 0.3), mix(card(), white, 0.15) },
        { QPalette::Midlight, mix(card(), white, 0.18), mix(card(), white, 0.1) },
        { QPalette::Mid, mix(card(), white, 0.12), mix(card(), white, 0.06) },
        { QPalette::Dark, navyDeep(), navyDeep() },
        { QPalette::Shadow, QColor(Qt::black), QColor(Qt::black) },
        { QPalette::ToolTipBase, card(), card() },
        { QPalette::ToolTipText, text, text },
    };
    for (const Role &role : roles) {
        palette.setColor(QPalette::Active, role.role, role.active);
        // Inactive windows get the active colours, so controls look the same when their window
        // loses focus. Roles missing from the table keep what the palette had.
        palette.setColor(QPalette::Inactive, role.role, role.active);
        palette.setColor(QPalette::Disabled, role.role, role.disabled);
    }
}

} // namespace ostrel::ui
