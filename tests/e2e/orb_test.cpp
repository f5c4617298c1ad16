// The floating orb from the outside: the test build runs under the X
// server with the orb switched on, once without a window manager and once
// under openbox. The X server tells where the orb is and what shape it has;
// the drag source drops on it; xdotool presses the hot key and types.

#include "x11/x11harness.h"

#include "support/testsupport.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcessEnvironment>
#include <QRegion>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

enum class WindowManager { none, openbox };

// The screen scripts/test starts: 1280 x 800, no panels.
constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;
constexpr int orbSide = 60;
constexpr int panelWidth = 340;
constexpr int wheelSide = 710;
// The orb's first place: 8 inside the right edge, its bottom at the middle.
const QPoint firstPlace(screenWidth - orbSide - 8, screenHeight / 2 - orbSide);

// The rectangles of a window's bounding shape; one covering it all when it
// has no shape of its own.
QList<QRect> boundingShape(unsigned long window)
{
    QList<QRect> found;
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        return found;
    }
    int count = 0;
    int ordering = 0;
    XRectangle *rectangles = XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering);
    for (int i = 0; i < count; ++i) {
        found.append(QRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height));
    }
    if (rectangles) {
        XFree(rectangles);
    }
    XCloseDisplay(display);
    return found;
}

class Orb : public ::testing::TestWithParam<WindowManager> {
protected:
    void SetUp() override
    {
        if (GetParam() == WindowManager::openbox) {
            windowManager = std::make_unique<OpenboxProcess>();
            ASSERT_TRUE(windowManager->start()) << "openbox did not take the screen";
        }
        const QString home = dir.mkdir(u"home"_qs);
        const QString runtime = dir.mkdir(u"runtime"_qs);
        // Welcomed already, and with the orb switched on.
        dir.write(u"home/.config/OstrelTools/OstrelTools.conf"_qs, "[General]\nonboardingDone=true\norbEnabled=true\n");
        const QProcessEnvironment environment = applicationEnvironment(home, runtime);
        xdotool({ u"mousemove"_qs, u"640"_qs, u"700"_qs });
        app = std::make_unique<LineProcess>(QStringLiteral(OSTREL_TESTBUILD), QStringList(), environment);
        ASSERT_TRUE(app->waitForLine(u"launched"_qs, 30s)) << "the application did not start";
        ASSERT_TRUE(app->waitForLine(u"panel ready"_qs, 30s));
        // Shown at launch, before the probe listens.
        ASSERT_TRUE(waitUntil([&] { return mappedWindow(orbSide).has_value(); }, 10s)) << "no orb on the screen";
    }

    void TearDown() override
    {
        xdotool({ u"keyup"_qs, u"ctrl"_qs, u"alt"_qs });
        xdotool({ u"mouseup"_qs, u"1"_qs });
        app.reset();
        windowManager.reset();
    }

    // The application's mapped window of `width`, if any.
    std::optional<ServerWindow> mappedWindow(int width)
    {
        for (const ServerWindow &window : windowsOf(app->processId())) {
            if (window.mapped && window.geometry.width() == width) {
                return window;
            }
        }
        return std::nullopt;
    }

    TempDir dir;
    std::unique_ptr<OpenboxProcess> windowManager;
    std::unique_ptr<LineProcess> app;
};

TEST_P(Orb, ItMapsAtItsPlaceCutRound)
{
    // Where it shows first, or already tucked 3 s later (27 pixels on the
    // screen); not caught on its way between the two.
    std::optional<ServerWindow> orb;
    EXPECT_TRUE(waitUntil([&] {
        orb = mappedWindow(orbSide);
        return orb && (orb->geometry.x() == firstPlace.x() || orb->geometry.x() == screenWidth - 27);
    }, 10s)) << (orb ? orb->geometry.x() : -1);
    ASSERT_TRUE(orb);
    EXPECT_EQ(orb->geometry.size(), QSize(orbSide, orbSide));
    EXPECT_EQ(orb->geometry.y(), firstPlace.y());

    // No compositor runs: the window is cut to the disc.
    const QList<QRect> shape = boundingShape(orb->id);
    EXPECT_GT(shape.size(), 8);
    QRegion region;
    for (const QRect &rect : shape) {
        region += rect;
    }
    EXPECT_FALSE(region.contains(QPoint(1, 1)));
    EXPECT_FALSE(region.contains(QPoint(orbSide - 2, orbSide - 2)));
    EXPECT_TRUE(region.contains(QPoint(orbSide / 2, orbSide / 2)));
    EXPECT_TRUE(region.contains(QPoint(orbSide / 2, 5)));

    // The menu's switch takes it away and brings it back.
    qsizetype mark = app->lines().size();
    app->write("menu toggleOrb");
    EXPECT_FALSE(app->waitForLineStartingWith(u"orb hidden"_qs, mark).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !mappedWindow(orbSide); }, 5s));
    mark = app->lines().size();
    app->write("menu toggleOrb");
    EXPECT_FALSE(app->waitForLineStartingWith(u"orb shown"_qs, mark).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return mappedWindow(orbSide).has_value(); }, 5s));
}

