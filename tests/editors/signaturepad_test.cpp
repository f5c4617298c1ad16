/*
 * Checks the signature pad and the functions that turn strokes or a typed name into a picture.
 * Pointer input goes in through drag calls or simulated clicks, and the result is judged by
 * canUse, by the signals and by the pixels of the picture. Picture sizes and margins are measured
 * with inkBounds, which finds where the ink really lies. The remaining tests cover what clearing
 * keeps, how cancelling differs from closing, the switch without a keyring, and layout in Arabic.
 */
#include "editors/signatureink.h"
#include "editors/signaturepad.h"

#include "localisation/l10n.h"

#include "support/languagescope.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace ostrel::editors;
using ostrel::localisation::L10n;

namespace {

// The smallest rectangle holding every pixel with any alpha.
QRect inkBounds(const QImage &image)
{
    // Starts null, and uniting a null rectangle with another gives the other, so the first inked
    // pixel sets the bounds. A fully transparent picture returns a null rectangle.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                bounds = bounds.united(QRect(x, y, 1, 1));
            }
        }
    }
    return bounds;
}

} // namespace

TEST(SignaturePad, StrokesCountOnlyOnceFinishedAndLongerThanAPoint)
{
    SignaturePad pad(true);
    pad.show();
    QSignalSpy used(&pad, &SignaturePad::used);
    // A click leaves no stroke.
    QTest::mouseClick(pad.drawingArea(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(pad.strokes().isEmpty());
    EXPECT_FALSE(pad.canUse());
    // Without a usable signature, use does nothing: no signal is sent.
    pad.use();
    EXPECT_EQ(used.count(), 0);

    // A stroke being drawn does not count until the pointer is let go.
    pad.dragChanged(QPointF(100, 100));
    pad.dragChanged(QPointF(101, 101));
    EXPECT_FALSE(pad.canUse());
    pad.dragChanged(QPointF(102, 101));
    pad.dragEnded();
    EXPECT_TRUE(pad.canUse());

    // A tiny scribble: 20 × 20 points at three pixels each, the ink 8 points
    // (24 pixels) in from the left and top.
    const auto image = pad.makeImage();
    ASSERT_TRUE(image);
    // The ink spans 2 × 1 points, and 8 points on each side make 18 × 17, so the 20 × 20 here
    // comes from a minimum size.
    EXPECT_EQ(image->size(), QSize(60, 60));
    EXPECT_GT(qAlpha(image->pixel(24, 24)), 200);
    const QRect ink = inkBounds(*image);
    // The line reaches 4.8 pixels past the centre of its first point, which is 1.6 points at three
    // pixels each. The tolerance leaves room for smoothed edges.
    EXPECT_NEAR(ink.left(), 24 - 4.8, 1.5);
    EXPECT_NEAR(ink.top(), 24 - 4.8, 1.5);
    EXPECT_EQ(qAlpha(image->pixel(2, 2)), 0);

    pad.use();
    ASSERT_EQ(used.count(), 1);
    EXPECT_TRUE(used.first().at(1).toBool());
}

TEST(SignaturePad, DrawnPicturesAreThreePixelsAPointAroundTheInk)
{
    // The lone point at (7, 7) counts towards the frame. Without it the frame would run from (32,
    // 22) to (248, 158), giving 648 × 408 pixels. Dropping clicks is the pad's job, not
    // drawnImage's.
    const QList<SignatureInk::Stroke> strokes { { { 40, 50 }, { 240, 50 } }, { { 100, 30 }, { 100, 150 } }, { { 7, 7 } } };
    const auto image = SignatureInk::drawnImage(strokes, QColor(0x14, 0x21, 0x3D));
    ASSERT_TRUE(image);
    // Frame: (7 − 8, 7 − 8) to (240 + 8, 150 + 8): 249 × 159 points.
    EXPECT_EQ(image->size(), QSize(747, 477));
    EXPECT_FALSE(SignatureInk::drawnImage({}, Qt::black));
}

TEST(SignaturePad, TypedNamesInAHandwritingFace)
{
    // In Arabic text each space becomes an em space (U+2003); Latin text keeps its ordinary
    // spaces.
    EXPECT_EQ(SignatureInk::typedDisplayText(QStringLiteral("محمد بن علي")),
              QStringLiteral("محمد\u2003بن\u2003علي"));
    EXPECT_EQ(SignatureInk::typedDisplayText(QStringLiteral("Samira Haddad")), QStringLiteral("Samira Haddad"));

    // The first installed face of the script's list, else the default sans.
    const auto only = [](QStringList installed) {
        // Captures the list by value, because the returned check is used after only has returned.
        return [installed](const QString &family) { return installed.contains(family); };
    };
    // The preference order decides, not the order of installation: Amiri wins although it is named
    // second.
    EXPECT_EQ(SignatureInk::signatureFontName(u"علي", only({ QStringLiteral("Scheherazade"), QStringLiteral("Amiri") })),
              u"Amiri");
    EXPECT_EQ(SignatureInk::signatureFontName(u"علي", only({ QStringLiteral("Scheherazade") })), u"Scheherazade");
    EXPECT_EQ(SignatureInk::signatureFontName(u"Sam", only({ QStringLiteral("TeX Gyre Chorus"), QStringLiteral("Z003") })),
              u"Z003");
    EXPECT_EQ(SignatureInk::signatureFontName(u"", only({ QStringLiteral("Dancing Script") })), u"Dancing Script");
    // Amiri is installed but is not among the faces for Latin text, so the fallback is used.
    EXPECT_EQ(SignatureInk::signatureFontName(u"Sam", only({ QStringLiteral("Amiri") })),
              SignatureInk::fallbackFamily());

    // The glyphs keep 30 pixels of transparency on every side.
    for (const QString &name : { QStringLiteral("Samira Haddad"), QStringLiteral("سميرة حداد") }) {
        // The spaces around the name must be trimmed, or they would widen the margins measured
        // below.
        const auto image = SignatureInk::typedImage(QStringLiteral("  ") + name + QStringLiteral(" "), Qt::black);
        ASSERT_TRUE(image) << name.toStdString();
        const QRect ink = inkBounds(*image);
        EXPECT_NEAR(ink.left(), 30, 1.5) << name.toStdString();
        EXPECT_NEAR(ink.top(), 30, 1.5) << name.toStdString();
        // QRect::right is the last inked column itself, hence the extra 1: in a picture 200 wide
        // with ink up to column 169, 200 - 1 - 169 leaves 30 clear columns.
        EXPECT_NEAR(image->width() - 1 - ink.right(), 30, 1.5) << name.toStdString();
        EXPECT_NEAR(image->height() - 1 - ink.bottom(), 30, 1.5) << name.toStdString();
    }
    EXPECT_FALSE(SignatureInk::typedImage(QStringLiteral("   "), Qt::black));
    // Names are held to 100 characters.
    const auto longName = SignatureInk::typedImage(QString(400, u'W'), Qt::black);
    const auto capped = SignatureInk::typedImage(QString(100, u'W'), Qt::black);
    ASSERT_TRUE(longName && capped);
    // Equal sizes show that the 300 extra letters were dropped, since each further W would widen
    // the picture.
    EXPECT_EQ(longName->size(), capped->size());
}

TEST(SignaturePad, TypingClearingAndTheSwitch)
{
    SignaturePad pad(true);
    pad.setMode(SignaturePad::Mode::type);
    pad.setInk(SignatureInk::palette().last());
    pad.setName(QStringLiteral("   "));
    EXPECT_FALSE(pad.canUse());
    EXPECT_FALSE(pad.makeImage());
    pad.setName(QStringLiteral("Samira"));
    EXPECT_TRUE(pad.canUse());
    // Clearing removes the typed name only. The mode, the ink and the remember switch keep their
    // values.
    pad.clear();
    EXPECT_TRUE(pad.name().isEmpty());
    EXPECT_EQ(pad.mode(), SignaturePad::Mode::type);
    EXPECT_EQ(pad.ink(), SignatureInk::palette().last());
    EXPECT_TRUE(pad.remember());

    // Escape cancels; the pad waits for the editor to close it.
    QSignalSpy cancelled(&pad, &SignaturePad::cancelled);
    pad.show();
    QTest::keyClick(&pad, Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_TRUE(pad.isVisible());
    pad.dismiss();
    EXPECT_FALSE(pad.isVisible());

    // Without a keyring the switch is off for good, and says why.
    SignaturePad without(false);
    // The switch and the label are found by object name, so renaming either one in the pad breaks
    // these lookups.
    auto *toggle = without.findChild<QAbstractButton *>(QStringLiteral("remember"));
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_FALSE(without.remember());
    auto *why = without.findChild<QLabel *>(QStringLiteral("rememberUnavailable"));
    ASSERT_TRUE(why);
    EXPECT_EQ(why->text(), L10n::text(u"sign.rememberUnavailable"));
    // The temporary pad lives until the end of the expression, and the pointer is only tested for
    // null.
    EXPECT_FALSE(SignaturePad(true).findChild<QLabel *>(QStringLiteral("rememberUnavailable")));
}

TEST(SignaturePad, TheCardStaysLeftToRightInArabic)
{
    // Set before the pad is built, so the pad is created in Arabic.
    const ostrel::test::LanguageScope arabic(L10n::Language::ar);
    SignaturePad pad(true);
    EXPECT_EQ(pad.layoutDirection(), Qt::RightToLeft);
    // Qt widgets inherit their parent's direction unless given their own, so the drawing area has
    // to set its direction explicitly.
    EXPECT_EQ(pad.drawingArea()->layoutDirection(), Qt::LeftToRight);
}
