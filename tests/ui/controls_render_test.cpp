/*
 * Renders the custom controls into images and compares chosen pixels with colours worked out from
 * the palette, alongside checks of geometry and mouse behaviour. The parameterised tests follow
 * one path: place a control in a RenderHost of fixed size, let it settle, grab an image, then act
 * on the control and grab again. Control rectangles are in the control's own coordinates while
 * images are in the host's, so points are shifted by the control's position before a pixel is
 * read. Two plain tests at the end cover Arabic shaping and the colour wells.
 */
#include "render.h"

#include "support/contrast.h"
#include "support/testsupport.h"

#include "localisation/l10n.h"
#include "ui/brandmarkview.h"
#include "ui/colourswatch.h"
#include "ui/fonts.h"
#include "ui/glassprimarybutton.h"
#include "ui/glasssecondarybutton.h"
#include "ui/glasstoggle.h"
#include "ui/greencheckbox.h"
#include "ui/palette.h"
#include "ui/symbols.h"

#include <QFontInfo>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>

using namespace ostrel;
using localisation::L10n;
using test::colorNear;
using test::over;
using ui::Palette;

namespace {

// GetParam gives the layout direction for the run. Positions that depend on a side are written as
// a pair, right-to-left first, and both halves must change together when a size changes.
class ControlsRender : public test::BothDirections {
};

// The host's own colour. Translucent fills are never seen pure in a grab, so their expected colour
// is computed by laying them over this one.
const QColor background = test::RenderHost::background();

} // namespace

TEST_P(ControlsRender, SwitchTogglesOnlyFromTheSwitchAndSlidesToTheTrailingEnd)
{
    const Qt::LayoutDirection direction = GetParam();
    const bool rtl = direction == Qt::RightToLeft;
    test::RenderHost host(direction, QSize(320, 47), QMargins(10, 10, 10, 10));
    auto *toggle = host.place(new ui::GlassToggle(L10n::text(u"settings.launchAtLogin")));
    host.showAndSettle();
    // The 10 px margins leave 300 x 27 of the 320 x 47 host. The numbers below depend on this, so
    // a mismatch ends the test here.
    ASSERT_EQ(toggle->geometry(), QRect(10, 10, 300, 27));
    const QRect track = toggle->trackRect();
    EXPECT_EQ(track, rtl ? QRect(0, 0, 46, 27) : QRect(254, 0, 46, 27));
    EXPECT_EQ(toggle->knobRect().size(), QSizeF(21, 21));
    // Off: the knob at the leading end.
    EXPECT_EQ(toggle->knobRect().left(), rtl ? 22.0 : 257.0);

    QImage image = host.grabImage();
    test::saveRender(image, QStringLiteral("switch-off"), direction);
    const QPoint origin(10, 10);
    const QPoint knobCentre = toggle->knobRect().center().toPoint() + origin;
    EXPECT_TRUE(colorNear(image.pixelColor(knobCentre), Qt::white));
    // The probe is 8 px in from the end the knob is not at, so it reads the bare track. In
    // left-to-right layout that is x = 291 in the control, well past the knob, which ends at 278.
    const QPoint trailing = origin + QPoint(rtl ? track.left() + 8 : track.right() - 8, track.center().y());
    EXPECT_TRUE(colorNear(image.pixelColor(trailing), over(background, Palette::withOpacity(Qt::white, 0.15))));
    // The label stands on the leading side, the switch on the trailing one.
    const QRect labelSide = rtl ? QRect(200, 10, 110, 27) : QRect(10, 10, 110, 27);
    // An empty stretch between label and switch. In left-to-right layout the switch starts at 264
    // in the image, so the area from 160 to 250 stays clear of it.
    const QRect otherSide = rtl ? QRect(60, 10, 100, 27) : QRect(160, 10, 90, 27);
    EXPECT_TRUE(test::hasInk(image, labelSide, background));
    EXPECT_FALSE(test::hasInk(image, otherSide, background));

    QSignalSpy toggled(toggle, &QAbstractButton::toggled);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, rtl ? QPoint(250, 13) : QPoint(40, 13));
    EXPECT_FALSE(toggle->isChecked()) << "the label alone does not toggle";
    QTest::mouseClick(toggle, Qt::LeftButton, {}, track.center());
    EXPECT_TRUE(toggle->isChecked());
    // The spy was made before both clicks, so a count of one also proves that the click on the
    // label emitted nothing.
    EXPECT_EQ(toggled.count(), 1);
    const qreal onLeft = rtl ? 3.0 : 276.0;
    // Read straight after the click, before the animation has had time to finish; the wait below
    // then gives it up to two seconds to arrive.
    EXPECT_NE(toggle->knobRect().left(), onLeft) << "the knob slides, it does not jump";
    ASSERT_TRUE(test::waitUntil([&] { return qAbs(toggle->knobRect().left() - onLeft) < 0.01; }, std::chrono::seconds(2))) << toggle->knobRect().left();

    image = host.grabImage();
    test::saveRender(image, QStringLiteral("switch-on"), direction);
    // With the knob gone to the other end, the leading end of the track is uncovered and shows the
    // green fill.
    const QPoint leading = origin + QPoint(rtl ? track.right() - 8 : track.left() + 8, track.center().y());
    EXPECT_TRUE(colorNear(image.pixelColor(leading), over(background, Palette::withOpacity(Palette::green(), 0.9))));
    EXPECT_TRUE(colorNear(image.pixelColor(toggle->knobRect().center().toPoint() + origin), Qt::white));
}