TEST_P(Orb, AFileDraggedOntoItOpensTheWheel)
{
    const QString file = dir.write(u"photo.txt"_qs, "words");
    LineProcess source(QStringLiteral(OSTREL_DRAGSOURCE), { QUrl::fromLocalFile(file).toString() },
                       QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(source.waitForLine(u"ready"_qs));
    xdotool({ u"mousemove"_qs, u"100"_qs, u"100"_qs });
    xdotool({ u"mousedown"_qs, u"1"_qs });
    for (int step = 0; step < 10 && !source.lines().contains(u"drag"_qs); ++step) {
        xdotool({ u"mousemove_relative"_qs, u"--"_qs, u"4"_qs, u"3"_qs });
    }
    ASSERT_TRUE(source.waitForLine(u"drag"_qs));

    // Onto the orb, tucked or not: the same point is on it either way.
    const QPoint onOrb(screenWidth - 20, firstPlace.y() + orbSide / 2);
    const qsizetype mark = app->lines().size();
    for (int step = 0; step < 6; ++step) {
        xdotool({ u"mousemove"_qs, QString::number(onOrb.x() - 6 + step), QString::number(onOrb.y()) });
    }
    // Let go once the orb has answered, as a hand does: a release before the
    // target's first answer drops nothing.
    EXPECT_TRUE(source.waitForLine(u"action copy"_qs)) << source.lines().join(u' ').toStdString();
    xdotool({ u"mouseup"_qs, u"1"_qs });
    EXPECT_TRUE(source.waitForLine(u"result copy"_qs)) << source.lines().join(u' ').toStdString();
    // The wheel, in the tools mode, 300 inside the right edge at the orb's height.
    const QString wheel = app->waitForLineStartingWith(u"wheel open "_qs, mark);
    ASSERT_FALSE(wheel.isEmpty()) << app->lines().join(u'\n').toStdString();
    EXPECT_EQ(wheel, u"wheel open tools "_qs + QString::number(screenWidth - 300) + u' ' + QString::number(onOrb.y()));
}

TEST_P(Orb, TheHotKeyOpensThePanelWhoseFieldTakesTypingAndClosesIt)
{
    xdotool({ u"mousemove"_qs, u"300"_qs, u"300"_qs });
    qsizetype mark = app->lines().size();
    xdotool({ u"key"_qs, u"ctrl+alt+space"_qs });
    ASSERT_FALSE(app->waitForLineStartingWith(u"orb panel shown"_qs, mark).isEmpty());
    std::optional<ServerWindow> panel;
    ASSERT_TRUE(waitUntil([&] { return (panel = mappedWindow(panelWidth)).has_value(); }, 10s));
    // Beside the orb, to its left.
    EXPECT_EQ(panel->geometry.right() + 1 + 10, firstPlace.x());

    // The link field has the keyboard.
    mark = app->lines().size();
    xdotool({ u"type"_qs, u"--delay"_qs, u"30"_qs, u"abc"_qs });
    EXPECT_FALSE(app->waitForLineStartingWith(u"orb link abc"_qs, mark).isEmpty()) << app->lines().join(u'\n').toStdString();

    mark = app->lines().size();
    xdotool({ u"key"_qs, u"ctrl+alt+space"_qs });
    EXPECT_FALSE(app->waitForLineStartingWith(u"orb panel hidden"_qs, mark).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !mappedWindow(panelWidth); }, 5s));
}

// The wheel that the panel's clipboard tile opens closes on Escape, like
// every wheel, and on the hot key, which then does its own job: it opens
// the panel again.
TEST_P(Orb, TheClipboardTilesWheelClosesOnEscapeAndOnTheHotKey)
{
    // The test process owns the clipboard while the application reads it.
    auto *data = new QMimeData;
    data->setUrls({ QUrl::fromLocalFile(dir.write(u"photo.txt"_qs, "words")) });
    QGuiApplication::clipboard()->setMimeData(data);
    xdotool({ u"mousemove"_qs, u"300"_qs, u"300"_qs });
    for (const bool escape : { true, false }) {
        SCOPED_TRACE(escape ? "Escape" : "the hot key");
        qsizetype mark = app->lines().size();
        xdotool({ u"key"_qs, u"ctrl+alt+space"_qs });
        const QStringList tile = app->waitForLineStartingWith(u"orb tile clipboard "_qs, mark).split(u' ');
        ASSERT_EQ(tile.size(), 5) << app->lines().join(u'\n').toStdString();
        mark = app->lines().size();
        xdotool({ u"mousemove"_qs, tile[3], tile[4] });
        xdotool({ u"click"_qs, u"1"_qs });
        ASSERT_FALSE(app->waitForLineStartingWith(u"wheel open tools "_qs, mark).isEmpty())
            << app->lines().join(u'\n').toStdString();
        ASSERT_TRUE(waitUntil([&] { return mappedWindow(wheelSide).has_value(); }, 5s));
        ASSERT_TRUE(waitUntil([&] { return !mappedWindow(panelWidth); }, 5s));

        mark = app->lines().size();
        xdotool({ u"key"_qs, escape ? u"Escape"_qs : u"ctrl+alt+space"_qs });
        EXPECT_FALSE(app->waitForLineStartingWith(u"wheel hidden "_qs, mark).isEmpty())
            << app->lines().join(u'\n').toStdString();
        EXPECT_TRUE(waitUntil([&] { return !mappedWindow(wheelSide); }, 5s));
        if (!escape) {
            EXPECT_FALSE(app->waitForLineStartingWith(u"orb panel shown"_qs, mark).isEmpty());
            EXPECT_TRUE(waitUntil([&] { return mappedWindow(panelWidth).has_value(); }, 5s));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers,
                         Orb,
                         ::testing::Values(WindowManager::none, WindowManager::openbox),
                         [](const ::testing::TestParamInfo<WindowManager> &info) {
                             return info.param == WindowManager::openbox ? std::string("openbox") : std::string("noWindowManager");
                         });

} // namespace
