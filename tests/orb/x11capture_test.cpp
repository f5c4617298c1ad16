// The application's screenshot selector under the X server, over a window
// of one colour: XTest drags, clicks and types as the user would.

#include "runner/fakes.h"
#include "runner/manualscheduler.h"
#include "support/testsupport.h"
#include "x11/x11harness.h"

#include "orb/regionselector.h"
#include "orb/screenshotcapture.h"
#include "orb/selectionoverlay.h"
#include "run/toastcontroller.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <X11/keysym.h>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

const QColor paint(200, 60, 150);
// Root-window coordinates: the window covers x 200 to 499 and y 150 to 349. The points that the
// tests drag over or click must stay inside it, or the pixel checks would meet the desktop
// instead.
const QRect windowArea(200, 150, 300, 200);

// A window of one colour, where the test puts it.
class Swatch final : public QWidget {
public:
    // Frameless, so that no title bar or border from a window manager adds to the 300 by 200
    // pixels expected of a window capture.
    Swatch()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        setGeometry(windowArea);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), paint); }
};

class SelectorCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_qs);
        // An X11 session, whatever desktop started the tests.
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("XDG_SESSION_TYPE");
        ASSERT_TRUE(user.isOpen());
        swatch.show();
        // On screen once the server's picture of the screen shows it.
        ASSERT_TRUE(test::waitUntil([] {
            // Window 0 stands for the whole screen, so this sees what the server really shows. A
            // visible widget alone would not prove that its pixels have been painted yet.
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return screen.pixelColor(windowArea.center()) == paint;
        }));
    }
    void TearDown() override { swatch.hide(); }

    // Starts a capture and waits for the selector's windows to be mapped.
    bool selecting()
    {
        // Connected before capture() starts, so a result cannot slip past. The handler sets ended
        // even for an empty URL, which is how a cancelled capture reports itself.
        QObject::connect(&screenshot, &orb::ScreenshotCapture::finished, &screenshot, [this](const QUrl &file) {
            ended = file;
        });
        screenshot.capture();
        return test::waitUntil([this] {
            const QList<orb::SelectionOverlay *> overlays = selector->overlays();
            // The empty list has to be ruled out first: all_of is true over no elements, and input
            // would then be sent before an overlay exists to receive it.
            return !overlays.isEmpty()
                && std::all_of(overlays.cbegin(), overlays.cend(), [](const orb::SelectionOverlay *overlay) {
                       // A widget has no window handle until its native window is created, hence
                       // the null check before asking for exposure.
                       return overlay->windowHandle() && overlay->windowHandle()->isExposed();
                   });
        });
    }
    // Needs ended to hold a file URL, so tests check both conditions before calling it.
    QImage picture() const { return QImageReader(ended->toLocalFile(), "png").read(); }

    test::SyntheticInput user;
    Swatch swatch;
    test::TempDir folder;
    test::ManualScheduler clock;
    run::ToastController toast { [](run::ToastController &) { return std::make_unique<test::FakeToastPanel>(); }, clock };
    struct Opening {
        QList<QUrl> urls;
        actions::ActionMode mode;
        QPoint point;
    };
    QList<Opening> openings;
    // A borrowed pointer for looking at the overlays. Ownership passes to the unique_ptr handed to
    // screenshot below, so it is good for as long as screenshot lives and must not be deleted
    // here.
    orb::RegionSelector *selector = new orb::RegionSelector;
    // Declared after the members it is given: they are built before it and destroyed after it.
    orb::ScreenshotCapture screenshot { orb::ScreenshotCapture::Services {
        .toast = &toast,
        .openWheel = [this](const QList<QUrl> &urls, actions::ActionMode mode, QPoint point) {
            openings.append({ urls, mode, point });
        },
        .pointer = {},
        .now = {},
        .folder = folder.path(),
        .selector = std::unique_ptr<desktop::ScreenshotSource>(selector),
        .portal = {},
    } };
    std::optional<QUrl> ended;
};

TEST_F(SelectorCapture, ADragTakesThePictureUnderItAndTheWheelOpensAtThePointer)
{
    ASSERT_TRUE(selecting());
    const QPoint from(230, 170);
    const QPoint to(330, 250);
    user.drag(from, to);
    ASSERT_TRUE(test::waitUntil([&] { return ended.has_value(); }));
    ASSERT_FALSE(ended->isEmpty());
    const QImage shot = picture();
    // The far edge is not included: 330 - 230 gives 100 columns and 250 - 170 gives 80 rows, so
    // the last pixel is at (99, 79).
    EXPECT_EQ(shot.size(), QSize(100, 80));
    // A selection frame or dimming that leaked into the picture would show at the corners first,
    // or at the middle.
    for (const QPoint corner : { QPoint(0, 0), QPoint(99, 0), QPoint(0, 79), QPoint(99, 79), QPoint(50, 40) }) {
        EXPECT_EQ(shot.pixelColor(corner), paint) << corner.x() << "," << corner.y();
    }
    ASSERT_EQ(openings.size(), 1);
    EXPECT_EQ(openings[0].urls, QList<QUrl> { *ended });
    EXPECT_EQ(openings[0].mode, actions::ActionMode::tools);
    EXPECT_EQ(openings[0].point, to);
    EXPECT_TRUE(selector->overlays().isEmpty());
    EXPECT_TRUE(toast.model().isHidden());
}

TEST_F(SelectorCapture, EscapeLeavesNoFileNoFolderAndNoToast)
{
    ASSERT_TRUE(selecting());
    user.type(XK_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return ended.has_value(); }));
    EXPECT_TRUE(ended->isEmpty());
    EXPECT_TRUE(openings.isEmpty());
    EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_EQ(toast.panel(), nullptr) << "no toast was shown";
    // Waited for here, whereas after a drag the list must already be empty when the result
    // arrives.
    EXPECT_TRUE(test::waitUntil([&] { return selector->overlays().isEmpty(); }));
}

TEST_F(SelectorCapture, AClickWithoutMovingTakesTheWindowUnderThePointer)
{
    ASSERT_TRUE(selecting());
    // Inside the window but away from its centre, so a picture of the full 300 by 200 must come
    // from the window's bounds and not from the pointer.
    user.click(QPoint(420, 300));
    ASSERT_TRUE(test::waitUntil([&] { return ended.has_value(); }));
    ASSERT_FALSE(ended->isEmpty());
    const QImage shot = picture();
    EXPECT_EQ(shot.size(), windowArea.size());
    EXPECT_EQ(shot.pixelColor(0, 0), paint);
    EXPECT_EQ(shot.pixelColor(windowArea.width() - 1, windowArea.height() - 1), paint);
    ASSERT_EQ(openings.size(), 1);
    EXPECT_EQ(openings[0].point, QPoint(420, 300));
}

} // namespace