TEST_P(ControlsRender, PrimaryButtonGradientShadowPressAndDisabledLook)
{
    const Qt::LayoutDirection direction = GetParam();
    // The wide bottom margin leaves room for the shadow, which is drawn below the button's body
    // and would otherwise be cut off by the host's edge.
    test::RenderHost host(direction, QSize(300, 100), QMargins(20, 10, 20, 40));
    auto *button = host.place(new ui::GlassPrimaryButton(L10n::text(u"onboarding.start")));
    host.showAndSettle();
    const QRect body = button->geometry();
    EXPECT_EQ(body.width(), 260) << "takes the full width offered";
    EXPECT_EQ(body.height(), button->fontMetrics().height() + 24);
    EXPECT_EQ(button->font().pixelSize(), 15);
    EXPECT_TRUE(button->font().bold());

    QImage image = host.grabImage();
    test::saveRender(image, QStringLiteral("primary"), direction);
    // Sampled 16 px in, away from the side edges and the centred label, and 2 px down, past the
    // border row. The gradient has already moved a little there, hence the tolerance of 12.
    const QColor top = image.pixelColor(body.left() + 16, body.top() + 2);
    const QColor bottom = image.pixelColor(body.left() + 16, body.bottom() - 2);
    EXPECT_TRUE(colorNear(top, Palette::green(), 12));
    EXPECT_TRUE(colorNear(bottom, Palette::greenDeep(), 12));
    EXPECT_TRUE(colorNear(image.pixelColor(body.left() + 16, body.top()), over(Palette::green(), Palette::withOpacity(Qt::white, 0.4)), 12))
        << "the white border inside the edge";
    const QColor shadow = image.pixelColor(body.center().x(), body.bottom() + 6);
    EXPECT_GT(shadow.green(), background.green() + 8) << "a green shadow below";
    EXPECT_TRUE(test::hasInk(image, body.adjusted(60, 8, -60, -8), top, 120)) << "the dark label";

    // Mouse positions are relative to the button, so its centre is half its size and not
    // body.center(), which is in host coordinates.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(body.width() / 2, body.height() / 2));
    ASSERT_TRUE(test::waitUntil([&] { return qAbs(button->pressScale() - 0.97) < 0.002; }));
    image = host.grabImage();
    test::saveRender(image, QStringLiteral("primary-pressed"), direction);
    // At a scale of 0.97 the 260 px body is about 252 px wide, so each side moves in by nearly 4
    // px. A point 2 px from the old edge therefore lies outside the body.
    EXPECT_FALSE(colorNear(image.pixelColor(body.left() + 2, body.center().y()), Palette::green(), 30))
        << "the body shrank away from its edge";
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(body.width() / 2, body.height() / 2));
    // The scale must be back at 1 before the next grab, or the disabled look would be sampled on a
    // body that is still shrunken.
    ASSERT_TRUE(test::waitUntil([&] { return qAbs(button->pressScale() - 1.0) < 0.002; }));

    // Disabled: the desktop's neutral disabled look. No green and no
    // shadow, a faint white fill, and the label readable against it (WCAG
    // 4.5:1 at least) though dimmer than an enabled label.
    button->setEnabled(false);
    image = host.grabImage();
    test::saveRender(image, QStringLiteral("primary-disabled"), direction);
    const QColor fill = image.pixelColor(body.left() + 16, body.center().y());
    EXPECT_TRUE(colorNear(fill, over(background, Palette::withOpacity(Qt::white, 0.08)), 4));
    EXPECT_LE(fill.green(), fill.blue()) << "not the accent green";
    EXPECT_TRUE(colorNear(image.pixelColor(body.center().x(), body.bottom() + 6), background, 2)) << "no shadow";
    const QRect label = body.adjusted(40, 6, -40, -6);
    const double contrast = test::textContrast(image, label, fill);
    EXPECT_GE(contrast, 4.5);
    EXPECT_LT(contrast, test::contrastRatio(Qt::white, fill)) << "dimmer than an enabled label";
    // Created only now, so the press and release made while the button was enabled are not
    // counted.
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(body.width() / 2, body.height() / 2));
    EXPECT_EQ(clicked.count(), 0);
}

