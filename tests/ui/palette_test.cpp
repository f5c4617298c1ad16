/*
 * Checks the palette's colours, the arithmetic of its opacity and saturation helpers, and the
 * selection colours that reach text fields through the application's palette. The last part works
 * on application-wide state and creates a widget, so it needs a QApplication.
 */
#include "ui/greentextselection.h"
#include "ui/palette.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace ostrel::ui;

TEST(Palette, TheEightColours)
{
    const struct {
        const QColor &color;
        const char *hex;
    } cases[] = {
        { Palette::green(), "#34d399" },   { Palette::greenDeep(), "#10b981" }, { Palette::sky(), "#0ea5e9" },
        { Palette::goldLight(), "#f5d78e" }, { Palette::gold(), "#d4a84b" },    { Palette::navyDeep(), "#0b1220" },
        { Palette::navy(), "#111a2e" },    { Palette::card(), "#131e33" },
    };
    for (const auto &c : cases) {
        // name() leaves the alpha out, so that is checked on its own.
        EXPECT_EQ(c.color.name(), QString::fromUtf8(c.hex));
        EXPECT_EQ(c.color.alpha(), 255);
        EXPECT_EQ(c.color.spec(), QColor::Rgb);
    }
    // Built once and shared.
    EXPECT_EQ(&Palette::green(), &Palette::green());
}

TEST(Palette, OpacityAndSaturation)
{
    // The tolerance admits an alpha rounded to 1/255 steps: 0.24 becomes 61/255, about 0.2392.
    EXPECT_NEAR(Palette::withOpacity(Palette::green(), 0.24).alphaF(), 0.24, 0.003);
    EXPECT_EQ(Palette::withOpacity(Palette::green(), 0.24).rgb(), Palette::green().rgb());
    // Opacity multiplies the alpha already there, 0.5 * 0.5, and does not replace it.
    EXPECT_NEAR(Palette::withOpacity(Palette::withOpacity(Qt::white, 0.5), 0.5).alphaF(), 0.25, 0.003);
    EXPECT_EQ(Palette::saturated(Palette::green(), 1).rgb(), Palette::green().rgb());
    const QColor grey = Palette::saturated(Palette::green(), 0);
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    EXPECT_LT(Palette::saturated(Palette::green(), 0.4).hsvSaturationF(), Palette::green().hsvSaturationF());
}

TEST(GreenTextSelection, SelectionsAreGreenEverywhereAndInstallOnce)
{
    installGreenTextSelection();
    // A second call must not build on the first: 0.35 applied twice would give an alpha of 0.1225.
    installGreenTextSelection();
    // The inactive group colours a selection while its window lacks the focus.
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        const QColor highlight = QApplication::palette().color(group, QPalette::Highlight);
        EXPECT_EQ(highlight.rgb(), Palette::green().rgb());
        EXPECT_NEAR(highlight.alphaF(), 0.35, 0.003);
        EXPECT_EQ(QApplication::palette().color(group, QPalette::HighlightedText), QColor(Qt::white));
    }
    // A field made later selects in green too.
    QLineEdit field(QStringLiteral("text"));
    EXPECT_EQ(field.palette().color(QPalette::Active, QPalette::Highlight).rgba(),
              Palette::withOpacity(Palette::green(), 0.35).rgba());
}
