#pragma once

#include <QLocale>
#include <QStringView>

class QWidget;

namespace ostrel::ui {

// The language environment at the root of every window and panel (not the
// wheel, the orb itself or the menus): right to left with an Arabic locale
// that writes Western digits for the interface language "ar", else left to
// right with en_US; the green as tint.
class AppLanguage final {
public:
    AppLanguage() = delete;

    struct Environment {
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QLocale locale;
    };

    // The environment of an interface language code ("ar" exactly is Arabic).
    static Environment forLanguageCode(QStringView code);
    // The environment of the current interface language, worked out anew.
    static Environment current();

    // Applies the current environment to `root` and so to its whole subtree:
    // layout direction, locale, the dark palette of the standard controls
    // (Palette::applyDarkControls), and the green as the link colour. The
    // highlight colour is left to the text-selection colouring. Call it again
    // when the window rebuilds its content after a language change.
    static void apply(QWidget *root);
};

} // namespace ostrel::ui