TEST_P(ControlsRender, SecondaryButtonFillsDarkerWhilePressedAndHasNoDisabledLook)
{
    const Qt::LayoutDirection direction = GetParam();
    test::RenderHost host(direction, QSize(220, 60), QMargins(10, 10, 10, 10));
    auto *button = host.place(new ui::GlassSecondaryButton(L10n::text(u"toast.reveal")));
    host.showAndSettle();
    const QRect body = button->geometry();
    // The button keeps its size hint although the host is wider. The hint is the text plus 14 px
    // at each side and 8 px above and below.
    EXPECT_EQ(body.size(), button->sizeHint());
    EXPECT_EQ(body.height(), button->fontMetrics().height() + 16);
    EXPECT_EQ(body.width(), button->fontMetrics().horizontalAdvance(button->text()) + 28);

    QImage image = host.grabImage();
    test::saveRender(image, QStringLiteral("secondary"), direction);
    // Lies within the 14 px side padding, so the fill is read and not a letter.
    const QPoint inside(body.left() + 4, body.center().y());
    EXPECT_TRUE(colorNear(image.pixelColor(inside), over(background, Palette::withOpacity(Qt::white, 0.07))));
    EXPECT_TRUE(test::hasInk(image, body.adjusted(14, 4, -14, -4), image.pixelColor(inside)));

    // setDown shows the pressed state without mouse events. The new fill is expected in the very
    // next grab, so it must not be animated.
    button->setDown(true);
    image = host.grabImage();
    test::saveRender(image, QStringLiteral("secondary-pressed"), direction);
    EXPECT_TRUE(colorNear(image.pixelColor(inside), over(background, Palette::withOpacity(Qt::white, 0.14))));
    button->setDown(false);

    // Taken after the button is released again, because the images are compared pixel for pixel
    // and only the enabled state may differ between them.
    const QImage enabled = host.grabImage();
    button->setEnabled(false);
    EXPECT_EQ(host.grabImage(), enabled);

    // Never placed in the host, so it has no parent to delete it and is deleted by hand. Without
    // text, the symbol's side takes the place of the text width and the 28 px of padding stay.
    auto *iconOnly = new ui::GlassSecondaryButton;
    iconOnly->setSymbol(QStringLiteral("checkmark"));
    EXPECT_EQ(iconOnly->sizeHint().width(), qRound(ui::Symbols::side(13)) + 28);
    delete iconOnly;
}

TEST_P(ControlsRender, CheckboxTogglesFromItsLabelAndShowsTheCheck)
{
    const Qt::LayoutDirection direction = GetParam();
    const bool rtl = direction == Qt::RightToLeft;
    test::RenderHost host(direction, QSize(240, 40), QMargins(10, 10, 10, 10));
    auto *box = host.place(new ui::GreenCheckbox(L10n::text(u"settings.sounds")));
    host.showAndSettle();
    const QRect square = box->boxRect();
    EXPECT_EQ(square.size(), QSize(16, 16));
    EXPECT_EQ(square.left(), rtl ? box->width() - 16 : 0);
    const QPoint origin = box->geometry().topLeft();

    QImage image = host.grabImage();
    test::saveRender(image, QStringLiteral("checkbox-off"), direction);
    EXPECT_TRUE(colorNear(image.pixelColor(origin + square.center()), over(background, Palette::withOpacity(Qt::white, 0.08))));

    // Thirty pixels beyond the box on the side where the label runs. Unlike the switch, the
    // checkbox has to accept a click there.
    const QPoint onLabel = rtl ? QPoint(square.left() - 30, 10) : QPoint(square.right() + 30, 10);
    QTest::mouseClick(box, Qt::LeftButton, {}, onLabel);
    EXPECT_TRUE(box->isChecked()) << "a click on the label toggles";
    image = host.grabImage();
    test::saveRender(image, QStringLiteral("checkbox-on"), direction);
    // Read near the corner, because the check mark is drawn over the middle of the green.
    EXPECT_TRUE(colorNear(image.pixelColor(origin + square.topLeft() + QPoint(3, 3)), Palette::green()));
    EXPECT_TRUE(test::hasInk(image, square.translated(origin).adjusted(2, 2, -2, -2), Palette::green(), 200))
        << "the near-black check mark";
    QTest::mouseClick(box, Qt::LeftButton, {}, square.center());
    EXPECT_FALSE(box->isChecked());
}

TEST_P(ControlsRender, BrandMarkIsTheLargestCentredSquare)
{
    const Qt::LayoutDirection direction = GetParam();
    test::RenderHost host(direction, QSize(200, 100));
    host.place(new ui::BrandMarkView);
    const QImage image = host.grabImage();
    test::saveRender(image, QStringLiteral("brandmark"), direction);
    // The shorter side gives the size, 100, and the spare width is split evenly: (200 - 100) / 2 =
    // 50. The columns at 20 and 180 therefore lie outside the square.
    EXPECT_EQ(ui::BrandMarkView::fittedSquare(QRectF(0, 0, 200, 100)), QRectF(50, 0, 100, 100));
    EXPECT_TRUE(colorNear(image.pixelColor(20, 50), background)) << "outside the square";
    EXPECT_TRUE(colorNear(image.pixelColor(180, 50), background));
    // The artwork is tested by loose colour ranges rather than exact values: a light, warm centre
    // and a clearly greener point above it.
    const QColor heart = image.pixelColor(100, 50);
    EXPECT_GT(heart.red(), 200);
    EXPECT_GT(heart.green(), 150);
    const QColor petal = image.pixelColor(100, 24);
    EXPECT_GT(petal.green(), petal.red() + 60);
}

// Runs every ControlsRender test once per direction; without it the TEST_P bodies would not run.
INSTANTIATE_TEST_SUITE_P(Directions, ControlsRender, ::testing::Values(Qt::LeftToRight, Qt::RightToLeft));

// Arabic text is shaped: joined letters take their contextual forms, which
// differ from the letters drawn alone.
TEST(ArabicText, IsShapedWithTheInstalledFonts)
{
    const QString word = QStringLiteral("\u0628\u0628\u0628"); // three beh, joined
    const QFont font = ui::systemFont(15, QFont::Bold);
    QTextLayout layout(word, font);
    layout.setTextOption(QTextOption(Qt::AlignRight));
    layout.beginLayout();
    // Glyph runs exist only for text that has been laid out in a line, and lines can be created
    // only between beginLayout and endLayout.
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    // The font that really supplied the glyphs, which can be a fallback for the one requested.
    // Glyph numbers mean something only within one font, so the unshaped lookup below must use
    // this same font.
    const QRawFont raw = runs.first().rawFont();
    EXPECT_TRUE(raw.supportsCharacter(QChar(0x0628))) << raw.familyName().toStdString();
    const QList<quint32> shaped = runs.first().glyphIndexes();
    // This lookup maps characters to glyphs without shaping, so three equal letters give three
    // equal numbers. Shaping must give at least two different ones.
    const QList<quint32> alone = raw.glyphIndexesForString(word);
    ASSERT_EQ(shaped.size(), 3);
    ASSERT_EQ(alone.size(), 3);
    EXPECT_NE(QSet<quint32>(shaped.cbegin(), shaped.cend()).size(), 1) << "initial, medial and final forms";
    EXPECT_NE(shaped, alone);
}

// Every ink well shows on the dark panel, the darkest ones too: a light edge
// around each, and the chosen one stands inside a ring, apart from it.
TEST(ColourSwatchRender, EveryWellHasAnEdgeThatShowsOnTheDarkPanel)
{
    for (const bool chosen : { false, true }) {
        for (const QColor ink : { QColor(0x14, 0x21, 0x3D), QColor(0x11, 0x11, 0x11), QColor(0x1E, 0x40, 0xAF) }) {
            test::RenderHost host(Qt::LeftToRight, QSize(40, 40), QMargins(10, 10, 10, 10));
            auto *swatch = host.place(new ui::ColourSwatch(ink.name(), ink, 20));
            // The 20 px well fills the space inside the margins, from 10 to 30 on both axes,
            // whether or not it is chosen.
            swatch->setChosen(chosen);
            host.showAndSettle();
            const QImage image = host.grabImage();
            // Along the middle row, from the left edge of the well inward.
            const int y = 10 + 10;
            // The maximum over four pixels is used because the light edge may be smoothed, and is
            // not tied to one exact column.
            int brightest = 0;
            for (int x = 10; x < 10 + 4; ++x) {
                brightest = std::max(brightest, qGray(image.pixel(x, y)));
            }
            EXPECT_GT(brightest, qGray(background.rgb()) + 60) << ink.name().toStdString() << (chosen ? " chosen" : "");
            // The ink itself fills the middle.
            EXPECT_TRUE(colorNear(image.pixelColor(20, 20), ink, 8)) << ink.name().toStdString();
            if (chosen) {
                // A gap of the panel between the ring and the well.
                const QColor gap = image.pixelColor(10 + 3, y);
                EXPECT_LT(qGray(gap.rgb()), brightest - 40) << ink.name().toStdString();
            }
        }
    }
}
